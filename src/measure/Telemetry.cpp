#include "Telemetry.h"

#include "BigEndian.h"
#include "NumberTexts.h"

#include "Humidity.h"

#include <algorithm>
#include <cmath>

namespace qvt {

Telemetry decodeTelemetry(const std::uint8_t *r)
{
    Telemetry t;
    t.DewPoint = readS16(r + 0);
    t.HeadTemperature = readS16(r + 5);
    t.MirrorCondensation = r[7];
    t.PeltierPower = r[8];
    t.RelativeHumidity = readS16(r + 10);
    t.Frost = readS16(r + 12);
    t.AmbientTemperature = readS16(r + 14);
    t.MirrorTemperature = readS16(r + 16);
    t.ServiceValue1 = readS16(r + 18);
    t.ServiceValue2 = readS16(r + 20);
    t.ServiceValue3 = readS16(r + 22);
    t.ServiceValue4 = readS16(r + 24);
    t.OperatingHalfDays = readU16(r + 26);
    t.OperatingHours = readU16(r + 28);
    t.OperatingSeconds = readU16(r + 30);
    return t;
}

DisplayTexts displayTexts(const Telemetry &t, const QLocale &locale)
{
    DisplayTexts d;
    d.Edit20 = fixed2(t.DewPoint, locale);
    d.Edit7 = general4(t.HeadTemperature, locale);
    d.Edit8 = integerText(t.MirrorCondensation);
    d.Edit9 = integerText(t.PeltierPower);
    d.Edit6 = fixed2(t.RelativeHumidity, locale);
    d.Edit13 = integerText(t.Frost);
    d.Edit14 = fixed2(t.AmbientTemperature, locale);
    d.Edit15 = fixed2(t.MirrorTemperature, locale);
    d.Edit21 = integerText(t.ServiceValue1);
    d.Edit19 = integerText(t.ServiceValue2);
    d.Edit23 = integerText(t.ServiceValue3);
    d.Edit22 = integerText(t.ServiceValue4);
    // Joined, not formatted: one reading a second need not parse a format.
    d.Label35 = QLatin1String("Poldni:") + QString::number(t.OperatingHalfDays) + QLatin1String(" godzin:")
        + QString::number(t.OperatingHours) + QLatin1String(" sekund:") + QString::number(t.OperatingSeconds);
    return d;
}

namespace {

bool hasLatin1Bytes(const QString &s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// One byte per character; '?' for a character Latin-1 has no byte for (a
// surrogate pair is one character, so one '?').
QByteArray latin1OrQuestion(const QString &s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.unicode() <= 0xFF) {
            out += char(c.unicode());
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        out += '?';
    }
    return out;
}

} // namespace

QString logTimeOfDay(const QTime &time, const QLocale &locale)
{
    QString text = timeOfDayText(time, locale);
    QString before, after;
    const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
    if (!designator.isEmpty()) {
        const QString cForm = time.hour() < 12 ? QLocale::c().amText() : QLocale::c().pmText();
        const QString mark = hasLatin1Bytes(designator) ? designator : cForm;
        if (text.startsWith(designator + QLatin1Char(' '))) {
            before = mark + QLatin1Char(' ');
            text.remove(0, designator.size() + 1);
        } else if (text.endsWith(QLatin1Char(' ') + designator)) {
            after = QLatin1Char(' ') + mark;
            text.chop(designator.size() + 1);
        }
    }
    const QString separator = timeSeparator(locale);
    if (!hasLatin1Bytes(separator))
        text.replace(separator, QStringLiteral(":"));
    return before + text + after;
}

QByteArray logLine(int sampleCount, const QTime &time, const Telemetry &t, const DisplayTexts &d,
                   const QLocale &locale)
{
    QStringList decimals{d.Edit20, d.Edit6, d.Edit14, d.Edit15};
    const QString point = locale.decimalPoint();
    if (!hasLatin1Bytes(point)) {
        for (QString &s : decimals)
            s.replace(point, QStringLiteral("."));
    }
    const QStringList fields{integerText(sampleCount), logTimeOfDay(time, locale),
                             integerText(t.DewPoint), integerText(t.RelativeHumidity),
                             integerText(t.AmbientTemperature), decimals[0], decimals[1],
                             decimals[2], decimals[3], d.Edit8, d.Edit13};
    return latin1OrQuestion(fields.join(QLatin1Char('\t'))) + "\r\n";
}

bool plausibleTelemetry(const Telemetry &t)
{
    const double rh = t.RelativeHumidity / 100.0;
    if (rh < 0.0 || rh > 105.0)
        return false;
    // The enhancement factor is the same above the mirror and in the air: it cancels.
    const double computed = 100.0 * humidity::saturationOverWater(t.DewPoint / 100.0)
                            / humidity::saturationOverWater(t.AmbientTemperature / 100.0);
    if (!std::isfinite(computed))
        return false;
    return std::abs(rh - computed) <= 3.0 + 0.05 * rh;
}

std::array<double, 7> chartValues(const Telemetry &t)
{
    return {t.DewPoint / 100.0, t.HeadTemperature / 100.0, t.MirrorCondensation / 10.0,
            t.PeltierPower / 10.0, t.Frost / 10.0, t.MirrorTemperature / 100.0,
            t.AmbientTemperature / 100.0};
}

} // namespace qvt
