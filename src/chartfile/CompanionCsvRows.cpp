/*
 * Recognises the companion CSV log by its header line and turns its rows into chart coordinates.
 * companionCsvColumns matches each header name against the Named table to find column indexes, and
 * picks the separator and decimal mark. It drops everything unless the time sits in column 0.
 * readCompanionCsvRow splits a row with the same separator, turns the time into a day number and
 * the value cells into numbers divided by the table's divisors. companionFirstX runs both on the
 * first two lines of a buffer to give the first row's day number, or -1.
 */
#include "CompanionCsvRows.h"

#include <QDate>

#include <charconv>
#include <cmath>

namespace qvt {

namespace {

// The header names the companion log writes (fixed English, UTF-8).
struct NamedColumn
{
    const char *name;
    int series; // 0-6: chart series; 7: humidity; -1: time (ISO 8601); -4: time (spreadsheet); -2: serial; -3: UTC offset
    double divisor;
};

// Columns in instrument units have divisor 10, so a Peltier power cell of 123 is plotted as 12.3;
// the order of entries matters only when one cut-off name matches several of them.
const NamedColumn Named[] = {
    {"Date and time (ISO 8601 local with UTC offset)", -1, 1},
    {"Date and time (local)", -4, 1},
    {"UTC offset", -3, 1},
    {"Serial number", -2, 1},
    {"Dew point [\xC2\xB0" "C]", 0, 1},
    {"Head temperature [\xC2\xB0" "C]", 1, 1},
    {"Mirror condensation [instrument units]", 2, 10},
    {"Peltier power [instrument units]", 3, 10},
    {"Frost [instrument units]", 4, 10},
    {"Mirror temperature [\xC2\xB0" "C]", 5, 1},
    {"Ambient temperature [\xC2\xB0" "C]", 6, 1},
    {"Relative humidity [%]", 7, 1},
};

// Gives the divisor of the first entry with this code, and 1 when no entry has it.
double divisorOf(int series)
{
    for (const NamedColumn &c : Named)
        if (c.series == series)
            return c.divisor;
    return 1;
}

// Splits an RFC 4180 line into its fields; quotes are taken off.
QList<QByteArrayView> splitFields(QByteArrayView line, QByteArray *scratch, char separator = ',')
{
    QList<QByteArrayView> fields;
    // Without quotes the loop runs one step past the end to close the last field, so "a,,b" gives
    // three fields, the middle one empty, and an empty line gives one empty field.
    if (!line.contains('"')) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == separator) {
                fields << line.sliced(start, i - start);
                start = i + 1;
            }
        }
        return fields;
    }
    // Rare (only text cells are ever quoted): unquote into one buffer, then slice it.
    scratch->clear();
    scratch->reserve(line.size());
    QList<std::pair<qsizetype, qsizetype>> spans;
    // Fields are kept as offsets and sliced only after the last append, because appending may move
    // the scratch buffer; the views then live only as long as the caller's scratch.
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                scratch->append('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                scratch->append(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            spans << std::pair(start, scratch->size() - start);
            start = scratch->size();
        } else {
            scratch->append(c);
        }
    }
    spans << std::pair(start, scratch->size() - start);
    for (const auto &[from, size] : spans)
        fields << QByteArrayView(*scratch).sliced(from, size);
    return fields;
}

