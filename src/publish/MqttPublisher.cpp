/*
 * Queues MQTT messages and hands them to one MqttConnection at a time, reconnecting after a
 * failure or a loss with a delay that doubles each time. A message waits in m_waiting. When it is
 * handed to the connection it moves to m_inflight along with its message id. It leaves only when
 * the broker acknowledges it, and a dropped connection puts it back at the front of the queue in
 * order. pump() is the one sending path: the retained status first (tracked apart through
 * m_statusMid), then the announcements and kept states it re-queues, then the queue, up to
 * maxInflight at once. stop() marks stopping, and finishStop() runs once everything is
 * acknowledged or when the stop timer fires, whichever comes first.
 */
#include "MqttPublisher.h"

#include "MqttConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>

namespace qvt {

namespace {
// Minimum gap between readingsDropped signals while drops go on; the first drop of a quiet period
// is reported at once.
constexpr int DropReportIntervalMs = 10000;
}

MqttPublisher::MqttPublisher(QObject *parent)
    : QObject(parent)
{
    // All three timers are single-shot, so each retry delay, stop deadline and report window
    // starts only when the code calls start() again.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MqttPublisher::connectNow);
    m_stopTimer.setSingleShot(true);
    connect(&m_stopTimer, &QTimer::timeout, this, &MqttPublisher::finishStop);
    m_dropReportTimer.setSingleShot(true);
    connect(&m_dropReportTimer, &QTimer::timeout, this, &MqttPublisher::dropReportDue);
}

// Closes without waiting for the network; only finishStop() waits for the connection to end.
MqttPublisher::~MqttPublisher()
{
    if (m_connection)
        m_connection->close();
}

// The final return covers a value outside the enum, which the switch alone would leave without a
// result.
QByteArray MqttPublisher::statusText(Status status)
{
    switch (status) {
    case Status::Online: return "online";
    case Status::Offline: return "offline";
    case Status::Lost: return "lost";
    case Status::NoReply: return "no-reply";
    }
    return "offline";
}

// For example, prefix "qvt", serial 4242 and leaf "status" give "qvt/4242/status"; leaf "" gives
// "qvt/4242/", the base that the message handler strips.
QByteArray MqttPublisher::topicFor(quint16 serial, const char *leaf) const
{
    return m_options.topicPrefix.toUtf8() + '/' + QByteArray::number(serial) + '/' + leaf;
}

// Only the first call with enabled options has any effect.
void MqttPublisher::start(const MqttOptions &options)
{
    if (m_started || !options.enabled)
        return;
    m_options = options;
    // queuedCount() includes in-flight messages, so queueLimit is raised to at least the window.
    // For example, maxInflight 10 and queueLimit 4 give a limit of 10, and a full window alone
    // never counts as overflow.
    m_options.maxInflight = std::max(1, m_options.maxInflight);
    m_options.queueLimit = std::max<qsizetype>(m_options.queueLimit, m_options.maxInflight);
    m_started = true;
    if (m_options.insecure) {
        std::fprintf(stderr, "WARNING: --mqtt-insecure: the certificate of the MQTT broker at %s is NOT checked; "
                             "anyone on the network path can read and change the readings and the password.\n",
                     qPrintable(m_options.url()));
        std::fflush(stderr);
    }
    connectNow();
}

void MqttPublisher::connectNow()
{
    // Retry timer ticks after stop() are ignored here.
    if (!m_started || m_state == BrokerState::Stopped)
        return;
    m_retryTimer.stop();
    // Any unconfirmed messages from the old connection go back to the queue before the new one
    // opens.
    dropConnection();

    MqttConnection::Settings s = MqttConnection::settingsFor(m_options, "qvt10", ++m_connectionCount);
    // The will needs a topic, which needs the serial; a connection opened before setStatus() has
    // no will.
    if (m_serial) {
        s.willTopic = topicFor(*m_serial, "status");
        s.willPayload = statusText(Status::Offline);
    }
    // The status publish is tracked in m_statusMid, not m_inflight, so the library's limit is one
    // above the window.
    s.maxInflight = m_options.maxInflight + 1; // one more for the status
    // setStatus() compares the serial against this value to decide whether the will must change.
    m_willSerial = m_serial;

    MqttConnection::Handlers h;
    h.connected = [this] { onConnected(); };
    h.failed = [this](MqttConnection::Failure f, const QString &reason) { onFailed(int(f), reason); };
    h.lost = [this](const QString &reason) { onLost(reason); };
    h.acknowledged = [this](int mid) { onAcknowledged(mid); };
    // Only topics under PREFIX/<serial>/ are passed on, with that base removed; until a serial is
    // known, every message is ignored.
    h.message = [this](const QByteArray &topic, const QByteArray &payload) {
        if (!m_serial)
            return;
        const QByteArray base = topicFor(*m_serial, "");
        if (topic.startsWith(base))
            emit messageArrived(topic.mid(base.size()), payload);
    };
    m_connection = MqttConnection::open(s, this, std::move(h));
    // During retries an Unreachable or AuthFailed state keeps its reason text instead of switching
    // to "connecting"; while stopping, the state is left as it is.
    if (m_state != BrokerState::Unreachable && m_state != BrokerState::AuthFailed && !m_stopping)
        setState(BrokerState::Connecting, QStringLiteral("connecting to %1").arg(m_options.url()));
}

void MqttPublisher::dropConnection()
{
    m_connected = false;
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
    // What that connection did not confirm goes out again first, in order.
    for (auto it = m_inflight.rbegin(); it != m_inflight.rend(); ++it)
        m_waiting.push_front(std::move(it->message));
    m_inflight.clear();
    // An unacknowledged status publish is forgotten here and marked to go out again if a status
    // exists.
    if (m_statusMid >= 0) {
        m_statusMid = -1;
        m_statusDirty = !m_statusPayload.isEmpty();
    }
}

void MqttPublisher::onConnected()
{
    m_connected = true;
    // Resets the backoff, so the next failure waits the first delay again.
    m_attempt = 0;
    // The broker may have lost the retained status (a restart without
    // persistence) or published the will since: say it again on every connection.
    m_statusDirty = !m_statusPayload.isEmpty();
    m_announceDue = !m_announcements.isEmpty();
    m_keptDue = !m_kept.isEmpty();
    // Subscriptions belong to a connection, so each new connection makes them again.
    subscribeAll();
    QString text = QStringLiteral("connected to %1").arg(m_options.url());
    if (m_options.insecure)
        text += QStringLiteral(" (INSECURE: certificate not checked)");
    setState(BrokerState::Connected, text);
    pump();
    // When stopping, a connection that has just flushed everything can finish the stop here.
    checkStopped();
}

void MqttPublisher::onFailed(int failure, const QString &reason)
{
    ++m_failedAttempts;
    dropConnection();
    // An authentication failure gets its own state and text but is retried like any other failure.
    if (failure == int(MqttConnection::Failure::AuthFailed))
        setState(BrokerState::AuthFailed,
                 QStringLiteral("authentication failed at %1: %2; check --mqtt-user and the password")
                     .arg(m_options.url(), reason));
    else
        setState(BrokerState::Unreachable, QStringLiteral("unreachable: %1: %2").arg(m_options.url(), reason));
    scheduleRetry();
}

void MqttPublisher::onLost(const QString &reason)
{
    dropConnection();
    setState(BrokerState::Unreachable, QStringLiteral("unreachable: %1: %2").arg(m_options.url(), reason));
    scheduleRetry();
}

void MqttPublisher::scheduleRetry()
{
    if (m_state == BrokerState::Stopped)
        return;
    // The delay is first << attempt, capped at the maximum. With 1000 ms and 30 s, attempts 0 to 5
    // wait 1000, 2000, 4000, 8000, 16000 and 30000 ms (32000 capped). The shift stops at 16 so the
    // 64-bit product stays in range.
    const int firstMs = std::max(1, m_options.reconnectFirstMs);
    const int maxMs = std::max(firstMs, std::max(1, m_options.reconnectMaxSeconds) * 1000);
    const int delay = int(std::min<qint64>(maxMs, qint64(firstMs) << std::min(m_attempt, 16)));
    ++m_attempt;
    m_retryTimer.start(delay);
}

void MqttPublisher::onAcknowledged(int mid)
{
    // An id found in neither place is ignored.
    if (mid == m_statusMid) {
        m_statusMid = -1;
    } else {
        const auto it = std::find_if(m_inflight.begin(), m_inflight.end(), [mid](const InFlight &f) { return f.mid == mid; });
        if (it != m_inflight.end())
            m_inflight.erase(it);
    }
    // An acknowledgement frees a slot, so pump() may send the next message.
    pump();
    checkStopped();
}

void MqttPublisher::pump()
{
    if (!m_connected || !m_connection)
        return;
    // Only one status publish is outstanding at a time; a newer status set meanwhile keeps
    // m_statusDirty set and goes out after the acknowledgement, so the broker ends with the
    // newest.
    if (m_statusDirty && m_statusMid < 0 && m_serial) {
        int mid = -1;
        // On failure the status stays dirty, and nothing else is sent in this pass.
        if (m_connection->publish(topicFor(*m_serial, "status"), m_statusPayload, true, &mid) != MOSQ_ERR_SUCCESS)
            return; // the connection is going; its loss report follows
        m_statusMid = mid;
        m_statusDirty = false;
    }
    if (m_announceDue) {
        // Fresh copies first; any left from an earlier connection would only repeat them.
        std::erase_if(m_waiting, [](const Outgoing &o) { return o.announcement; });
        for (auto it = m_announcements.crbegin(); it != m_announcements.crend(); ++it)
            m_waiting.push_front({it->first, it->second, true, true});
        m_announceDue = false;
    }
    // Kept states need the serial for their topics. queueKept() appends them behind queued
    // readings and removes any older waiting copy of the same topic.
    if (m_keptDue && m_serial) {
        for (const auto &[leaf, payload] : std::as_const(m_kept))
            queueKept(leaf, payload);
        m_keptDue = false;
    }
    while (!m_waiting.empty() && m_inflight.size() < size_t(m_options.maxInflight)) {
        Outgoing &next = m_waiting.front();
        int mid = -1;
        const int rc = m_connection->publish(next.topic, next.payload, next.retain, &mid);
        if (rc == MOSQ_ERR_SUCCESS) {
            m_inflight.push_back({mid, std::move(next)});
            m_waiting.pop_front();
        } else if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_NOMEM || rc == MOSQ_ERR_CONN_LOST) {
            return; // try again on the next connection
        } else {
            // The broker could never take this one (too large, bad topic): sending it again would not help.
            m_waiting.pop_front();
            noteDropped(1, QStringLiteral("a message was refused by the MQTT library: %1").arg(QString::fromUtf8(mosquitto_strerror(rc))));
        }
    }
}

