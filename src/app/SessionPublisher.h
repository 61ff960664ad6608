#pragma once

#include "MqttOptions.h"
#include "MqttPublisher.h"
#include "Reading.h"

#include <QObject>
#include <functional>
#include <memory>

namespace qvt {

class AlarmWatch;
class Session;

// Takes the session's readings and states to the broker: each reply as one
// reading message, the instrument's status as online / lost / no-reply /
// offline, and at each start of measuring the discovery configs of its
// quantities. The readings come as a sink of their own, straight from the
// cycle: the broker's queue never waits for the window or the files.
class SessionPublisher : public QObject
{
    Q_OBJECT
public:
    SessionPublisher(Session &session, const MqttOptions &options, QObject *parent = nullptr);
    ~SessionPublisher() override;

    MqttPublisher &publisher() { return *m_publisher; }
    // Says offline, sends what is queued for at most timeoutMs, then done().
    void stop(int timeoutMs, std::function<void()> done);

    // The program's alarms on the broker: the retained alarm state, a
    // binary_sensor per alarm in the discovery, and, with --mqtt-allow-ack,
    // acknowledgements from TOPIC/<serial>/alarm/ack. Before the first
    // measuring starts, so the first announcement holds them.
    void watchAlarms(AlarmWatch &alarms);
    // The instrument's page in the browser: named in the discovery's device
    // block, so a dashboard or a site page can open it.
    void setPageAddress(const QString &url);
    // The discovery removals, the alarms' binary sensors with them.
    QList<RetainedMessage> discoveryRemovals(quint16 serial) const;

private:
    class Sink;
    void announce();
    void drain();
    void publishAlarms();
    void takeAck(const QByteArray &payload);

    Session &m_session;
    MqttOptions m_options;
    QByteArray m_identity;
    QDateTime m_runStart;
    std::unique_ptr<MqttPublisher> m_publisher;
    std::shared_ptr<Sink> m_sink;
    AlarmWatch *m_alarms = nullptr;
    bool m_serialKnown = false;
    bool m_takingAcks = false;
    QString m_pageAddress;
};

} // namespace qvt
