/*
 * Holds the pressure in use, via a PressureInUse shared with the thread that makes readings, and
 * tracks the stability of the dew point. The operator's typed pressure and the stability limits
 * are read from QSettings at construction and written back whenever they are set. Each plausible
 * reading handed to add() is copied into a HumidityReading, its dew point is fed to the tracker,
 * and the result is kept as the latest reading. Every change to pressure or limits is announced
 * through pressureChanged, limitsChanged or updated.
 */
#include "HumidityMonitor.h"


#include <QSettings>
#include <cmath>

namespace qvt {

namespace {

const QString OperatorPressureKey = QStringLiteral("humidity/operatorPressureHpa");
const QString WindowKey = QStringLiteral("humidity/windowSeconds");
const QString DriftKey = QStringLiteral("humidity/maxDriftPerHour");
const QString StdDevKey = QStringLiteral("humidity/maxStdDev");

// Each call opens a new QSettings under the same organisation and application, so values written
// through one call are seen by later calls.
QSettings store()
{
    return QSettings(QString::fromLatin1(HumidityMonitor::SettingsOrganisation),
                     QString::fromLatin1(HumidityMonitor::SettingsApplication));
}

// Used both when loading and when the operator types a value, so a stored pressure outside the
// range is ignored just as a typed one is refused.
bool plausiblePressure(double hPa)
{
    return std::isfinite(hPa) && hPa >= humidity::MinPressureHpa && hPa <= humidity::MaxPressureHpa;
}

// A stored value that is missing or not a number leaves the default.
double storedNumber(const QSettings &s, const QString &key, double fallback)
{
    bool ok = false;
    const double v = s.value(key).toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

} // namespace

HumidityMonitor::HumidityMonitor(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<qvt::HumidityReading>();
    qRegisterMetaType<qvt::PressureSource>();
    load();
}

void HumidityMonitor::load()
{
    const QSettings s = store();
    // A stored pressure that is implausible, say 0 or NaN, is skipped, and the instrument's
    // pressure stays in use.
    if (s.contains(OperatorPressureKey)) {
        const double hPa = storedNumber(s, OperatorPressureKey, 0.0);
        if (plausiblePressure(hPa))
            m_pressure->setOperatorHpa(hPa);
    }
    // Starting from the tracker's current limits means any key that is absent keeps its present
    // value.
    humidity::StabilityLimits l = m_tracker.limits();
    l.windowSeconds = storedNumber(s, WindowKey, l.windowSeconds);
    l.maxDriftPerHour = storedNumber(s, DriftKey, l.maxDriftPerHour);
    l.maxStdDev = storedNumber(s, StdDevKey, l.maxStdDev);
    m_tracker.setLimits(l); // refused as a whole if the file was edited into nonsense
}

PressureSource HumidityMonitor::pressureSource() const
{
    return m_pressure->current().source;
}

double HumidityMonitor::pressureHpa() const
{
    return m_pressure->current().hPa;
}

void HumidityMonitor::setInstrumentPressure(std::int16_t hundredthsOfBar)
{
    const double hPa = humidity::hPaFromHundredthsOfBar(hundredthsOfBar);
    // Kept even when implausible (0 from a blank block): the page then says
    // why there are no quantities instead of using a pressure nobody set.
    m_pressure->setInstrumentHpa(hPa);
    // m_instrumentHpa starts empty, so the first call always emits. After that, a repeat of the
    // same value, such as 0 from two blank blocks, emits nothing.
    if (m_instrumentHpa == hPa)
        return;
    m_instrumentHpa = hPa;
    emit pressureChanged(pressureSource(), pressureHpa());
}

bool HumidityMonitor::setOperatorPressureHpa(double hPa)
{
    if (!plausiblePressure(hPa))
        return false;
    m_pressure->setOperatorHpa(hPa);
    store().setValue(OperatorPressureKey, hPa);
    emit pressureChanged(pressureSource(), pressureHpa());
    return true;
}

void HumidityMonitor::clearOperatorPressure()
{
    store().remove(OperatorPressureKey);
    // The key is removed even when no typed pressure is held. The signal is emitted only if the
    // pressure in use actually changes.
    if (!m_pressure->operatorHpa())
        return;
    m_pressure->setOperatorHpa(std::nullopt);
    emit pressureChanged(pressureSource(), pressureHpa());
}

bool HumidityMonitor::setLimits(const humidity::StabilityLimits &limits)
{
    if (!m_tracker.setLimits(limits))
        return false;
    QSettings s = store();
    s.setValue(WindowKey, limits.windowSeconds);
    s.setValue(DriftKey, limits.maxDriftPerHour);
    s.setValue(StdDevKey, limits.maxStdDev);
    // Before the first reading, m_latest has an invalid time, so no updated() is emitted for it.
    if (hasReading()) {
        m_latest.stability = m_tracker.status();
        emit updated(m_latest);
    }
    emit limitsChanged(m_tracker.limits());
    return true;
}

void HumidityMonitor::clearStability()
{
    m_tracker.clear();
    // No signal is emitted here; the reset verdict appears with the next reading or change of
    // limits.
    m_latest.stability = m_tracker.status();
}

HumidityReading HumidityMonitor::add(const Reading &r)
{
    HumidityReading h;
    h.time = r.time;
    h.sampleCount = r.sampleCount;
    h.dewPointC = r.dewPointC();
    h.ambientC = r.ambientC();
    h.pressureSource = r.pressureSource;
    h.pressureHpa = r.pressureHpa;
    h.quantities = r.quantities;
    // Seconds since the epoch: a clock set back restarts the window.
    h.stability = m_tracker.add(r.time.toMSecsSinceEpoch() / 1000.0, h.dewPointC);
    m_latest = h;
    emit updated(m_latest);
    return m_latest;
}

} // namespace qvt
