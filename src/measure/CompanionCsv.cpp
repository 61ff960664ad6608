/*
 * Builds the dated CSV companion of the measurement log and writes it through a LineLog.
 * companionHeader, companionColumnCount and companionRow all walk the quantity table in the same
 * order and pick the same InCsv quantities, with the pressure taking a second column for its
 * source, so the three must change together. quantityValue gives each cell's value: telemetry
 * fields scaled or taken as counted, the pressure from the reading's setting, and computed
 * quantities only for a plausible reply.
 */
#include "CompanionCsv.h"

#include "FileErrors.h"
#include "UserError.h"

#include <QFile>
#include <QList>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qvt {

namespace {

using humidity::QuantityId;
using humidity::QuantityInfo;

// Six significant digits, positional (no exponent, which some spreadsheets
// misread), trailing zeros dropped. QByteArray::number always writes '.'.
QByteArray decimal(double v)
{
    if (!std::isfinite(v))
        return {};
    if (v == 0.0)
        return QByteArrayLiteral("0");
    // Six significant digits: 1234.5678 has magnitude 3 and gets 2 decimals, "1234.57". 0.0012345
    // has magnitude -3 and gets 8 decimals, "0.00123450", trimmed to "0.0012345". From 1e5 up no
    // decimals remain.
    const int magnitude = int(std::floor(std::log10(std::fabs(v))));
    const int decimals = std::clamp(5 - magnitude, 0, 15);
    QByteArray s = QByteArray::number(v, 'f', decimals);
    // Zeros are trimmed only after a point, so "1000000" keeps its own zeros.
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    // A tiny negative such as -1e-20 rounds at 15 decimals to "-0.000000000000000", which trims
    // down to "-0".
    if (s == "-0")
        s = "0";
    return s;
}

} // namespace

std::optional<double> quantityValue(QuantityId id, const Reading &row)
{
    const Telemetry &t = row.telemetry;
    switch (id) {
    // These five come in hundredths, so 4500 reads as 45.00.
    case QuantityId::DewPoint: return t.DewPoint / 100.0;
    case QuantityId::RelativeHumidity: return t.RelativeHumidity / 100.0;
    case QuantityId::AmbientTemperature: return t.AmbientTemperature / 100.0;
    case QuantityId::MirrorTemperature: return t.MirrorTemperature / 100.0;
    case QuantityId::HeadTemperature: return t.HeadTemperature / 100.0;
    case QuantityId::MirrorCondensation: return double(t.MirrorCondensation);
    case QuantityId::PeltierPower: return double(t.PeltierPower);
    case QuantityId::Frost: return double(t.Frost);
    case QuantityId::ServiceValue1: return double(t.ServiceValue1);
    case QuantityId::ServiceValue2: return double(t.ServiceValue2);
    case QuantityId::ServiceValue3: return double(t.ServiceValue3);
    case QuantityId::ServiceValue4: return double(t.ServiceValue4);
    case QuantityId::OperatingHalfDays: return double(t.OperatingHalfDays);
    case QuantityId::OperatingHours: return double(t.OperatingHours);
    case QuantityId::OperatingSeconds: return double(t.OperatingSeconds);
    case QuantityId::Pressure:
        // A setting, not a measurement: known even for a garbled reply.
        if (row.pressureSource == PressureSource::None)
            return std::nullopt;
        return row.pressureHpa;
    default:
        // A garbled reply's quantities would describe no air at all.
        if (!row.plausible)
            return std::nullopt;
        return humidity::computedValue(humidity::quantityInfo(id), row.quantities);
    }
}

int companionColumnCount(const CsvDialect &dialect)
{
    // This must equal the number of cells companionHeader and companionRow produce. For example,
    // three InCsv quantities, one of them the pressure, give a spreadsheet dialect 5 + 1 + 1 + 2 =
    // 9 columns.
    int n = dialect.isSpreadsheet() ? 5 : 4; // date (and offset), line, serial, why not computed
    for (const QuantityInfo &q : humidity::quantityTable())
        n += q.has(humidity::InCsv) ? (q.id == QuantityId::Pressure ? 2 : 1) : 0;
    return n;
}

