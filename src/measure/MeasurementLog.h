#pragma once

#include <QByteArray>
#include <QString>
#include <deque>

namespace qvt {

// The measurement log "jrt1.txt", bound to its absolute path when it is
// created, so neither a chart file load nor a change of folder redirects it.
// Every line is in the file at the end of its cycle. A line that cannot be
// written is kept (up to a day of lines) and written, in order, as soon as the
// file takes lines again; a deleted log is not created anew.
class MeasurementLog
{
public:
    static constexpr std::size_t MaxPending = 86400;

    // Creates the file empty (or empties it). Throws UserError with the file
    // error text on failure.
    static void create(const QString &absolutePath);

    explicit MeasurementLog(QString absolutePath);

    // Appends the line after any kept ones. Returns an empty text when all is
    // in the file, else the error the operator should see.
    QString append(const QByteArray &line);

    const QString &path() const { return m_path; }
    std::size_t pending() const { return m_pending.size(); }
    std::size_t dropped() const { return m_dropped; }

private:
    QString flushPending();
    QString m_path;
    std::deque<QByteArray> m_pending;
    std::size_t m_dropped = 0;
};

} // namespace qvt
