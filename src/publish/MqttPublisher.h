#pragma once

#include "HomeAssistantDiscovery.h"
#include "MqttOptions.h"
#include "PublishedReading.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

namespace qvt {

class MqttConnection;

// Publishes readings and the instrument's status to one MQTT broker.
// Lives on the thread that makes it; no call ever waits for the network: a
// reading joins a bounded queue and goes out, in order, while the broker
// is reachable. Every message stays queued until the broker acknowledges it,
// so a broker restart loses nothing (it may duplicate a few, as QoS 1 allows).
class MqttPublisher : public QObject
{
    Q_OBJECT
public:
    // NoReply: the port is there but the instrument stopped answering.
    enum class Status { Online, Offline, Lost, NoReply };
    Q_ENUM(Status)
    enum class BrokerState { Idle, Connecting, Connected, Unreachable, AuthFailed, Stopped };
    Q_ENUM(BrokerState)

    explicit MqttPublisher(QObject *parent = nullptr);
    ~MqttPublisher() override; // drops the connection at once, cleanly; no waiting

    // Begins connecting (nothing happens when options.enabled is false); later
    // attempts follow by themselves, options.reconnectFirstMs (1 s) apart and
    // doubling up to options.reconnectMaxSeconds. Readings published before
    // start() wait in the queue. Options come from mqttOptionsFrom().
    void start(const MqttOptions &options);

    // PREFIX/<serial>/reading, QoS 1, not retained.
    void publishReading(const PublishedReading &reading);

    // PREFIX/<serial>/status, retained, QoS 1: "online", "offline", "lost",
    // "no-reply".
    // The first call with a serial (or a new one) also makes that topic's
    // last will "offline", by reconnecting cleanly with the will set.
    void setStatus(quint16 serial, Status status);

    // Retained messages said again on every connection, after the status and
    // before the queued readings, so a broker that lost them (a restart
    // without persistence) has them back: the discovery configs, or their
    // removals (empty payloads). Replaces the set given before.
    void setAnnouncements(const QList<RetainedMessage> &messages);

    // PREFIX/<serial>/LEAF, retained, QoS 1: a state that changes now and
    // then (the alarms). Only the newest payload of a leaf is kept, and it is
    // said again on every connection. Waits for the serial.
    void setRetained(const QByteArray &leaf, const QByteArray &payload);

    // PREFIX/<serial>/LEAF subscribed at QoS 1 on every connection; what
    // arrives comes as messageArrived(). Replaces the set given before.
    void setSubscriptions(const QList<QByteArray> &leaves);

    // Publishes "offline", sends what is queued for at most timeoutMs, then
    // disconnects cleanly and emits stopped(). Whatever is still unsent then
    // is counted as dropped and reported. Returns at once.
    void stop(int timeoutMs = 3000);

    BrokerState brokerState() const { return m_state; }
    QString brokerStateText() const { return m_stateText; }
    qsizetype queuedCount() const { return qsizetype(m_waiting.size() + m_inflight.size()); }
    quint64 droppedCount() const { return m_dropped; }
    // Connection attempts that failed since start(): tests wait for the next
    // attempt instead of for a time.
    int failedAttempts() const { return m_failedAttempts; }

    static QByteArray statusText(Status status);

signals:
    // For the status line and the headless log; sent only when the text changes,
    // so a broker that keeps refusing gives one message. The text never holds
    // the password. Examples: "connected to mqtt://host:1883",
    // "unreachable: mqtt://host:1883: Connection refused",
    // "authentication failed at mqtt://host:1883: Connection Refused: not authorised."
    void brokerStateChanged(qvt::MqttPublisher::BrokerState state, const QString &text);

    // Readings lost because the queue was full (or unsent at stop): the total
    // since start, and a one-line text. At most one every 10 s while the loss
    // goes on, the first at once.
    void readingsDropped(quint64 total, const QString &text);

    void stopped();

    // A message on one of the subscriptions: the leaf it came on (the part
    // after PREFIX/<serial>/), and its payload.
    void messageArrived(const QByteArray &leaf, const QByteArray &payload);

private:
    struct Outgoing
    {
        QByteArray topic;
        QByteArray payload;
        bool retain = false;
        bool announcement = false;
        bool kept = false;
    };
    struct InFlight
    {
        int mid;
        Outgoing message;
    };

    void connectNow();
    void onConnected();
    void onFailed(int failure, const QString &reason);
    void onLost(const QString &reason);
    void onAcknowledged(int mid);
    void dropConnection();
    void scheduleRetry();
    void pump();
    void setState(BrokerState state, const QString &text);
    void noteDropped(quint64 count, const QString &why);
    void reportDropped();
    void dropReportDue();
    void checkStopped();
    void subscribeAll();
    void queueKept(const QByteArray &leaf, const QByteArray &payload);
    void finishStop();
    QByteArray topicFor(quint16 serial, const char *leaf) const;

    MqttOptions m_options;
    std::shared_ptr<MqttConnection> m_connection;
    bool m_started = false;
    bool m_connected = false;
    bool m_stopping = false;
    BrokerState m_state = BrokerState::Idle;
    QString m_stateText;
    int m_attempt = 0;
    int m_failedAttempts = 0;
    quint64 m_connectionCount = 0;
    QTimer m_retryTimer;
    QTimer m_stopTimer;

    std::deque<Outgoing> m_waiting;   // oldest first
    std::deque<InFlight> m_inflight;  // handed to the current connection, oldest first

    QByteArray m_readingTopic;
    quint16 m_readingTopicSerial = 0;
    std::optional<quint16> m_serial;
    std::optional<quint16> m_willSerial; // the will of the current connection
    QList<RetainedMessage> m_announcements;
    bool m_announceDue = false;
    QList<std::pair<QByteArray, QByteArray>> m_kept; // leaf, payload
    bool m_keptDue = false;
    QList<QByteArray> m_subscriptions;
    QByteArray m_statusPayload;          // empty: no status yet
    bool m_statusDirty = false;
    int m_statusMid = -1;

    quint64 m_dropped = 0;
    quint64 m_droppedUnreported = 0;
    QString m_dropWhy;
    QTimer m_dropReportTimer;
};

} // namespace qvt
