#pragma once

// A real mosquitto broker on a free loopback port, made for one test and
// stopped after it, and a subscriber that records what the broker delivers.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvt::test {

inline quint16 freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        qFatal("no free loopback port");
    ::close(fd);
    return ntohs(a.sin_port);
}

inline bool portAccepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

inline QString mosquittoProgram()
{
    for (const QString &p : {QStringLiteral("/usr/sbin/mosquitto"), QStringLiteral("/usr/bin/mosquitto")})
        if (QFile::exists(p))
            return p;
    return QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
}

class Broker
{
public:
    struct Config
    {
        bool persistence = false; // keeps a subscriber's session across a restart
        QByteArray user;          // with password: anonymous access off
        QByteArray password;
        QString certFile;         // with keyFile: a TLS listener
        QString keyFile;
        QString clientCaFile;     // with the TLS listener: clients must show a certificate it signed
    };

    Broker() : Broker(Config()) {}
    explicit Broker(Config config)
        : m_config(std::move(config)), m_port(freeLoopbackPort())
    {
        QStringList lines{QStringLiteral("listener %1 127.0.0.1").arg(m_port)};
        if (!m_config.certFile.isEmpty())
            lines << QStringLiteral("certfile ") + m_config.certFile << QStringLiteral("keyfile ") + m_config.keyFile;
        if (!m_config.clientCaFile.isEmpty())
            lines << QStringLiteral("cafile ") + m_config.clientCaFile << QStringLiteral("require_certificate true");
        // Run as whoever runs the test, so it can read this folder.
        if (const passwd *pw = ::getpwuid(::getuid()))
            lines << QStringLiteral("user ") + QString::fromLocal8Bit(pw->pw_name);
        lines << QStringLiteral("max_queued_messages 0");
        if (m_config.persistence)
            lines << QStringLiteral("persistence true") << QStringLiteral("persistence_location ") + m_dir.path() + u'/';
        else
            lines << QStringLiteral("persistence false");
        if (!m_config.user.isEmpty()) {
            const QString pwFile = m_dir.filePath(QStringLiteral("passwords"));
            QFile(pwFile).open(QIODevice::WriteOnly);
            QProcess pw;
            pw.start(QStringLiteral("mosquitto_passwd"),
                     {QStringLiteral("-b"), pwFile, QString::fromUtf8(m_config.user), QString::fromUtf8(m_config.password)});
            if (!pw.waitForFinished(10000) || pw.exitCode() != 0)
                qFatal("mosquitto_passwd failed: %s", pw.readAllStandardError().constData());
            lines << QStringLiteral("allow_anonymous false") << QStringLiteral("password_file ") + pwFile;
        } else {
            lines << QStringLiteral("allow_anonymous true");
        }
        m_conf = m_dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile f(m_conf);
        f.open(QIODevice::WriteOnly);
        f.write(lines.join(u'\n').toUtf8() + '\n');
        f.close();
        start();
    }
    ~Broker() { stop(); }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }
    QString dir() const { return m_dir.path(); }

    void start()
    {
        m_process.setProgram(mosquittoProgram());
        m_process.setArguments({QStringLiteral("-c"), m_conf});
        m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("broker.log")), QIODevice::Append);
        m_process.setStandardErrorFile(m_dir.filePath(QStringLiteral("broker.log")), QIODevice::Append);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            qFatal("mosquitto did not start");
        for (int i = 0; i < 100 && !portAccepts(m_port); ++i)
            QTest::qWait(50);
        if (!portAccepts(m_port))
            qFatal("mosquitto does not listen on %d: %s", m_port, qPrintable(log()));
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QString log() const
    {
        QFile f(m_dir.filePath(QStringLiteral("broker.log")));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

private:
    QTemporaryDir m_dir;
    Config m_config;
    quint16 m_port;
    QString m_conf;
    QProcess m_process;
};

struct Received
{
    QByteArray topic;
    QByteArray payload;
    bool retained = false;
};

// libmosquitto's own threaded loop, reconnecting by itself every second.
class Subscriber
{
public:
    // A session kept by the broker (cleanSession false) receives what was
    // published while it was away, as long as the broker keeps the session.
    // With a fence, the filter is followed by a second subscription; the
    // broker answers that one only after it has handed over every retained
    // message of the first, so once both are acknowledged the retained
    // messages are all in (see retainedNow).
    Subscriber(quint16 port, QByteArray filter, QByteArray clientId = {}, bool cleanSession = true, QByteArray fence = {})
        : m_filter(std::move(filter)), m_fence(std::move(fence))
    {
        mosquitto_lib_init();
        m_mosq = mosquitto_new(clientId.isEmpty() ? nullptr : clientId.constData(), cleanSession, this);
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *m, void *ud, int rc) {
            auto *self = static_cast<Subscriber *>(ud);
            if (rc != 0)
                return;
            if (self->m_fence.isEmpty()) {
                mosquitto_subscribe(m, nullptr, self->m_filter.constData(), 1);
            } else {
                // QoS 0: no limit of messages in flight holds retained ones back behind the fence.
                mosquitto_subscribe(m, nullptr, self->m_filter.constData(), 0);
                mosquitto_subscribe(m, nullptr, self->m_fence.constData(), 0);
            }
        });
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *ud, int, int, const int *) {
            auto *self = static_cast<Subscriber *>(ud);
            std::lock_guard lock(self->m_mutex);
            ++self->m_subscriptions;
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *ud, const mosquitto_message *msg) {
            auto *self = static_cast<Subscriber *>(ud);
            std::lock_guard lock(self->m_mutex);
            self->m_messages.append({QByteArray(msg->topic),
                                     QByteArray(static_cast<const char *>(msg->payload), msg->payloadlen), msg->retain});
        });
        mosquitto_connect(m_mosq, "127.0.0.1", port, 30);
        mosquitto_loop_start(m_mosq);
        const int acknowledgements = m_fence.isEmpty() ? 1 : 2;
        if (!QTest::qWaitFor([&] { return subscriptions() >= acknowledgements; }, 5000))
            qWarning("the test subscriber did not subscribe");
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
    }

    int subscriptions()
    {
        std::lock_guard lock(m_mutex);
        return m_subscriptions;
    }
    QList<Received> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    QList<Received> messagesOn(const QByteArray &topic)
    {
        QList<Received> out;
        for (const Received &r : messages())
            if (r.topic == topic)
                out.append(r);
        return out;
    }
    bool waitForCount(const QByteArray &topic, qsizetype n, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return messagesOn(topic).size() >= n; }, timeoutMs);
    }

private:
    mosquitto *m_mosq = nullptr;
    QByteArray m_filter;
    QByteArray m_fence;
    std::mutex m_mutex;
    QList<Received> m_messages;
    int m_subscriptions = 0;
};

// The retained messages under filter, as a subscriber that comes now is given
// them: read once the fence is acknowledged, no waiting for a time.
inline QList<Received> retainedNow(quint16 port, const QByteArray &filter)
{
    Subscriber fresh(port, filter, {}, true, QByteArrayLiteral("qvt-test/fence"));
    QList<Received> out;
    for (const Received &r : fresh.messages())
        if (r.retained)
            out << r;
    return out;
}

} // namespace qvt::test
