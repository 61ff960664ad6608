/*
 * Keeps one MQTT subscription to the broker in the options open and re-emits each received message
 * as a signal. start() and the retry timer both run connectNow(), which closes any previous
 * connection and opens a new one with four handlers. On connecting, the handler subscribes to
 * every filter. On a failure or a loss, retry() drops the connection, reports the state and arms a
 * single-shot timer whose delay doubles with each attempt, up to a maximum.
 */
#include "SiteSubscriber.h"

#include "MqttConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <algorithm>

namespace qvt {

SiteSubscriber::SiteSubscriber(MqttOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Single-shot, so each failure arms exactly one reconnect; retry() starts it again for the
    // next one.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SiteSubscriber::connectNow);
}

SiteSubscriber::~SiteSubscriber()
{
    if (m_connection)
        m_connection->close();
}

// Three topics per instrument under the topic prefix, where + matches any one level, plus the dew
// point discovery config under the discovery prefix.
QList<QByteArray> SiteSubscriber::filters(const MqttOptions &o)
{
    const QByteArray p = o.topicPrefix.toUtf8();
    return {p + "/+/status", p + "/+/reading", p + "/+/alarm", o.discoveryPrefix.toUtf8() + "/sensor/+/dew_point_c/config"};
}

void SiteSubscriber::start() { connectNow(); }

void SiteSubscriber::connectNow()
{
    if (m_connection)
        m_connection->close();
    // m_count grows by one on every connect, so each connection gets its own number from
    // settingsFor.
    const MqttConnection::Settings s = MqttConnection::settingsFor(m_options, "qvt10-site", ++m_count);
    MqttConnection::Handlers h;
    h.connected = [this] {
        // Back to the first delay once a connection succeeds.
        m_attempt = 0;
        // Subscribing again on each connection brings every retained message anew.
        for (const QByteArray &f : filters(m_options))
            m_connection->subscribe(f);
        emit brokerState(true, QStringLiteral("subscribed at %1").arg(m_options.url()));
    };
    h.failed = [this](MqttConnection::Failure f, const QString &reason) {
        // An authentication failure names the options to check; every other failure reads as
        // unreachable.
        retry(f == MqttConnection::Failure::AuthFailed
                  ? QStringLiteral("authentication failed at %1: %2; check --mqtt-user and the password").arg(m_options.url(), reason)
                  : QStringLiteral("unreachable: %1: %2").arg(m_options.url(), reason));
    };
    h.lost = [this](const QString &reason) { retry(QStringLiteral("unreachable: %1: %2").arg(m_options.url(), reason)); };
    h.message = [this](const QByteArray &topic, const QByteArray &payload) { emit message(topic, payload); };
    m_connection = MqttConnection::open(s, this, std::move(h));
}

void SiteSubscriber::retry(const QString &why)
{
    if (m_connection) {
        m_connection->close();
        m_connection.reset();
    }
    emit brokerState(false, why);
    const int firstMs = std::max(1, m_options.reconnectFirstMs);
    // The cap is never below the first delay.
    const int maxMs = std::max(firstMs, std::max(1, m_options.reconnectMaxSeconds) * 1000);
    // The delay is firstMs doubled once per attempt, then capped. With firstMs 1000 and a 60
    // second maximum, attempts 0 to 6 wait 1, 2, 4, 8, 16, 32 and 60 seconds. Capping the shift at
    // 16 keeps the shifted value within qint64.
    m_retry.start(int(std::min<qint64>(maxMs, qint64(firstMs) << std::min(m_attempt++, 16))));
}

} // namespace qvt
