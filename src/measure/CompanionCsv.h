#pragma once

#include "LineLog.h"

#include "CsvText.h"

#include "Humidity.h"
#include "QuantityTable.h"
#include "Reading.h"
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
// mark, and '.' as the decimal point whatever the locale (CsvDialect).
// The header is English in either caption set: it names columns for programs.

// The value of a quantity in a reading, in its unit; empty when the reading
// has none (no pressure yet, out of the formulas' range, no frost point above
// 0 °C, a reply that failed its cross-check).
std::optional<double> quantityValue(humidity::QuantityId id, const Reading &reading);

// Date, line and serial; the quantities of the table marked for the CSV, with
// the pressure's source after the pressure; and why humidity was not computed.
int companionColumnCount(const CsvDialect &dialect = {});

// Header and row, each ending with CR LF. Values out of the formulas' range
// leave their cells empty; the last column says why.
QByteArray companionHeader(const CsvDialect &dialect = {});
// A row says "implausible" for a reply that failed its own cross-check: it
// keeps its readings and the pressure in use, and leaves the quantities empty.
QByteArray companionRow(const Reading &row, const CsvDialect &dialect = {});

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
    LogStatus append(const Reading &row) { return append(companionRow(row, m_dialect)); }

    const QString &path() const { return m_log.path(); }
    std::size_t pending() const { return m_log.kept(); }
    std::size_t dropped() const { return m_log.dropped(); }
    LineLog &log() { return m_log; }

private:
    CsvDialect m_dialect;
    LineLog m_log;
};

} // namespace qvt