void MqttPublisher::publishReading(const PublishedReading &reading)
{
    // Readings arriving during or after a stop are counted as dropped, not queued.
    if (m_state == BrokerState::Stopped || m_stopping) {
        noteDropped(1, QStringLiteral("a reading came after MQTT publishing was stopped"));
        return;
    }
    // The topic is rebuilt only when the serial changes, so queued readings share one topic text.
    if (m_readingTopic.isEmpty() || m_readingTopicSerial != reading.serial) {
        // One shared topic text for the whole queue, not one copy per reading.
        m_readingTopic = topicFor(reading.serial, "reading");
        m_readingTopicSerial = reading.serial;
    }
    m_waiting.push_back({m_readingTopic, readingJson(reading), false});
    // Overflow drops the oldest waiting message, never an in-flight one. For example, with limit
    // 100 and 10 in flight, the 91st waiting message makes 101, and the head is dropped.
    if (queuedCount() > m_options.queueLimit && !m_waiting.empty()) {
        // Keep the newest: a dashboard wants the present; the log file keeps the past.
        m_waiting.pop_front();
        noteDropped(1, QStringLiteral("the MQTT queue is full (%1 messages) while %2 does not take them")
                           .arg(m_options.queueLimit).arg(m_options.url()));
    }
    pump();
}

