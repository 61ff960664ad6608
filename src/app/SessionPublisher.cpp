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
        // The status first: a new serial reconnects with its own will, and
        // configs sent before that would go out twice.
        p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Online);
        announce();
    });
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
        if (r.plausible)
            return;
        PublishedReading out = published(r, HumidityReading{}, m_session.version().SerialNumber);
        out.run = m_runStart;
        p->publishReading(out);
    });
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
    row.plausible = r.plausible;

    PublishedReading p;
    p.time = r.time;
    p.lineNumber = r.sampleCount;
    p.serial = serial;
    p.plausible = r.plausible;
    for (const humidity::QuantityInfo &q : humidity::quantityTable()) {
        if (!q.has(humidity::Published))
            continue;
        if (const std::optional<double> v = quantityValue(q.id, row))
            p.values.append({QString::fromUtf8(q.key.data(), qsizetype(q.key.size())), humidity::roundToResolution(*v, q)});
    }
    return p;
}

} // namespace qvt
