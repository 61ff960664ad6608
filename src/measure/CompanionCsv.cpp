#include "CompanionCsv.h"

#include "FileErrors.h"
#include "UserError.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qvt {

namespace {

constexpr const char *Columns[CompanionColumns] = {
    "Date and time (ISO 8601 local with UTC offset)",
    "Line in jrt1.txt",
    "Serial number",
    "Dew point [°C]",
    "Relative humidity [%]",
    "Ambient temperature [°C]",
    "Mirror temperature [°C]",
    "Head temperature [°C]",
    "Mirror condensation [instrument units]",
    "Peltier power [instrument units]",
    "Frost [instrument units]",
    "Service value 1 [as sent]",
    "Service value 2 [as sent]",
    "Service value 3 [as sent]",
    "Service value 4 [as sent]",
    "Operating half-days [count]",
    "Operating hours [count]",
    "Operating seconds [count]",
    "Pressure [hPa]",
    "Pressure source",
    "Vapour pressure [hPa]",
    "Frost point [°C]",
    "Relative humidity over water [%]",
    "Absolute humidity [g/m³]",
    "Mixing ratio [g/kg]",
    "Volume ratio [ppmV]",
    "Specific humidity [g/kg]",
    "Enhancement factor [1]",
    "Humidity not computed because",
};

// Hundredths as an exact decimal with two places: -250 -> "-2.50".
QByteArray hundredths(int raw)
{
    const int a = std::abs(raw);
    QByteArray s = raw < 0 ? QByteArrayLiteral("-") : QByteArray();
    s += QByteArray::number(a / 100);
    s += '.';
    s += char('0' + (a % 100) / 10);
    s += char('0' + a % 10);
    return s;
}

// Six significant digits, positional (no exponent, which some spreadsheets
// misread), trailing zeros dropped. QByteArray::number always writes '.'.
QByteArray decimal(double v)
{
    if (!std::isfinite(v))
        return {};
    if (v == 0.0)
        return QByteArrayLiteral("0");
    const int magnitude = int(std::floor(std::log10(std::fabs(v))));
    const int decimals = std::clamp(5 - magnitude, 0, 15);
    QByteArray s = QByteArray::number(v, 'f', decimals);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    if (s == "-0")
        s = "0";
    return s;
}

QByteArray twoDigits(int n)
{
    return QByteArray::number(n).rightJustified(2, '0');
}

} // namespace

QByteArray csvField(const QString &text)
{
    QByteArray utf8 = text.toUtf8();
    const bool quote = utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    if (!quote)
        return utf8;
    utf8.replace("\"", "\"\"");
    return '"' + utf8 + '"';
}

QString isoDateTimeWithOffset(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+')
           + QString::fromLatin1(twoDigits(minutes / 60)) + QLatin1Char(':')
           + QString::fromLatin1(twoDigits(minutes % 60));
}

QByteArray companionHeader()
{
    QByteArray line;
    for (int i = 0; i < CompanionColumns; ++i) {
        if (i)
            line += ',';
        line += csvField(QString::fromUtf8(Columns[i]));
    }
    return line + "\r\n";
}

QByteArray companionRow(const CompanionRow &row)
{
    const Telemetry &t = row.telemetry;
    const humidity::Quantities &q = row.quantities;
    const bool ok = q.ok();
    auto when = [ok](double v) { return ok ? decimal(v) : QByteArray(); };
    const QByteArray cells[CompanionColumns] = {
        csvField(isoDateTimeWithOffset(row.time)),
        QByteArray::number(row.sampleCount),
        QByteArray::number(row.serialNumber),
        hundredths(t.DewPoint),
        hundredths(t.RelativeHumidity),
        hundredths(t.AmbientTemperature),
        hundredths(t.MirrorTemperature),
        hundredths(t.HeadTemperature),
        QByteArray::number(t.MirrorCondensation),
        QByteArray::number(t.PeltierPower),
        QByteArray::number(t.Frost),
        QByteArray::number(t.ServiceValue1),
        QByteArray::number(t.ServiceValue2),
        QByteArray::number(t.ServiceValue3),
        QByteArray::number(t.ServiceValue4),
        QByteArray::number(t.OperatingHalfDays),
        QByteArray::number(t.OperatingHours),
        QByteArray::number(t.OperatingSeconds),
        row.pressureHpa ? decimal(*row.pressureHpa) : QByteArray(),
        row.pressureHpa ? QByteArray(row.pressureTyped ? "operator" : "instrument") : QByteArray(),
        when(q.vapourPressureHpa),
        ok && q.hasFrostPoint ? decimal(q.frostPointC) : QByteArray(),
        when(q.relativeHumidityPct),
        when(q.absoluteHumidityGm3),
        when(q.mixingRatioGkg),
        when(q.volumeRatioPpmv),
        when(q.specificHumidityGkg),
        when(q.enhancementFactor),
        ok ? QByteArray() : csvField(QString::fromUtf8(humidity::rangeText(q.range, humidity::Language::English))),
    };
    QByteArray line;
    for (int i = 0; i < CompanionColumns; ++i) {
        if (i)
            line += ',';
        line += cells[i];
    }
    return line + "\r\n";
}

QString CompanionCsvFile::pathBeside(const QString &logPath)
{
    const QFileInfo info(logPath);
    return info.dir().absoluteFilePath(info.completeBaseName() + QStringLiteral(".csv"));
}

CompanionCsvFile::CompanionCsvFile(QString absolutePath, std::shared_ptr<LogFileLayer> files)
    : m_log(std::move(absolutePath), companionHeader(), std::move(files))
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
