#pragma once

#include "Humidity.h"
#include "Reading.h"
#include "StabilityTracker.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace qvt {

// The humidity quantities of one reading with the stability of the dew point.
struct HumidityReading
{
    QDateTime time;      // the reading's own time
    int sampleCount = 0; // its line in the measurement log
    double dewPointC = 0.0;
    double ambientC = 0.0;
    PressureSource pressureSource = PressureSource::None;
    double pressureHpa = 0.0;  // in use for this reading; meaningless with None
    humidity::Quantities quantities; // range says why there are none
    humidity::Stability stability;
};

// Keeps the pressure in use (the instrument's, or the operator's, which wins)
// for the cycle that stamps each reading with it, and tracks the dew point's
// stability. It computes no quantity: each reading brings its own. The instrument's DewPoint field is a dew
// point over water in °C: the displayed-unit setting only changes what the
// instrument's own display shows (it has no frost-point unit), and the
// temperature fields arrive in hundredths of a degree Celsius.
//
// The typed pressure, the stability window and its limits are remembered
// between runs (QSettings, organisation and application "QVT10"). No widgets.
class HumidityMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *SettingsOrganisation = "QVT10";
    static constexpr const char *SettingsApplication = "QVT10";

    explicit HumidityMonitor(QObject *parent = nullptr);

    // The pressure in use and where it came from.
    PressureSource pressureSource() const;
    double pressureHpa() const;
    std::optional<double> instrumentPressureHpa() const { return m_pressure->instrumentHpa(); }
    std::optional<double> operatorPressureHpa() const { return m_pressure->operatorHpa(); }
    // The same pressure, for the thread that makes the readings.
    const std::shared_ptr<PressureInUse> &pressureInUse() const { return m_pressure; }

    const humidity::StabilityLimits &limits() const { return m_tracker.limits(); }
    const HumidityReading &latest() const { return m_latest; }
    bool hasReading() const { return m_latest.time.isValid(); }

    // One plausible reading with its own quantities; the stability tracker
    // takes its dew point. Emits updated() too; so do limit changes, so count
    // readings by add(), not by updated().
    HumidityReading add(const Reading &r);
    // Someone listens to updated().
    bool updatesWatched() const { return isSignalConnected(QMetaMethod::fromSignal(&HumidityMonitor::updated)); }

public slots:
    // From every settings record the instrument holds: a block read whole
    // (at connect and on request), or a save it acknowledged.
    void setInstrumentPressure(std::int16_t hundredthsOfBar);
    // False, and nothing changed, outside the range the formulas hold for.
    bool setOperatorPressureHpa(double hPa);
    // Back to the instrument's value; forgets the typed one.
    void clearOperatorPressure();
    // False, and nothing changed, for limits the tracker refuses.
    bool setLimits(const humidity::StabilityLimits &limits);
    // A new measurement: the dew point of the last one says nothing of this one.
    void clearStability();

signals:
    void pressureChanged(qvt::PressureSource source, double hPa);
    void limitsChanged(const qvt::humidity::StabilityLimits &limits);
    void updated(const qvt::HumidityReading &reading);

private:
    void load();

    std::shared_ptr<PressureInUse> m_pressure = std::make_shared<PressureInUse>();
    std::optional<double> m_instrumentHpa; // the last one told (pressureChanged)
    humidity::StabilityTracker m_tracker;
    HumidityReading m_latest;
};

} // namespace qvt

Q_DECLARE_METATYPE(qvt::HumidityReading)
