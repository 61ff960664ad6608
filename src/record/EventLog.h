#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace qvt {

// One event of the record.
struct RecordedEvent
{
    QDateTime time;
    QString name;    // fixed English: "connected", "lost", ...
    QString serial;  // the instrument's serial number; empty before it is known
    QString details;
};

// "2026-12-12T10:15:20+01:00": local time with the UTC offset of that moment.
QString eventTimeText(const QDateTime &time);

// The file's first line and one row, RFC 4180 (quoted only when needed), CR LF.
QByteArray eventsHeader();
QByteArray eventRow(const RecordedEvent &event);

// events.csv in the data folder: every event of every run, appended and never
// emptied. Each row is written whole when it comes; a row the file does not
// take is kept and written first, in order, with the next one.
class EventLog
{
public:
    static constexpr char FileName[] = "events.csv";
    static constexpr int MaxKept = 10000;

    explicit EventLog(QString absolutePath);

    // Empty when the row (and every kept one) is in the file; else the cause.
    // A row the file does not take goes to standard error as well (see
    // setStandardErrorFallback). Something other than a regular file in the
    // file's place is never written through: the record goes on in a new
    // file beside it ("events.20261213-190836.csv"), which path() then names.
    QString append(const RecordedEvent &event);
    int kept() const { return int(m_kept.size()); }
    const QString &path() const { return m_path; }

    // Events the folder cannot take go to standard error (and so to the
    // journal under a service manager), never silently away. On by default;
    // a mode that writes every event there already turns it off.
    static void setStandardErrorFallback(bool on);
    static bool standardErrorFallback();
    // One event as a line on standard error, whatever the setting.
    static void toStandardError(const RecordedEvent &event);

private:
    QString writeKept();
    int openBeside(const QString &why, int *err);

    QString m_path;
    QList<QByteArray> m_kept;
};

} // namespace qvt
