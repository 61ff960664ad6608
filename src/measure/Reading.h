#pragma once

#include "Humidity.h"
#include "Telemetry.h"

#include <QDateTime>
#include <QMetaType>
#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace qvt {

enum class PressureSource {
    None,       // no settings block read yet and no typed value
    Instrument, // the Pressure field of the instrument's settings block
    Operator,   // a value the operator typed; it wins over the instrument's
};

// The pressure the humidity quantities are computed at, shared by the
// session (which learns of settings reads, acknowledged saves and typed
// values) and the cycle (which stamps each reading with it). Any thread.
class PressureInUse
{
public:
    struct Value
    {
        PressureSource source = PressureSource::None;
        double hPa = 0.0; // meaningless with None
    };
    Value current() const;
    std::optional<double> instrumentHpa() const;
    std::optional<double> operatorHpa() const;
    void setInstrumentHpa(std::optional<double> hPa);
    void setOperatorHpa(std::optional<double> hPa);

private:
    mutable std::mutex m_mutex;
    std::optional<double> m_instrument;
    std::optional<double> m_operator;
};

// One reply, made once where it is decoded and shared, unchanged, by every
// consumer: the log line, the CSV row, the displays, the chart, the humidity
// page and the broker's message all come from it.
struct Reading
{
    int sampleCount = 0;        // its line in jrt1.txt
    Telemetry telemetry;
    DisplayTexts texts;         // what the displays show and the log writes
    QDateTime time;             // when the reply was taken (wall clock)
    qint64 monotonicMs = 0;     // the same moment on the monotonic clock
    double x = 0;               // day number of time
    std::array<double, 7> values{};
    bool plausible = true;      // see plausibleTelemetry
    // The wall clock was set (or jumped) since the reply before this one, by
    // this many ms (sum of the steps, negative: back). A chart breaks its line here.
    qint64 clockStepMs = 0;
    quint16 serial = 0;         // the instrument's serial number; 0 before it is known
    PressureSource pressureSource = PressureSource::None;
    double pressureHpa = 0.0;   // in use for this reading; meaningless with None
    // Every humidity quantity at that pressure; none for an implausible reply
    // (range says why there are none).
    humidity::Quantities quantities;

    double dewPointC() const { return telemetry.DewPoint / 100.0; }
    double ambientC() const { return telemetry.AmbientTemperature / 100.0; }
};

using ReadingPtr = std::shared_ptr<const Reading>;

// The humidity quantities of a dew point over water and an ambient
// temperature at a pressure: the one computation every consumer shares.
humidity::Quantities readingQuantities(double dewPointC, double ambientC, PressureInUse::Value pressure);

// Gives the reading its pressure and quantities (none when implausible).
void computeQuantities(Reading &r, PressureInUse::Value pressure);

// A consumer of readings. take() is called for every reading in order, on
// the thread that made it (the link thread); it never blocks: a sink keeps
// its own bounded queue and its own thread, so one that falls behind or
// fails holds neither the link nor another sink.
class ReadingSink
{
public:
    virtual ~ReadingSink() = default;
    // False: the sink could not take it (its queue is full) and the reading
    // is lost to it.
    virtual bool take(const ReadingPtr &reading) = 0;
};

} // namespace qvt

Q_DECLARE_METATYPE(qvt::ReadingPtr)
Q_DECLARE_METATYPE(qvt::PressureSource)
