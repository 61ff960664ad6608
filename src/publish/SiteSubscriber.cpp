#include "SiteSubscriber.h"

#include "MqttConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <algorithm>

namespace qvt {

SiteSubscriber::SiteSubscriber(MqttOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &SiteSubscriber::connectNow);
}

SiteSubscriber::~SiteSubscriber()
{
    if (m_connection)
        m_connection->close();
}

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
    MqttConnection::Settings s;
    s.host = m_options.host.toUtf8();
    s.port = m_options.port;
    s.tls = m_options.tls;
    s.caFile = QFile::encodeName(m_options.caFile);
    s.insecure = m_options.insecure;
    s.certFile = QFile::encodeName(m_options.certFile);
    s.keyFile = QFile::encodeName(m_options.keyFile);
    s.user = m_options.user.toUtf8();
    s.password = m_options.password;
    s.clientId = "qvt10-site-" + QSysInfo::machineHostName().toUtf8().left(32) + '-'
                 + QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(++m_count);
    s.keepAliveSeconds = m_options.keepAliveSeconds;
    s.connectTimeoutMs = m_options.connectTimeoutSeconds * 1000;
    MqttConnection::Handlers h;
    h.connected = [this] {
        m_attempt = 0;
        // Subscribing again on each connection brings every retained message anew.
        for (const QByteArray &f : filters(m_options))
            m_connection->subscribe(f);
        emit brokerState(true, QStringLiteral("subscribed at %1").arg(m_options.url()));
    };
    h.failed = [this](MqttConnection::Failure f, const QString &reason) {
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
    const int maxMs = std::max(firstMs, std::max(1, m_options.reconnectMaxSeconds) * 1000);
    m_retry.start(int(std::min<qint64>(maxMs, qint64(firstMs) << std::min(m_attempt++, 16))));
}

} // namespace qvt
