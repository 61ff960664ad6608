#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace qvt {

struct LoggerRecord;
struct LoggerTimestamp;

// One line of a logger dump file, as data: the fields the file carries and
// the real date and time they stand for.
struct LoggedRow
{
    int index = 0;
    int year = 0; // counted from 2000, as the instrument keeps it
    int month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int humidity = 0;    // raw
    int temperature = 0; // raw
    int objectId = 0;
    int status = 0;
    QString dateText, timeText; // as written in the file

    // Invalid for an implausible date or time (month 0, hour 31, an unset
    // logger's zeros): such a record has no place on a time axis.
    QDateTime when() const;
    double humidityValue() const { return humidity / 100.0; }
    double temperatureValue() const { return temperature / 100.0; }
};

LoggedRow loggedRow(int index, const LoggerRecord &record, const LoggerTimestamp &time);

struct LoggedFile
{
    QList<LoggedRow> rows;
    QStringList problems; // "line 12: ..." for each line that is not a record
};

// Reads a dump file ("logged.txt"). Lines that are not records are listed in
// problems and skipped; the file is never changed. Throws UserError when the
// file cannot be read.
LoggedFile readLoggedFile(const QString &path);
LoggedFile parseLogged(const QByteArray &content);

// The rows as CSV (RFC 4180, UTF-8, CR LF): the time in ISO 8601, empty
// where the record's date is not a date; the date and time as the file
// writes them beside it, so nothing of the record is lost.
QByteArray loggedCsv(const QList<LoggedRow> &rows);

} // namespace qvt