void MqttPublisher::setStatus(quint16 serial, Status status)
{
    if (m_state == BrokerState::Stopped)
        return;
    // A serial change after an earlier status queues a retained "offline" for the old serial's
    // topic.
    if (m_serial && *m_serial != serial && !m_statusPayload.isEmpty()) {
        // Another instrument on this port: the old one's retained status must not stay "online".
        m_waiting.push_back({topicFor(*m_serial, "status"), statusText(Status::Offline), true});
    }
    m_serial = serial;
    m_statusPayload = statusText(status);
    m_statusDirty = true;
    // A started publisher reconnects when the will names another serial, including the first call
    // with a serial. Before start(), the will is set when start() connects.
    if (m_started && m_willSerial != m_serial) {
        // The will is fixed at connect time: connect again, cleanly, with the right one.
        m_attempt = 0;
        connectNow();
        return;
    }
    pump();
}

void MqttPublisher::setAnnouncements(const QList<RetainedMessage> &messages)
{
    if (m_state == BrokerState::Stopped)
        return;
    // The whole set is replaced; pump() removes the old queued copies and queues the new set at
    // the front.
    m_announcements = messages;
    m_announceDue = true;
    pump();
}

// Dereferences m_serial, so callers call it only once a serial is known.
void MqttPublisher::queueKept(const QByteArray &leaf, const QByteArray &payload)
{
    const QByteArray topic = topicFor(*m_serial, leaf.constData());
    // An older state still waiting would only be overwritten by this one.
    std::erase_if(m_waiting, [&topic](const Outgoing &o) { return o.kept && o.topic == topic; });
    m_waiting.push_back({topic, payload, true, false, true});
}

