/*
 * Turns decoded logger records into rows, reads a dump file back into rows, and writes rows as
 * CSV. loggedRow takes its date and time texts from dumpLine, so they match what the dump file
 * holds. parseLogged reads those lines back, accepting any value the packed date and time words
 * can carry. loggedCsv writes both the real time and the texts as written.
 */
#include "LoggedFile.h"

#include "LoggerRecord.h"
#include "UserError.h"

#include <QFile>

namespace qvt {

QDateTime LoggedRow::when() const
{
    // The year is counted from 2000, so year 9 becomes 2009. QDate and QTime reject month 0 or 13,
    // day 0, hour 31 or second 62, and the row then has no time.
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

LoggedRow loggedRow(int index, const LoggerRecord &r, const LoggerTimestamp &t)
{
    LoggedRow row;
    row.index = index;
    row.year = t.Year;
    row.month = t.Month;
    row.day = t.Day;
    row.hour = t.Hour;
    row.minute = t.Minute;
    row.second = t.Second;
    row.humidity = r.Humidity;
    row.temperature = r.Temperature;
    row.objectId = r.ObjectId;
    row.status = r.Status;
    // trimmed() drops the CR LF, so field 1 is the date "209-3-7" and field 2 is the time; value()
    // gives empty text for a missing field.
    const QList<QByteArray> fields = dumpLine(index, r, t).trimmed().split('\t');
    row.dateText = QString::fromLatin1(fields.value(1));
    row.timeText = QString::fromLatin1(fields.value(2));
    return row;
}

namespace {

bool number(const QByteArray &text, int min, int max, int &out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}

// "2024-1-15": the year is "20" and the instrument's year, however many digits.
bool parseDate(const QByteArray &text, LoggedRow &row)
{
    const QList<QByteArray> parts = text.split('-');
    // The ranges are what the packed date word can hold (7, 4 and 5 bits), so an implausible
    // record that was dumped still parses back. "2024" gives year 24, "209" gives year 9, and a
    // bare "20" is refused.
    return parts.size() == 3 && parts[0].startsWith("20") && parts[0].size() > 2
           && number(parts[0].mid(2), 0, 127, row.year) && number(parts[1], 0, 15, row.month)
           && number(parts[2], 0, 31, row.day);
}

bool parseTime(const QByteArray &text, LoggedRow &row)
{
    const QList<QByteArray> parts = text.split(':');
    // The ranges cover what decodeTimestamp can produce: 5 bits of hour, 6 bits of minute, and
    // seconds 0..62 in steps of two.
    return parts.size() == 3 && number(parts[0], 0, 31, row.hour) && number(parts[1], 0, 63, row.minute)
           && number(parts[2], 0, 62, row.second);
}

QString csvField(const QString &text)
{
    // Other text passes unchanged; inside the quotes a quote is doubled, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString hundredths(int raw)
{
    // Raw 4500 gives "45.00" and -100 gives "-1.00".
    return QString::number(raw / 100.0, 'f', 2);
}

} // namespace

LoggedFile parseLogged(const QByteArray &content)
{
    LoggedFile file;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split('\t');
        LoggedRow row;
        const bool ok = f.size() == 7 && number(f[0], 0, 255, row.index) && parseDate(f[1], row)
                        && parseTime(f[2], row) && number(f[3], -32768, 32767, row.humidity)
                        && number(f[4], -32768, 32767, row.temperature) && number(f[5], 0, 255, row.objectId)
                        && number(f[6], 0, 255, row.status);
        if (!ok) {
            // A problem entry is the 1-based line number and at most the first 60 bytes of the
            // line; the line is skipped.
            file.problems << QStringLiteral("%1: %2").arg(i + 1).arg(QString::fromLatin1(line.left(60)));
            continue;
        }
        row.dateText = QString::fromLatin1(f[1]);
        row.timeText = QString::fromLatin1(f[2]);
        file.rows << row;
    }
    return file;
}

LoggedFile readLoggedFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("%1: \"%2\"").arg(f.errorString(), path));
    return parseLogged(f.readAll());
}

QByteArray loggedCsv(const QList<LoggedRow> &rows)
{
    QByteArray out = "record,time,humidity_raw,humidity,temperature_raw,temperature,status,object,logged_date,logged_time\r\n";
    for (const LoggedRow &r : rows) {
        const QDateTime when = r.when();
        const QStringList fields{
            QString::number(r.index),
            when.isValid() ? when.toString(Qt::ISODate) : QString(),
            QString::number(r.humidity),
            hundredths(r.humidity),
            QString::number(r.temperature),
            hundredths(r.temperature),
            QString::number(r.status),
            QString::number(r.objectId),
            csvField(r.dateText),
            csvField(r.timeText),
        };
        out += fields.join(QLatin1Char(',')).toUtf8() + "\r\n";
    }
    return out;
}

} // namespace qvt