QByteArray companionHeader(const CsvDialect &dialect)
{
    const char sep = dialect.separator;
    // A spreadsheet reads a time with an offset as text: there the offset has a column of its own.
    QList<QByteArray> cells = dialect.isSpreadsheet()
        ? QList<QByteArray>{"Date and time (local)", "UTC offset", "Line in jrt1.txt", "Serial number"}
        : QList<QByteArray>{"Date and time (ISO 8601 local with UTC offset)", "Line in jrt1.txt", "Serial number"};
    for (const QuantityInfo &q : humidity::quantityTable()) {
        if (!q.has(humidity::InCsv))
            continue;
        cells.append(csvField(QString::fromUtf8(q.csvHeader.data(), qsizetype(q.csvHeader.size())), sep));
        if (q.id == QuantityId::Pressure)
            cells.append("Pressure source");
    }
    cells.append("Humidity not computed because");
    // The UTF-8 byte order mark goes only before the first caption.
    return (dialect.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + cells.join(sep) + "\r\n";
}

QByteArray companionRow(const Reading &row, const CsvDialect &dialect)
{
    const char sep = dialect.separator;
    auto number = [&dialect](QByteArray n) {
        // Only the point that QByteArray::number writes is replaced, so a comma dialect turns
        // "45.00" into "45,00".
        if (dialect.decimalMark != ".")
            n.replace('.', dialect.decimalMark);
        return n;
    };
    const humidity::Quantities &q = row.quantities;
    QList<QByteArray> cells;
    if (dialect.isSpreadsheet())
        cells << csvField(spreadsheetDateTime(row.time), sep) << csvField(utcOffsetText(row.time.offsetFromUtc()), sep);
    else
        cells << csvField(isoDateTimeWithOffset(row.time), sep);
    // The cells follow the header's order: date (and offset), line, serial, then the quantities.
    cells << QByteArray::number(row.sampleCount) << QByteArray::number(row.serial);
    for (const QuantityInfo &info : humidity::quantityTable()) {
        if (!info.has(humidity::InCsv))
            continue;
        const std::optional<double> v = quantityValue(info.id, row);
        // Measured values are exact at their resolution; computed ones get six
        // significant digits, whatever the page rounds them to.
        cells.append(!v ? QByteArray() : number(info.decimals >= 0 ? QByteArray::number(*v, 'f', info.decimals) : decimal(*v)));
        if (info.id == QuantityId::Pressure)
            cells.append(!v ? QByteArray() : QByteArray(row.pressureSource == PressureSource::Operator ? "operator" : "instrument"));
    }
    // The cell is empty when the quantities were computed; an implausible reply is reported ahead
    // of any range reason.
    cells.append(!row.plausible ? QByteArray("implausible")
                 : q.ok()       ? QByteArray()
                                : csvTextField(QString::fromUtf8(humidity::rangeText(q.range, humidity::Language::English)), dialect));
    return cells.join(sep) + "\r\n";
}

QString CompanionCsvFile::pathBeside(const QString &logPath)
{
    const QFileInfo info(logPath);
    // completeBaseName drops only the last suffix, so "/d/a.b.txt" becomes "/d/a.b.csv"; the
    // directory path is made absolute.
    return info.dir().absoluteFilePath(info.completeBaseName() + QStringLiteral(".csv"));
}

CompanionCsvFile::CompanionCsvFile(QString absolutePath, CsvDialect dialect, std::shared_ptr<LogFileLayer> files)
    : m_dialect(std::move(dialect)), m_log(std::move(absolutePath), companionHeader(m_dialect), std::move(files))
{
}

void CompanionCsvFile::create()
{
    const LogStatus st = m_log.create();
    if (!st.ok())
        throw UserError(st.cause);
}

// The same writer as the measurement log: whole rows only, kept rows first,
// a deleted file made again with its header.
LogStatus CompanionCsvFile::append(const QByteArray &row)
{
    return m_log.append(row);
}

} // namespace qvt