void MqttPublisher::setRetained(const QByteArray &leaf, const QByteArray &payload)
{
    if (m_state == BrokerState::Stopped)
        return;
    // m_kept holds one entry per leaf, the newest payload, and keeps the order of first
    // appearance.
    auto it = std::find_if(m_kept.begin(), m_kept.end(), [&leaf](const auto &k) { return k.first == leaf; });
    if (it != m_kept.end())
        it->second = payload;
    else
        m_kept.append({leaf, payload});
    // Without a serial, the states wait in m_kept until pump() sees one.
    if (m_serial)
        queueKept(leaf, payload);
    else
        m_keptDue = true;
    pump();
}

void MqttPublisher::setSubscriptions(const QList<QByteArray> &leaves)
{
    m_subscriptions = leaves;
    // Subscribes at once if connected; onConnected() repeats it on each connection.
    subscribeAll();
}

void MqttPublisher::subscribeAll()
{
    if (!m_connected || !m_connection || !m_serial)
        return;
    for (const QByteArray &leaf : std::as_const(m_subscriptions))
        m_connection->subscribe(topicFor(*m_serial, leaf.constData()));
}

void MqttPublisher::stop(int timeoutMs)
{
    if (m_stopping || m_state == BrokerState::Stopped)
        return;
    m_stopping = true;
    // The final status becomes "offline" and is sent first by pump(), before the queued readings.
    if (m_serial) {
        m_statusPayload = statusText(Status::Offline);
        m_statusDirty = true;
    }
    // A publisher that never started has no connection to flush and finishes at once.
    if (!m_started) {
        finishStop();
        return;
    }
    // A negative timeout becomes 0, so the deadline fires on the next pass of the event loop.
    m_stopTimer.start(std::max(0, timeoutMs));
    pump();
    checkStopped();
}

void MqttPublisher::checkStopped()
{
    // This requires a live connection, so while disconnected only the stop timer ends the stop.
    if (m_stopping && m_connected && m_waiting.empty() && m_inflight.empty() && !m_statusDirty && m_statusMid < 0)
        finishStop();
}

void MqttPublisher::finishStop()
{
    if (m_state == BrokerState::Stopped)
        return;
    m_stopTimer.stop();
    m_retryTimer.stop();
    // A clean DISCONNECT before "stopped": the program usually exits right
    // after, and a connection cut without one makes the broker publish the
    // will, a second "offline".
    if (std::shared_ptr<MqttConnection> c = m_connection) {
        dropConnection();
        c->waitEnded(1500);
    }
    // Also counts in-flight messages that dropConnection() just put back into the queue.
    const quint64 unsent = quint64(m_waiting.size());
    m_waiting.clear();
    if (unsent > 0)
        noteDropped(unsent, QStringLiteral("%1 messages were still unsent when MQTT publishing stopped").arg(unsent));
    // Reported now rather than at the end of the window, because the timer stops next.
    reportDropped();
    m_dropReportTimer.stop();
    setState(BrokerState::Stopped, QStringLiteral("stopped"));
    emit stopped();
}

void MqttPublisher::setState(BrokerState state, const QString &text)
{
    // Repeating the same state and text emits nothing, so a broker that keeps refusing gives one
    // signal.
    const bool changed = state != m_state || text != m_stateText;
    m_state = state;
    m_stateText = text;
    if (changed)
        emit brokerStateChanged(state, text);
}

void MqttPublisher::noteDropped(quint64 count, const QString &why)
{
    m_dropped += count;
    m_droppedUnreported += count;
    m_dropWhy = why;
    // The first drop reports at once and opens a 10 s window. Drops inside the window only add up,
    // and dropReportDue() reports them at its end.
    if (!m_dropReportTimer.isActive()) {
        reportDropped();
        m_dropReportTimer.start(DropReportIntervalMs);
    }
}

void MqttPublisher::dropReportDue()
{
    // A window with no new drops ends the rate limit; the next drop reports at once again.
    if (m_droppedUnreported == 0)
        return;
    reportDropped();
    m_dropReportTimer.start(DropReportIntervalMs);
}

void MqttPublisher::reportDropped()
{
    if (m_droppedUnreported == 0)
        return;
    // For example, 3 new drops and 40 in all give "MQTT: 3 readings dropped (40 since start): "
    // followed by the latest reason only.
    const QString text = QStringLiteral("MQTT: %1 readings dropped (%2 since start): %3")
                             .arg(m_droppedUnreported).arg(m_dropped).arg(m_dropWhy);
    m_droppedUnreported = 0;
    emit readingsDropped(m_dropped, text);
}

} // namespace qvt