// Reads count ASCII digits starting at at; each caller checks the text's length first, so these
// indexes stay in range.
bool digits(QByteArrayView text, qsizetype at, int count, int *value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// "2026-12-12T21:05:09+01:00" (or "Z"): the written local date and time as
// a day number, and the offset.
bool parseTime(QByteArrayView t, double *x, int *offset, char between = 'T')
{
    int y, mo, d, h, mi, s;
    // The size check comes first so the fixed positions can be read: "2026-12-12T21:05:09" has '-'
    // at 4 and 7, the separator at 10 and ':' at 13 and 16. Day and month ranges are left to QDate
    // below.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != between || t[13] != ':' || t[16] != ':'
        || !digits(t, 0, 4, &y) || !digits(t, 5, 2, &mo) || !digits(t, 8, 2, &d) || !digits(t, 11, 2, &h)
        || !digits(t, 14, 2, &mi) || !digits(t, 17, 2, &s) || h > 23 || mi > 59 || s > 59)
        return false;
    qsizetype at = 19;
    double fraction = 0;
    // Each further digit is worth a tenth of the one before, so ".25" adds 0.25 s.
    if (at < t.size() && t[at] == '.') { // milliseconds, should a writer add them
        ++at;
        double scale = 0.1;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') {
            fraction += (t[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
    }
    *offset = 0;
    if (at < t.size() && t[at] == 'Z') {
        ++at;
    } else if (at + 6 == t.size() && (t[at] == '+' || t[at] == '-') && t[at + 3] == ':') {
        int oh, om;
        if (!digits(t, at + 1, 2, &oh) || !digits(t, at + 4, 2, &om))
            return false;
        *offset = (t[at] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
        at += 6;
    }
    if (at != t.size())
        return false;
    const QDate date(y, mo, d);
    if (!date.isValid())
        return false;
    // Day 0 is 1899-12-30, so 1900-01-01 00:00 gives 2.0 and noon adds 0.5. x is the written local
    // time, and the offset does not change it.
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    *x = double(date.toJulianDay() - epoch) + (h * 3600 + mi * 60 + s + fraction) / 86400.0;
    return true;
}

// "UTC+01:00", "+01:00" or "Z"/"UTC".
bool parseOffset(QByteArrayView t, int *offset)
{
    if (t.startsWith("UTC"))
        t = t.sliced(3);
    // A bare "UTC", a "Z" or an empty cell (also a missing column) all give offset 0.
    if (t.isEmpty() || t == "Z") {
        *offset = 0;
        return true;
    }
    int h, m;
    if (t.size() != 6 || (t[0] != '+' && t[0] != '-') || t[3] != ':' || !digits(t, 1, 2, &h) || !digits(t, 4, 2, &m))
        return false;
    *offset = (t[0] == '-' ? -1 : 1) * (h * 3600 + m * 60);
    return true;
}

bool parseNumber(QByteArrayView cell, double *value, bool decimalComma = false)
{
    if (cell.isEmpty())
        return false;
    // swapped keeps the rewritten bytes alive while cell views them: "12,5" is read as "12.5". The
    // fixed format takes no exponent, and from_chars takes no '+', so the code skips that sign
    // first.
    QByteArray swapped;
    if (decimalComma && cell.contains(',')) {
        swapped = cell.toByteArray();
        swapped.replace(',', '.');
        cell = swapped;
    }
    const char *begin = cell.data(), *end = begin + cell.size();
    if (*begin == '+')
        ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, *value, std::chars_format::fixed);
    return ec == std::errc() && ptr == end && std::isfinite(*value);
}

} // namespace

CompanionCsvColumns companionCsvColumns(QByteArrayView header, bool cutOff)
{
    CompanionCsvColumns c;
    if (header.startsWith("\xEF\xBB\xBF"))
        header = header.sliced(3);
    // The first name tells the separator: no name holds a ';' or a ','.
    const qsizetype comma = header.indexOf(','), semicolon = header.indexOf(';');
    // Whichever of ';' and ',' comes first decides the separator: "Date and time (local);UTC
    // offset" gives ';'.
    c.separator = semicolon >= 0 && (comma < 0 || semicolon < comma) ? ';' : ',';
    // The spreadsheet dialect puts ';' between cells exactly where the decimal mark is a comma.
    c.decimalComma = c.separator == ';';
    QByteArray scratch;
    const QList<QByteArrayView> names = splitFields(header, &scratch, c.separator);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const bool last = i + 1 == names.size();
        for (const NamedColumn &n : Named) {
            const QByteArrayView name(n.name);
            // A header cut off at the line window may end in a non-empty prefix of a known name.
            // "Date and time (" matches both time entries, and the later one wins, setting
            // spreadsheetTime.
            if (names[i] != name && !(cutOff && last && !names[i].isEmpty() && name.startsWith(names[i])))
                continue;
            if (n.series == -1 || n.series == -4) {
                c.time = int(i);
                c.spreadsheetTime = n.series == -4;
            } else if (n.series == -2)
                c.serial = int(i);
            else if (n.series == -3)
                c.utcOffset = int(i);
            else if (n.series == 7)
                c.humidity = int(i);
            else
                c.series[std::size_t(n.series)] = int(i);
        }
    }
    // The time comes first in every companion log; elsewhere it is some other file.
    if (c.time != 0)
        c = {};
    return c;
}

bool readCompanionCsvRow(QByteArrayView line, const CompanionCsvColumns &columns, CompanionCsvRow *row,
                         QString *error)
{
    QByteArray scratch;
    const QList<QByteArrayView> cells = splitFields(line, &scratch, columns.separator);
    // A negative column index or a short row gives an empty view. parseNumber rejects it, so a
    // missing cell means no value; only the time and the offset can fail a row.
    auto cell = [&cells](int column) { return column >= 0 && column < cells.size() ? cells[column] : QByteArrayView(); };
    const QByteArrayView time = cell(columns.time);
    if (!parseTime(time, &row->x, &row->utcOffsetSeconds, columns.spreadsheetTime ? ' ' : 'T')) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid time").arg(QString::fromUtf8(time));
        return false;
    }
    if (columns.utcOffset >= 0 && !parseOffset(cell(columns.utcOffset), &row->utcOffsetSeconds)) {
        if (error)
            *error = QStringLiteral("'%1' is not a valid UTC offset").arg(QString::fromUtf8(cell(columns.utcOffset)));
        return false;
    }
    double serial = 0;
    // The serial is read without the decimal comma and cut to an int: "12.7" gives 12, and
    // anything outside 0..65535 gives -1.
    row->serial = parseNumber(cell(columns.serial), &serial) && serial >= 0 && serial <= 65535 ? int(serial) : -1;
    for (std::size_t i = 0; i < row->series.size(); ++i) {
        double v = 0;
        row->has[i] = parseNumber(cell(columns.series[i]), &v, columns.decimalComma);
        // An unreadable value cell sets has to false and the value to 0 without failing the row.
        row->series[i] = row->has[i] ? v / divisorOf(int(i)) : 0.0;
    }
    row->hasHumidity = parseNumber(cell(columns.humidity), &row->humidity, columns.decimalComma);
    return true;
}

double companionFirstX(QByteArrayView head)
{
    // Without an LF after from, the result is an empty view, so a buffer whose first row is
    // unfinished gives -1; one trailing CR is taken off.
    auto lineAt = [&head](qsizetype from, qsizetype *next) {
        const qsizetype lf = head.indexOf('\n', from);
        if (lf < 0)
            return QByteArrayView();
        *next = lf + 1;
        QByteArrayView line = head.sliced(from, lf - from);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    qsizetype next = 0;
    const QByteArrayView header = lineAt(0, &next);
    const CompanionCsvColumns columns = companionCsvColumns(header);
    if (header.isEmpty() || !columns.isCompanionLog())
        return -1;
    const QByteArrayView first = lineAt(next, &next);
    CompanionCsvRow row;
    QString error;
    if (first.isEmpty() || !readCompanionCsvRow(first, columns, &row, &error))
        return -1;
    return row.x;
}

} // namespace qvt
