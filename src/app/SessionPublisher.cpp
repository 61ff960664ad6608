/*
 * Carries a session's readings and state changes to an MQTT publisher. Readings cross from the
 * link thread through a bounded Sink and are published by drain() with the run's start time.
 * Session signals set the per-serial online, lost, offline or no-reply status. measuringStarted
 * also learns the serial, then sends discovery configs and the alarm state. watchAlarms() adds
 * alarm discovery, retained alarm state, broker reachability and, if allowed, acknowledgements
 * from the broker. stop() reports through a callback once the publisher has stopped.
 */
#include "SessionPublisher.h"

#include "AlarmWatch.h"
#include "CompanionCsv.h"
#include "PublishedAlarms.h"
#include "QuantityTable.h"
#include "Session.h"

#include <QPointer>
#include <deque>
#include <mutex>

namespace qvt {

// The hand-over from the link thread to the publisher's: bounded, and it
// wakes the publisher's thread once per batch, not once per reading.
class SessionPublisher::Sink final : public ReadingSink
{
public:
    // Over an hour of readings while the publisher's thread is held up; the
    // publisher's own queue keeps far more once they reach it.
    static constexpr std::size_t Capacity = 4096;

    explicit Sink(SessionPublisher *owner) : m_owner(owner) {}

    // Called on the link thread. A false return means the reading was refused; the refusal is
    // counted and reported by the next drain().
    bool take(const ReadingPtr &reading) override
    {
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.size() >= Capacity) {
                ++m_lost;
                return false;
            }
            // Only the push into an empty queue posts a drain: if ten readings arrive before it
            // runs, one queued call takes all ten.
            wake = m_queue.empty();
            m_queue.push_back(reading);
        }
        if (wake)
            QMetaObject::invokeMethod(m_owner, [owner = m_owner] { owner->drain(); }, Qt::QueuedConnection);
        return true;
    }

    // Swaps the queue out under the lock, so publishing runs without holding it, and readings
    // arriving meanwhile start a fresh queue that posts its own drain.
    std::deque<ReadingPtr> takeAll(quint64 *lost)
    {
        std::lock_guard lock(m_mutex);
        *lost = std::exchange(m_lost, 0);
        return std::exchange(m_queue, {});
    }

private:
    QPointer<SessionPublisher> m_owner;
    std::mutex m_mutex;
    std::deque<ReadingPtr> m_queue;
    quint64 m_lost = 0;
};


