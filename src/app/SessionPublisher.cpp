#include "SessionPublisher.h"

#include "HumidityMonitor.h"
#include "Session.h"

namespace qvt {

SessionPublisher::SessionPublisher(Session &session, const MqttOptions &options, QObject *parent)
    : QObject(parent), m_session(session), m_publisher(std::make_unique<MqttPublisher>())
{
    MqttPublisher *p = m_publisher.get();
    connect(&session, &Session::measuringStarted, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Online); });
    connect(&session, &Session::recovered, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Online); });
    connect(&session, &Session::portLost, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Lost); });
    connect(&session, &Session::recoveryRefused, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Offline); });
    // The port is there but the instrument is silent: a dashboard must not keep showing "online".
    connect(&session, &Session::silenceChanged, p, [this, p](bool silent) {
        p->setStatus(m_session.version().SerialNumber,
                     silent ? MqttPublisher::Status::NoReply : MqttPublisher::Status::Online);
    });
    // The humidity quantities of a reply follow its reading: both go out as
    // one message. A reply that failed its cross-check has none: it goes out
    // at once, marked.
    connect(&session, &Session::reading, p, [this, p](const CycleResult &r) {
        m_last = r;
        if (!r.plausible)
            p->publishReading(published(r, m_session.version().SerialNumber));
    });
    connect(&session, &Session::humidityReading, p, [this, p](const HumidityReading &h) {
        if (h.sampleCount != m_last.sampleCount)
            return;
        PublishedReading out = published(m_last, m_session.version().SerialNumber);
        addQuantities(out, h);
        p->publishReading(out);
    });
    p->start(options);
}

SessionPublisher::~SessionPublisher() = default;

void SessionPublisher::stop(int timeoutMs, std::function<void()> done)
{
    connect(m_publisher.get(), &MqttPublisher::stopped, this, [done] { done(); }, Qt::SingleShotConnection);
    m_publisher->stop(timeoutMs);
}

void SessionPublisher::addQuantities(PublishedReading &out, const HumidityReading &h)
{
    if (h.pressureSource != PressureSource::None)
        out.values.append({QStringLiteral("pressure_hpa"), h.pressureHpa});
    const humidity::Quantities &q = h.quantities;
    if (!q.ok())
        return; // out of the formulas' range: no made-up numbers
    out.values.append({QStringLiteral("vapour_pressure_hpa"), q.vapourPressureHpa});
    if (q.hasFrostPoint)
        out.values.append({QStringLiteral("frost_point_c"), q.frostPointC});
    out.values.append({QStringLiteral("relative_humidity_calc_pct"), q.relativeHumidityPct});
    out.values.append({QStringLiteral("absolute_humidity_g_m3"), q.absoluteHumidityGm3});
    out.values.append({QStringLiteral("mixing_ratio_g_kg"), q.mixingRatioGkg});
    out.values.append({QStringLiteral("volume_ratio_ppmv"), q.volumeRatioPpmv});
    out.values.append({QStringLiteral("specific_humidity_g_kg"), q.specificHumidityGkg});
}

PublishedReading SessionPublisher::published(const CycleResult &r, quint16 serial)
{
    const Telemetry &t = r.telemetry;
    PublishedReading p;
    p.time = r.time;
    p.lineNumber = r.sampleCount;
    p.serial = serial;
    p.plausible = r.plausible;
    p.values = {
        {QStringLiteral("dew_point_c"), t.DewPoint / 100.0},
        {QStringLiteral("relative_humidity_pct"), t.RelativeHumidity / 100.0},
        {QStringLiteral("ambient_temperature_c"), t.AmbientTemperature / 100.0},
        {QStringLiteral("mirror_temperature_c"), t.MirrorTemperature / 100.0},
        {QStringLiteral("head_temperature_c"), t.HeadTemperature / 100.0},
        {QStringLiteral("mirror_condensation"), double(t.MirrorCondensation)},
        {QStringLiteral("peltier_power"), double(t.PeltierPower)},
        {QStringLiteral("frost"), double(t.Frost)},
        {QStringLiteral("service_value_1"), double(t.ServiceValue1)},
        {QStringLiteral("service_value_2"), double(t.ServiceValue2)},
        {QStringLiteral("service_value_3"), double(t.ServiceValue3)},
        {QStringLiteral("service_value_4"), double(t.ServiceValue4)},
        {QStringLiteral("operating_half_days"), double(t.OperatingHalfDays)},
        {QStringLiteral("operating_hours"), double(t.OperatingHours)},
        {QStringLiteral("operating_seconds"), double(t.OperatingSeconds)},
    };
    return p;
}

} // namespace qvt
