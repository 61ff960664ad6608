#pragma once

#include "Humidity.h"
#include "StabilityTracker.h"

#include <QDateTime>
#include <QMetaMethod>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace qvt {

struct CycleResult;

enum class PressureSource {
    None,       // no settings block read yet and no typed value
    Instrument, // the Pressure field of the instrument's settings block
    Operator,   // a value the operator typed; it wins over the instrument's
};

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

// Turns each reading into humidity quantities at the pressure in use and
// tracks the dew point's stability. The instrument's DewPoint field is a dew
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
    std::optional<double> instrumentPressureHpa() const { return m_instrumentHpa; }
    std::optional<double> operatorPressureHpa() const { return m_operatorHpa; }

    const humidity::StabilityLimits &limits() const { return m_tracker.limits(); }
    const HumidityReading &latest() const { return m_latest; }
    bool hasReading() const { return m_latest.time.isValid(); }

    // The quantities of one reading; the stability tracker takes its dew point.
    // Emits updated() too; so do pressure and limit changes (with the latest
    // reading recomputed), so count readings by add(), not by updated().
    HumidityReading add(const CycleResult &r);
    // The quantities of a dew point and ambient temperature at a pressure,
    // as add() computes them (any thread).
    static humidity::Quantities quantitiesAt(double dewPointC, double ambientC, PressureSource source, double hPa);
    // Someone listens to updated().
    bool updatesWatched() const { return isSignalConnected(QMetaMethod::fromSignal(&HumidityMonitor::updated)); }

public slots:
    // From every settings block that was read whole (at connect and on request).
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
    void recompute();
    void refresh();

    std::optional<double> m_instrumentHpa;
    std::optional<double> m_operatorHpa;
    humidity::StabilityTracker m_tracker;
    HumidityReading m_latest;
};

} // namespace qvt

Q_DECLARE_METATYPE(qvt::HumidityReading)
Q_DECLARE_METATYPE(qvt::PressureSource)
