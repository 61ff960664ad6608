#include "Telemetry.h"

#include "BigEndian.h"
#include "NumberTexts.h"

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
    d.Label35 = QStringLiteral("Poldni:%1 godzin:%2 sekund:%3")
                    .arg(t.OperatingHalfDays)
                    .arg(t.OperatingHours)
                    .arg(t.OperatingSeconds);
    return d;
}

QByteArray logLine(int sampleCount, const QString &timeOfDay, const Telemetry &t,
                   const DisplayTexts &d)
{
    const QStringList fields{integerText(sampleCount), timeOfDay,
                             integerText(t.DewPoint), integerText(t.RelativeHumidity),
                             integerText(t.AmbientTemperature), d.Edit20, d.Edit6, d.Edit14,
                             d.Edit15, d.Edit8, d.Edit13};
    return fields.join(QLatin1Char('\t')).toUtf8() + "\r\n";
}

std::array<double, 7> chartValues(const Telemetry &t)
{
    return {t.DewPoint / 100.0, t.HeadTemperature / 100.0, t.MirrorCondensation / 10.0,
            t.PeltierPower / 10.0, t.Frost / 10.0, t.MirrorTemperature / 100.0,
            t.AmbientTemperature / 100.0};
}

} // namespace qvt
