#include "HumidityMonitor.h"

#include "Telemetry.h"

#include <QSettings>
#include <cmath>

namespace qvt {

namespace {

const QString OperatorPressureKey = QStringLiteral("humidity/operatorPressureHpa");
const QString WindowKey = QStringLiteral("humidity/windowSeconds");
const QString DriftKey = QStringLiteral("humidity/maxDriftPerHour");
const QString StdDevKey = QStringLiteral("humidity/maxStdDev");

QSettings store()
{
    return QSettings(QString::fromLatin1(HumidityMonitor::SettingsOrganisation),
                     QString::fromLatin1(HumidityMonitor::SettingsApplication));
}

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
    if (s.contains(OperatorPressureKey)) {
        const double hPa = storedNumber(s, OperatorPressureKey, 0.0);
        if (plausiblePressure(hPa))
            m_operatorHpa = hPa;
    }
    humidity::StabilityLimits l = m_tracker.limits();
    l.windowSeconds = storedNumber(s, WindowKey, l.windowSeconds);
    l.maxDriftPerHour = storedNumber(s, DriftKey, l.maxDriftPerHour);
    l.maxStdDev = storedNumber(s, StdDevKey, l.maxStdDev);
    m_tracker.setLimits(l); // refused as a whole if the file was edited into nonsense
}

PressureSource HumidityMonitor::pressureSource() const
{
    if (m_operatorHpa)
        return PressureSource::Operator;
    if (m_instrumentHpa)
        return PressureSource::Instrument;
    return PressureSource::None;
}

double HumidityMonitor::pressureHpa() const
{
    if (m_operatorHpa)
        return *m_operatorHpa;
    return m_instrumentHpa.value_or(0.0);
}

void HumidityMonitor::setInstrumentPressure(std::int16_t hundredthsOfBar)
{
    const double hPa = humidity::hPaFromHundredthsOfBar(hundredthsOfBar);
    if (m_instrumentHpa == hPa)
        return;
    // Kept even when implausible (0 from a blank block): the page then says
    // why there are no quantities instead of using a pressure nobody set.
    m_instrumentHpa = hPa;
    if (!m_operatorHpa)
        refresh();
    emit pressureChanged(pressureSource(), pressureHpa());
}

bool HumidityMonitor::setOperatorPressureHpa(double hPa)
{
    if (!plausiblePressure(hPa))
        return false;
    m_operatorHpa = hPa;
    store().setValue(OperatorPressureKey, hPa);
    refresh();
    emit pressureChanged(pressureSource(), pressureHpa());
    return true;
}

void HumidityMonitor::clearOperatorPressure()
{
    store().remove(OperatorPressureKey);
    if (!m_operatorHpa)
        return;
    m_operatorHpa.reset();
    refresh();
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
    m_latest.stability = m_tracker.status();
}

HumidityReading HumidityMonitor::add(const CycleResult &r)
{
    HumidityReading h;
    h.time = r.time;
    h.sampleCount = r.sampleCount;
    h.dewPointC = r.telemetry.DewPoint / 100.0;
    h.ambientC = r.telemetry.AmbientTemperature / 100.0;
    m_latest = h;
    recompute();
    // Seconds since the epoch: a clock set back restarts the window.
    m_latest.stability = m_tracker.add(r.time.toMSecsSinceEpoch() / 1000.0, m_latest.dewPointC);
    emit updated(m_latest);
    return m_latest;
}

// The latest reading at the new pressure, so the page never shows
// quantities for a pressure that is no longer in use.
void HumidityMonitor::refresh()
{
    if (!hasReading())
        return;
    recompute();
    emit updated(m_latest);
}

void HumidityMonitor::recompute()
{
    if (!m_latest.time.isValid())
        return;
    m_latest.pressureSource = pressureSource();
    m_latest.pressureHpa = pressureHpa();
    m_latest.quantities = quantitiesAt(m_latest.dewPointC, m_latest.ambientC, m_latest.pressureSource, m_latest.pressureHpa);
}

humidity::Quantities HumidityMonitor::quantitiesAt(double dewPointC, double ambientC, PressureSource source, double hPa)
{
    humidity::Reading in;
    in.kind = humidity::PointKind::DewPoint;
    in.pointC = dewPointC;
    in.ambientC = ambientC;
    // No pressure yet: a zero pressure gives the "not positive" reason.
    in.pressureHpa = source == PressureSource::None ? 0.0 : hPa;
    return humidity::compute(in);
}

} // namespace qvt
