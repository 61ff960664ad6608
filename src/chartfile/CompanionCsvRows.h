#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>

namespace qvt {

// Reading back the program's own companion log "jrt1.csv" and its dated
// copies "jrt1.<stamp>.csv": a header line naming the columns, then one row
// per reply with the local date and time and its UTC offset, the serial
// number and the readings in their units ('.' as the decimal point).
//
// The columns are found by their header names, so a file with columns added
// later still reads; the header is what tells such a file from any other.
struct CompanionCsvColumns
{
    int time = -1;
    int serial = -1;
    // The chart's seven series in their order: dew point, head temperature,
    // mirror condensation, Peltier power, frost, mirror temperature, ambient
    // temperature; then the relative humidity.
    std::array<int, 7> series{-1, -1, -1, -1, -1, -1, -1};
    int humidity = -1;
    int utcOffset = -1;     // the spreadsheet dialect's offset column ("UTC+01:00")
    char separator = ',';   // ';' in the spreadsheet dialect under a decimal comma
    bool decimalComma = false;
    bool spreadsheetTime = false; // "2026-12-13 19:08:36" (the offset in its own column)

    // A companion log's header: the time and dew point columns are there.
    bool isCompanionLog() const { return time >= 0 && series[0] >= 0; }
};

// The columns named by a header line (without its line end, with or without
// the spreadsheet dialect's byte order mark). Both dialects: RFC 4180, and the
// spreadsheet one (';' and a decimal comma, or ',' and a decimal point; the
// local time "2026-12-13 19:08:36" with its offset in a column of its own).
// cutOff: only the start of the line is given, so its last name may be cut short.
CompanionCsvColumns companionCsvColumns(QByteArrayView header, bool cutOff = false);

struct CompanionCsvRow
{
    double x = 0;          // local date and time as written, as a chart day number
    int utcOffsetSeconds = 0;
    int serial = -1;       // -1: no serial column or an empty cell
    std::array<double, 7> series{};
    std::array<bool, 7> has{}; // the cell held a number
    double humidity = 0;
    bool hasHumidity = false;
};

// One data row (without its line end). False with *error set when its time
// is not the log's "yyyy-MM-ddTHH:mm:ss+hh:mm" (or "yyyy-MM-dd HH:mm:ss"); empty or unreadable value
// cells only leave their `has` false. The chart's units: mirror condensation,
// Peltier power and frost are plotted in tenths of the instrument's units,
// as the live chart does.
bool readCompanionCsvRow(QByteArrayView line, const CompanionCsvColumns &columns, CompanionCsvRow *row,
                         QString *error);

// The chart day number of the first data row of a companion log, from the
// start of its bytes; -1 when they are not one or hold no row.
double companionFirstX(QByteArrayView head);

} // namespace qvt
