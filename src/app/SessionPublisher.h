#pragma once

#include "MqttOptions.h"
#include "MqttPublisher.h"
#include "Telemetry.h"

#include <QObject>
#include <functional>
#include <memory>

namespace qvt {

class Session;
struct HumidityReading;

// Takes the session's readings and states to the broker: each reply as one
// reading message, the instrument's status as online / lost / offline, and
// at each start of measuring the discovery configs of its quantities.
class SessionPublisher : public QObject
{
    Q_OBJECT
public:
    SessionPublisher(Session &session, const MqttOptions &options, QObject *parent = nullptr);
    ~SessionPublisher() override;

    MqttPublisher &publisher() { return *m_publisher; }
    // Says offline, sends what is queued for at most timeoutMs, then done().
    void stop(int timeoutMs, std::function<void()> done);

    // The reading as it is published: every quantity of the table marked for
    // publishing, in physical units, rounded to its resolution.
    static PublishedReading published(const CycleResult &r, const HumidityReading &h, quint16 serial);

private:
    void announce();

    CycleResult m_last;
    Session &m_session;
    MqttOptions m_options;
    QByteArray m_identity;
    QDateTime m_runStart;
    std::unique_ptr<MqttPublisher> m_publisher;
};

} // namespace qvt
