#include "SessionPublisher.h"

#include "CompanionCsv.h"
#include "HumidityMonitor.h"
#include "QuantityTable.h"
#include "Session.h"

namespace qvt {

SessionPublisher::SessionPublisher(Session &session, const MqttOptions &options, QObject *parent)
    : QObject(parent), m_session(session), m_options(options), m_publisher(std::make_unique<MqttPublisher>())
{
    MqttPublisher *p = m_publisher.get();
    connect(&session, &Session::identified, p, [this](const QByteArray &reply) { m_identity = reply; });
    connect(&session, &Session::measuringStarted, p, [this, p] {
        m_runStart = QDateTime::currentDateTime();
        announce();
        p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Online);
    });
    connect(&session, &Session::recovered, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Online); });
    connect(&session, &Session::portLost, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Lost); });
    connect(&session, &Session::recoveryRefused, p,
            [this, p] { p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Offline); });
    // The humidity quantities of a reply follow its reading: both go out as one message.
    connect(&session, &Session::reading, p, [this](const CycleResult &r) { m_last = r; });
    connect(&session, &Session::humidityReading, p, [this, p](const HumidityReading &h) {
        if (h.sampleCount != m_last.sampleCount)
            return;
        PublishedReading out = published(m_last, h, m_session.version().SerialNumber);
        out.run = m_runStart;
        p->publishReading(out);
    });
    p->start(options);
}

SessionPublisher::~SessionPublisher() = default;

void SessionPublisher::announce()
{
    if (!m_options.discovery)
        return;
    DiscoveredDevice d;
    d.serial = m_session.version().SerialNumber;
    d.model = QString::fromLatin1(m_identity).trimmed();
    d.swVersion = QStringLiteral("%1.%2").arg(m_session.version().Version).arg(m_session.version().Revision);
    m_publisher->setAnnouncements(discoveryConfigs(m_options.discoveryPrefix, m_options.topicPrefix, d));
}

void SessionPublisher::stop(int timeoutMs, std::function<void()> done)
{
    connect(m_publisher.get(), &MqttPublisher::stopped, this, [done] { done(); }, Qt::SingleShotConnection);
    m_publisher->stop(timeoutMs);
}

PublishedReading SessionPublisher::published(const CycleResult &r, const HumidityReading &h, quint16 serial)
{
    CompanionRow row;
    row.telemetry = r.telemetry;
    if (h.pressureSource != PressureSource::None)
        row.pressureHpa = h.pressureHpa;
    row.quantities = h.quantities;

    PublishedReading p;
    p.time = r.time;
    p.lineNumber = r.sampleCount;
    p.serial = serial;
    for (const humidity::QuantityInfo &q : humidity::quantityTable()) {
        if (!q.has(humidity::Published))
            continue;
        if (const std::optional<double> v = quantityValue(q.id, row))
            p.values.append({QString::fromUtf8(q.key.data(), qsizetype(q.key.size())), humidity::roundToResolution(*v, q)});
    }
    return p;
}

} // namespace qvt