SessionPublisher::SessionPublisher(Session &session, const MqttOptions &options, QObject *parent)
    : QObject(parent), m_session(session), m_options(options), m_publisher(std::make_unique<MqttPublisher>())
{
    MqttPublisher *p = m_publisher.get();
    // Connections use p as their context, so each lambda is dropped when the publisher is
    // destroyed.
    connect(&session, &Session::identified, p, [this](const QByteArray &reply) { m_identity = reply; });
    connect(&session, &Session::measuringStarted, p, [this, p] {
        m_runStart = QDateTime::currentDateTime();
        // The status first: a new serial reconnects with its own will, and
        // configs sent before that would go out twice.
        p->setStatus(m_session.version().SerialNumber, MqttPublisher::Status::Online);
        // Lets setPageAddress() and watchAlarms() announce from now on. Before this, the serial is
        // unknown, and measuringStarted announces with what they stored.
        m_serialKnown = true;
        announce();
        publishAlarms();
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
    m_sink = std::make_shared<Sink>(this);
    session.addReadingSink(m_sink);
    p->start(options);
}

SessionPublisher::~SessionPublisher()
{
    // Unhooks the sink so the session stops handing readings to it.
    m_session.removeReadingSink(m_sink);
}

void SessionPublisher::drain()
{
    quint64 lost = 0;
    for (const ReadingPtr &r : m_sink->takeAll(&lost)) {
        PublishedReading out = publishedReading(*r);
        out.run = m_runStart;
        m_publisher->publishReading(out);
    }
    // Readings refused at the sink are added to the publisher's own dropped count, so the signal
    // carries one running total.
    if (lost > 0)
        emit m_publisher->readingsDropped(m_publisher->droppedCount() + lost,
                                          QStringLiteral("%1 reading(s) did not reach the MQTT queue: it was held up").arg(lost));
}

void SessionPublisher::announce()
{
    if (!m_options.discovery)
        return;
    DiscoveredDevice d;
    d.serial = m_session.version().SerialNumber;
    d.model = QString::fromLatin1(m_identity).trimmed();
    // Version 2 with revision 5 gives "2.5".
    d.swVersion = QStringLiteral("%1.%2").arg(m_session.version().Version).arg(m_session.version().Revision);
    d.configurationUrl = m_pageAddress;
    QList<RetainedMessage> configs = discoveryConfigs(m_options.discoveryPrefix, m_options.topicPrefix, d);
    // Alarm entities are announced only while a watch is attached, one per rule id.
    if (m_alarms)
        configs += alarmDiscoveryConfigs(m_options.discoveryPrefix, m_options.topicPrefix, d,
                                         alarmIds(m_alarms->evaluator().rules()));
    m_publisher->setAnnouncements(configs);
}

void SessionPublisher::setPageAddress(const QString &url)
{
    m_pageAddress = url;
    if (m_serialKnown)
        announce();
}

// The retained messages that remove this serial's discovery entries, including the alarm entities
// of the current rules.
QList<RetainedMessage> SessionPublisher::discoveryRemovals(quint16 serial) const
{
    QList<RetainedMessage> out = qvt::discoveryRemovals(m_options.discoveryPrefix, serial);
    if (m_alarms)
        out += alarmDiscoveryRemovals(m_options.discoveryPrefix, serial, alarmIds(m_alarms->evaluator().rules()));
    return out;
}

void SessionPublisher::watchAlarms(AlarmWatch &alarms)
{
    m_alarms = &alarms;
    connect(&alarms, &AlarmWatch::changed, this, [this] { publishAlarms(); });
    connect(&alarms, &QObject::destroyed, this, [this, gone = &alarms] {
        // A later watch may already have replaced this one; only the watch that is going clears
        // the pointer.
        if (m_alarms == gone)
            m_alarms = nullptr;
    });
    // The broker's verdicts feed its system alarm; between attempts the last one holds.
    connect(m_publisher.get(), &MqttPublisher::brokerStateChanged, &alarms,
            [&alarms](MqttPublisher::BrokerState state, const QString &) {
                using B = MqttPublisher::BrokerState;
                if (state == B::Connecting || state == B::Idle)
                    return;
                // Stopped counts as reachable along with Connected, so stopping the publisher
                // raises no broker alarm; any other verdict marks it unreachable.
                alarms.evaluator().setBrokerReachable(state == B::Connected || state == B::Stopped,
                                                      AlarmWatch::monotonicMs(), QDateTime::currentDateTime());
            });
    if (m_options.allowAck && !m_takingAcks) {
        m_takingAcks = true; // a window makes a new watch at every Connect: one subscription
        m_publisher->setSubscriptions({QByteArrayLiteral("alarm/ack")});
        connect(m_publisher.get(), &MqttPublisher::messageArrived, this, [this](const QByteArray &leaf, const QByteArray &payload) {
            if (leaf == "alarm/ack")
                takeAck(payload);
        });
    }
    // A watch attached after measuringStarted would otherwise wait for the next run to be
    // announced and published.
    if (m_serialKnown) {
        announce();
        publishAlarms();
    }
}

void SessionPublisher::publishAlarms()
{
    // The state is retained under the serial's topic, so it needs both the watch and the serial.
    if (!m_alarms || !m_serialKnown)
        return;
    m_publisher->setRetained(QByteArrayLiteral("alarm"),
                             alarmStateJson(m_session.version().SerialNumber, m_alarms->evaluator().rules(),
                                            m_alarms->evaluator().listed(), QDateTime::currentDateTime()));
}

void SessionPublisher::takeAck(const QByteArray &payload)
{
    if (!m_alarms)
        return;
    QString error;
    const std::optional<AlarmAck> ack = parseAlarmAck(payload, &error);
    if (!ack) {
        // A payload that does not parse is only recorded, with the parser's reason; no alarm
        // changes.
        m_session.recordEvent(Event::AlarmAckRefused, error);
        return;
    }
    // Whoever may publish there may acknowledge: the record says it came this way.
    const QString who = ack->user.isEmpty() ? QStringLiteral("mqtt") : QStringLiteral("mqtt:") + ack->user;
    if (!m_alarms->acknowledge(ack->rule, who, ack->comment))
        m_session.recordEvent(Event::AlarmAckRefused,
                              QStringLiteral("rule=%1; who=%2; nothing to acknowledge (no such alarm listed)").arg(ack->rule, who));
}

void SessionPublisher::stop(int timeoutMs, std::function<void()> done)
{
    // Single-shot, and made before stop() is called, so done runs once, even if stopped is emitted
    // during the call.
    connect(m_publisher.get(), &MqttPublisher::stopped, this, [done] { done(); }, Qt::SingleShotConnection);
    m_publisher->stop(timeoutMs);
}

} // namespace qvt
