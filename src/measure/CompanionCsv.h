#pragma once

#include "LineLog.h"

#include "Humidity.h"
#include "QuantityTable.h"
#include "Telemetry.h"

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <deque>
#include <optional>

namespace qvt {

// The dated companion of the measurement log: "jrt1.csv" beside "jrt1.txt",
// one row per reply. By default RFC 4180 (comma, CR LF, fields quoted only
// when they hold a comma, a quote or a line break), UTF-8 without a byte order
// mark, and '.' as the decimal point whatever the locale, so any program reads
// it the same way. The spreadsheet dialect follows the locale instead, the way
// a spreadsheet opening the file by double-click expects it.
// The header is English in either caption set: it names columns for programs.

struct CsvDialect
{
    char separator = ',';
    QByteArray decimalMark = ".";
    bool byteOrderMark = false;

    // RFC 4180, the default: "rfc4180".
    static CsvDialect rfc4180() { return {}; }
    // "excel": the locale's decimal mark; its list separator, which is ';'
    // where the decimal mark is a comma (as the desktop's regional settings
    // make it), ',' elsewhere; and a UTF-8 byte order mark, without which a
    // spreadsheet takes the file for the legacy code page ("Â°C").
    static CsvDialect spreadsheet(const QLocale &locale);
    // "rfc4180" or "excel"; empty for any other name.
    static std::optional<CsvDialect> fromName(const QString &name, const QLocale &locale);
};
struct CompanionRow
{
    QDateTime time;        // local time of the reply; written with its UTC offset
    int sampleCount = 0;   // the line number in jrt1.txt
    quint16 serialNumber = 0;
    Telemetry telemetry;
    std::optional<double> pressureHpa; // empty: no pressure known yet
    bool pressureTyped = false;        // the operator's value, not the instrument's
    humidity::Quantities quantities;
};

// The value of a quantity in a row, in its unit; empty when the row has none
// (no pressure yet, out of the formulas' range, no frost point above 0 °C).
std::optional<double> quantityValue(humidity::QuantityId id, const CompanionRow &row);

// Date, line and serial; the quantities of the table marked for the CSV, with
// the pressure's source after the pressure; and why humidity was not computed.
int companionColumnCount();

// One field, quoted and its quotes doubled only when needed.
QByteArray csvField(const QString &text, char separator = ',');

// "2026-12-12T10:15:20+01:00": the time as it stands in its own zone,
// with the offset from UTC that applied at that moment.
QString isoDateTimeWithOffset(const QDateTime &time);

// Header and row, each ending with CR LF. Values out of the formulas' range
// leave their cells empty; the last column says why.
QByteArray companionHeader(const CsvDialect &dialect = {});
QByteArray companionRow(const CompanionRow &row, const CsvDialect &dialect = {});

// Writes the companion file. Each row reaches the file (flushed) when it is
// appended; a row that cannot be written is kept (up to 7 days of rows) and
// written, in order, once the file takes rows again. A file deleted meanwhile
// is made again, header first. No half rows: a short write is cut back.
class CompanionCsvFile
{
public:
    // "…/jrt1.txt" -> "…/jrt1.csv".
    static QString pathBeside(const QString &logPath);

    // The dialect's byte order mark leads the header, so a file made again
    // has it too.
    explicit CompanionCsvFile(QString absolutePath, CsvDialect dialect = {},
                              std::shared_ptr<LogFileLayer> files = systemLogFiles());

    // Creates the file (emptying an existing one) with the header. Throws
    // UserError with the file error text on failure.
    void create();

    // What became of the kept rows: ok() when all are in the file, else the
    // cause the operator should see; remade when the file was made again.
    LogStatus append(const QByteArray &row);
    LogStatus append(const CompanionRow &row) { return append(companionRow(row, m_dialect)); }

    const QString &path() const { return m_log.path(); }
    std::size_t pending() const { return m_log.kept(); }
    std::size_t dropped() const { return m_log.dropped(); }
    LineLog &log() { return m_log; }

private:
    CsvDialect m_dialect;
    LineLog m_log;
};

} // namespace qvt
