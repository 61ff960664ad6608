#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QTime>
#include <array>
#include <cstdint>

namespace qvt {

// The live readings: the first 32 bytes of the telemetry reply, high byte first.
struct Telemetry
{
    qint16 DewPoint = 0;            // hundredths of a degree
    qint16 HeadTemperature = 0;     // hundredths of a degree
    quint8 MirrorCondensation = 0;
    quint8 PeltierPower = 0;
    qint16 RelativeHumidity = 0;    // hundredths of a percent
    qint16 Frost = 0;
    qint16 AmbientTemperature = 0;  // hundredths of a degree
    qint16 MirrorTemperature = 0;   // hundredths of a degree
    qint16 ServiceValue1 = 0;
    qint16 ServiceValue2 = 0;
    qint16 ServiceValue3 = 0;
    qint16 ServiceValue4 = 0;
    quint16 OperatingHalfDays = 0;
    quint16 OperatingHours = 0;
    quint16 OperatingSeconds = 0;
};

Telemetry decodeTelemetry(const std::uint8_t *reply);

// The texts of one cycle, made once: the displays show them and the log
// writes the same ones.
struct DisplayTexts
{
    QString Edit20; // dew point, Fixed2
    QString Edit7;  // head temperature, General4
    QString Edit8;  // mirror condensation
    QString Edit9;  // Peltier power
    QString Edit6;  // relative humidity, Fixed2
    QString Edit13; // frost
    QString Edit14; // ambient temperature, Fixed2
    QString Edit15; // mirror temperature, Fixed2
    QString Edit21; // service value 1
    QString Edit19; // service value 2
    QString Edit23; // service value 3
    QString Edit22; // service value 4
    QString Label35; // operating time
};

DisplayTexts displayTexts(const Telemetry &t, const QLocale &locale);

// One log line: count, time of day, three raw readings, six display texts,
// TAB-separated, CR LF. One byte per character (Latin-1, '?' for a character
// it has no byte for); a decimal separator, time separator or morning and
// afternoon text of the locale that has no single byte each is written in its
// C-locale form ('.', ':', "AM"/"PM"), so the fields keep their widths.
QByteArray logLine(int sampleCount, const QTime &time, const Telemetry &t,
                   const DisplayTexts &texts, const QLocale &locale);

// The time of day as the log writes it (see logLine).
QString logTimeOfDay(const QTime &time, const QLocale &locale);

// The values of Series1 to Series7.
std::array<double, 7> chartValues(const Telemetry &t);

// The reply's own cross-check (the protocol has none): its relative
// humidity must follow from its dew point and ambient temperature within
// 3 %RH + 5 % of the reading, and lie within 0..105 %. A reply of the right
// length with garbled bytes fails it.
bool plausibleTelemetry(const Telemetry &t);

} // namespace qvt

