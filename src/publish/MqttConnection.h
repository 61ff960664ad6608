#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QObject;

namespace qvt {

struct MqttOptions;

// One attempt at one broker connection: libmosquitto's network loop on a
// thread of its own, from connect to the end of that connection. It never
// reconnects; the owner makes a new one. Everything it reports arrives on the
// owner's thread (the context object's), and nothing after close().
class MqttConnection
{
public:
    struct Settings
    {
        QByteArray host;
        int port = 0;
        bool tls = false;
        QByteArray caFile;      // empty with tls: the system's store
        bool insecure = false;
        QByteArray certFile;    // TLS client certificate and its key, both or neither
        QByteArray keyFile;
        QByteArray user;
        QByteArray password;
        QByteArray clientId;
        QByteArray willTopic;   // empty: no will
        QByteArray willPayload;
        int keepAliveSeconds = 30;
        int connectTimeoutMs = 10000;
        int maxInflight = 20;
    };

    enum class Failure { Unreachable, AuthFailed, Refused };

    struct Handlers
    {
        std::function<void()> connected;
        std::function<void(Failure, const QString &reason)> failed; // never connected
        std::function<void(const QString &reason)> lost;            // was connected
        std::function<void(int mid)> acknowledged;
        std::function<void(const QByteArray &topic, const QByteArray &payload)> message; // a subscription's
    };

    // The broker, TLS and login of the options, and a client id new for each
    // connection (NAME-host-pid-count): the broker never mistakes a new
    // connection for a takeover of the one being closed.
    static Settings settingsFor(const MqttOptions &options, const QByteArray &name, quint64 count);

    static std::shared_ptr<MqttConnection> open(const Settings &settings, QObject *context, Handlers handlers);

    ~MqttConnection();
    MqttConnection(const MqttConnection &) = delete;
    MqttConnection &operator=(const MqttConnection &) = delete;

    // QoS 1. Returns a libmosquitto result code; on success *mid names the
    // message in a later acknowledged(mid). Never blocks on the network.
    int publish(const QByteArray &topic, const QByteArray &payload, bool retain, int *mid);

    // QoS 1. For this connection only: the owner subscribes again on the next.
    int subscribe(const QByteArray &filter);

    // Ends the connection with a clean DISCONNECT (no will) in the background
    // and drops every report still to come. The caller never waits.
    void close();
    // After close(): waits at most timeoutMs for the network thread to end,
    // its DISCONNECT sent, so a program about to exit does not leave the
    // broker to fire the will. True when it ended.
    bool waitEnded(int timeoutMs);

    struct Shared;

private:
    explicit MqttConnection(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

} // namespace qvt
