#include "SessionPublisher.h"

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
    connect(&session, &Session::reading, p, [this, p](const CycleResult &r) {
        p->publishReading(published(r, m_session.version().SerialNumber));
    });
    p->start(options);
}

SessionPublisher::~SessionPublisher() = default;

void SessionPublisher::stop(int timeoutMs, std::function<void()> done)
{
    connect(m_publisher.get(), &MqttPublisher::stopped, this, [done] { done(); }, Qt::SingleShotConnection);
    m_publisher->stop(timeoutMs);
}

PublishedReading SessionPublisher::published(const CycleResult &r, quint16 serial)
{
    const Telemetry &t = r.telemetry;
    PublishedReading p;
    p.time = r.time;
    p.lineNumber = r.sampleCount;
    p.serial = serial;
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
