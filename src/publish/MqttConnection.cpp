/*
 * Runs one libmosquitto client per connection on a detached thread and hands its events to the
 * owner's thread as queued calls. open() creates the Shared state, starts run() with its own
 * reference to it, and returns the owner's handle. run() configures the client, stores the handle
 * under handleMutex, then loops until stop, a library error or the connect deadline. publish() and
 * subscribe() reach the handle under that mutex from the owner's thread. close() clears the
 * context and sets stop; waitEnded() then waits for the flag run() sets after destroying the
 * handle.
 */
#include "MqttConnection.h"

#include "MqttOptions.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>

#include <QMetaObject>
#include <QObject>

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qvt {

namespace {

// libmosquitto's global initialisation runs once per process, on the first open().
std::once_flag libraryInit;

// Error codes built on errno use the errno saved right after the failing call, because later calls
// may overwrite it. A few codes get short wording of their own, and the last error-level log line
// is appended, e.g. "connection lost (log text)".
QString describe(int rc, int savedErrno, const QString &lastLogError)
{
    QString text;
    if (rc == MOSQ_ERR_ERRNO)
        text = QString::fromLocal8Bit(std::strerror(savedErrno));
    else if (rc == MOSQ_ERR_EAI)
        text = QStringLiteral("host name not found");
    else if (rc == MOSQ_ERR_CONN_LOST)
        text = QStringLiteral("connection lost");
    else if (rc == MOSQ_ERR_TLS)
        text = QStringLiteral("TLS failure");
    else
        text = QString::fromUtf8(mosquitto_strerror(rc));
    if (!lastLogError.isEmpty())
        text += QStringLiteral(" (") + lastLogError + u')';
    return text;
}

} // namespace

// Both the owner's handle and the network thread hold this by shared_ptr, so it lives until the
// later of the two lets go.
struct MqttConnection::Shared
{
    // Reports: posted to the context while it is set; close() clears it.
    std::mutex postMutex;
    // Null after close(). It is read and cleared under postMutex, so no report is queued once
    // close() has cleared it.
    QObject *context = nullptr;
    Handlers handlers;   // used on the owner's thread only
    bool closed = false; // owner's thread only

    // The libmosquitto handle, alive from the thread's start to its end.
    std::mutex handleMutex;
    mosquitto *handle = nullptr;

    // Set by close(). The loop polls it between mosquitto_loop calls, and publish() and
    // subscribe() refuse once it is set.
    std::atomic<bool> stop{false};
    // Set once the network thread has said goodbye and let the handle go.
    std::mutex endMutex;
    std::condition_variable endChanged;
    bool ended = false;

    // Network thread only.
    bool connected = false;
    // True once a failure has been posted, so the end of run() posts at most one failed or lost
    // report.
    bool reported = false;
    QString lastLogError;

    // The queued lambda holds self, so Shared outlives the connection object until it has run. It
    // checks closed again there, because close() may come after the post but before the call runs.
    template<typename F>
    void post(std::shared_ptr<Shared> self, F &&report)
    {
        std::lock_guard lock(postMutex);
        if (!context)
            return;
        QMetaObject::invokeMethod(context, [self, report = std::forward<F>(report)]() {
            if (!self->closed)
                report(self->handlers);
        }, Qt::QueuedConnection);
    }
};

namespace {

// The thread keeps its own reference: it outlives a close() and frees the handle itself.
void run(std::shared_ptr<MqttConnection::Shared> s, MqttConnection::Settings cfg)
{
    using Failure = MqttConnection::Failure;
    using Handlers = MqttConnection::Handlers;
    using Clock = std::chrono::steady_clock;

    // The callbacks reach the shared state through this reference, which lives
    // as long as the loop that calls them.
    std::shared_ptr<MqttConnection::Shared> self = s;
    // Clean session. The user data is the address of the local shared_ptr, which stays valid until
    // run() returns, after the handle is destroyed; the callbacks cast it back to Self*.
    mosquitto *m = mosquitto_new(cfg.clientId.constData(), true, &self);
    if (!m) {
        // Nothing was stored in handle, so publish() and subscribe() keep returning
        // MOSQ_ERR_NO_CONN.
        s->post(s, [](Handlers &h) { h.failed(Failure::Unreachable, QStringLiteral("cannot make an MQTT client (out of memory)")); });
        return;
    }
    mosquitto_threaded_set(m, true);
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Caps the QoS 1 messages that are sent but not yet acknowledged by PUBACK.
    mosquitto_max_inflight_messages_set(m, static_cast<unsigned>(cfg.maxInflight));
    // Small packets with their acknowledgements: without this, Nagle's delay caps a backlog's drain.
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    if (!cfg.user.isEmpty())
        mosquitto_username_pw_set(m, cfg.user.constData(), cfg.password.isEmpty() ? nullptr : cfg.password.constData());
    // Three cases: an explicit CA file; a client certificate without a CA file; or neither, which
    // uses the OS certificate store.
    if (cfg.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        const char *cert = cfg.certFile.isEmpty() ? nullptr : cfg.certFile.constData();
        const char *key = cfg.keyFile.isEmpty() ? nullptr : cfg.keyFile.constData();
        if (!cfg.caFile.isEmpty())
            rc = mosquitto_tls_set(m, cfg.caFile.constData(), nullptr, cert, key, nullptr);
        else if (cert)
            // The library wants a CA file or folder with a client certificate: the system's folder.
            rc = mosquitto_tls_set(m, nullptr, "/etc/ssl/certs", cert, key, nullptr);
        else
            rc = mosquitto_int_option(m, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        // Turns off both peer verification and the host name check.
        if (rc == MOSQ_ERR_SUCCESS && cfg.insecure) {
            rc = mosquitto_tls_opts_set(m, 0 /* no peer verification */, nullptr, nullptr);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_tls_insecure_set(m, true);
        }
        // The handle is destroyed before it was ever stored, and the failure is reported as
        // Unreachable.
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString reason = QStringLiteral("TLS set-up failed: ") + QString::fromUtf8(mosquitto_strerror(rc));
            s->post(s, [reason](Handlers &h) { h.failed(Failure::Unreachable, reason); });
            mosquitto_destroy(m);
            return;
        }
    }
    // QoS 1 and retained. The broker publishes it if the connection ends without a DISCONNECT.
    if (!cfg.willTopic.isEmpty())
        mosquitto_will_set(m, cfg.willTopic.constData(), static_cast<int>(cfg.willPayload.size()), cfg.willPayload.constData(), 1, true);

    using Self = std::shared_ptr<MqttConnection::Shared>;
    // Only error-level lines are kept, for describe() at the end of run().
    mosquitto_log_callback_set(m, [](mosquitto *, void *ud, int level, const char *text) {
        if (level & MOSQ_LOG_ERR)
            (*static_cast<Self *>(ud))->lastLogError = QString::fromUtf8(text);
    });
    mosquitto_connect_callback_set(m, [](mosquitto *, void *ud, int rc) {
        const Self &s = *static_cast<Self *>(ud);
        // In MQTT 3.1.1, CONNACK codes 4 and 5 are bad credentials and not authorised, so they
        // become AuthFailed. Setting reported keeps the loop's end from posting a second failure.
        if (rc == 0) {
            s->connected = true;
            s->post(s, [](Handlers &h) { h.connected(); });
            return;
        }
        s->reported = true;
        const Failure failure = (rc == 4 || rc == 5) ? Failure::AuthFailed : Failure::Refused;
        const QString reason = QString::fromUtf8(mosquitto_connack_string(rc));
        s->post(s, [failure, reason](Handlers &h) { h.failed(failure, reason); });
    });
    // Called on the PUBACK; mid is the value that publish() stored in *mid.
    mosquitto_publish_callback_set(m, [](mosquitto *, void *ud, int mid) {
        const Self &s = *static_cast<Self *>(ud);
        s->post(s, [mid](Handlers &h) { h.acknowledged(mid); });
    });

    mosquitto_message_callback_set(m, [](mosquitto *, void *ud, const mosquitto_message *msg) {
        const Self &s = *static_cast<Self *>(ud);
        // Whatever arrives is bounded by the broker's own limits; a test or a
        // lab's automation sends a few hundred bytes.
        QByteArray topic(msg->topic);
        QByteArray payload(static_cast<const char *>(msg->payload), msg->payloadlen);
        s->post(s, [topic, payload](Handlers &h) {
            if (h.message)
                h.message(topic, payload);
        });
    });

    {
        // The handle is stored only after it is fully configured, so publish() never sees a
        // half-set client.
        std::lock_guard lock(s->handleMutex);
        s->handle = m;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(cfg.connectTimeoutMs);
    // If close() already came, no connection is attempted, and the loop ends on its first check of
    // stop.
    int rc = s->stop ? MOSQ_ERR_SUCCESS
                     : mosquitto_connect_async(m, cfg.host.constData(), cfg.port, cfg.keepAliveSeconds);
    int savedErrno = errno;
    // Each pass runs the network for up to 100 ms, so stop is noticed within about that time.
    while (rc == MOSQ_ERR_SUCCESS) {
        if (s->stop) {
            // Only a live connection gets a DISCONNECT. The thread then loops in 50 ms steps for
            // up to 1 s, or until the library reports an error.
            if (s->connected) {
                // A clean end: the broker drops the will. Give the DISCONNECT a moment to go out.
                mosquitto_disconnect(m);
                const auto flushEnd = Clock::now() + std::chrono::seconds(1);
                while (Clock::now() < flushEnd && mosquitto_loop(m, 50, 1) == MOSQ_ERR_SUCCESS) {
                }
            }
            break;
        }
        rc = mosquitto_loop(m, 100, 1);
        savedErrno = errno;
        // Applies only while no CONNACK has come. With connectTimeoutMs 10000 the reason reads "no
        // answer within 10 s".
        if (rc == MOSQ_ERR_SUCCESS && !s->connected && !s->reported && Clock::now() > deadline) {
            const QString reason = QStringLiteral("no answer within %1 s").arg(cfg.connectTimeoutMs / 1000.0);
            s->reported = true;
            s->post(s, [reason](Handlers &h) { h.failed(Failure::Unreachable, reason); });
            break;
        }
    }
    // An error that close() did not cause and that nothing reported yet becomes lost when the
    // client had connected, and Unreachable otherwise.
    if (rc != MOSQ_ERR_SUCCESS && !s->reported && !s->stop) {
        const QString reason = describe(rc, savedErrno, s->lastLogError);
        s->reported = true;
        if (s->connected)
            s->post(s, [reason](Handlers &h) { h.lost(reason); });
        else
            s->post(s, [reason](Handlers &h) { h.failed(Failure::Unreachable, reason); });
    }

    {
        // The handle is cleared under the mutex before it is destroyed, so a concurrent publish()
        // either finishes first or sees null.
        std::lock_guard lock(s->handleMutex);
        s->handle = nullptr;
    }
    mosquitto_destroy(m);
    {
        // Set last, after the handle is destroyed, which is what waitEnded() promises.
        std::lock_guard lock(s->endMutex);
        s->ended = true;
    }
    s->endChanged.notify_all();
}

} // namespace

// File names use QFile::encodeName for the local file system, and the host name is cut to 32
// bytes. E.g. name "qvt", host lab1, pid 4711, count 3 gives "qvt-lab1-4711-3". The will and
// maxInflight keep the Settings defaults.
MqttConnection::Settings MqttConnection::settingsFor(const MqttOptions &options, const QByteArray &name, quint64 count)
{
    Settings s;
    s.host = options.host.toUtf8();
    s.port = options.port;
    s.tls = options.tls;
    s.caFile = QFile::encodeName(options.caFile);
    s.insecure = options.insecure;
    s.certFile = QFile::encodeName(options.certFile);
    s.keyFile = QFile::encodeName(options.keyFile);
    s.user = options.user.toUtf8();
    s.password = options.password;
    s.clientId = name + '-' + QSysInfo::machineHostName().toUtf8().left(32) + '-'
                 + QByteArray::number(QCoreApplication::applicationPid()) + '-' + QByteArray::number(count);
    s.keepAliveSeconds = options.keepAliveSeconds;
    // E.g. 10 s becomes 10000 ms.
    s.connectTimeoutMs = options.connectTimeoutSeconds * 1000;
    return s;
}

std::shared_ptr<MqttConnection> MqttConnection::open(const Settings &settings, QObject *context, Handlers handlers)
{
    std::call_once(libraryInit, [] { mosquitto_lib_init(); });
    auto shared = std::make_shared<Shared>();
    shared->context = context;
    shared->handlers = std::move(handlers);
    // The thread gets its own copies of shared and settings and runs detached. open() returns at
    // once, and reports arrive later through context.
    std::thread(run, shared, settings).detach();
    // The constructor is private, so make_shared cannot call it.
    return std::shared_ptr<MqttConnection>(new MqttConnection(shared));
}

MqttConnection::MqttConnection(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

MqttConnection::~MqttConnection()
{
    // Only stops reports and signals the thread; the thread finishes its DISCONNECT and frees the
    // handle on its own.
    close();
}

int MqttConnection::publish(const QByteArray &topic, const QByteArray &payload, bool retain, int *mid)
{
    // The mutex is held across the library call, so run() cannot destroy the handle during it. The
    // call returns MOSQ_ERR_NO_CONN before the handle is stored, after stop, and after the thread
    // has cleared it.
    std::lock_guard lock(m_shared->handleMutex);
    if (!m_shared->handle || m_shared->stop)
        return MOSQ_ERR_NO_CONN;
    return mosquitto_publish(m_shared->handle, mid, topic.constData(), static_cast<int>(payload.size()),
                             payload.constData(), 1, retain);
}

int MqttConnection::subscribe(const QByteArray &filter)
{
    std::lock_guard lock(m_shared->handleMutex);
    if (!m_shared->handle || m_shared->stop)
        return MOSQ_ERR_NO_CONN;
    return mosquitto_subscribe(m_shared->handle, nullptr, filter.constData(), 1);
}

// Owner's thread only; a second call does nothing. The context is cleared first, so nothing new is
// queued, reports already queued are dropped by the closed check, and stop comes last.
void MqttConnection::close()
{
    if (m_shared->closed)
        return;
    m_shared->closed = true;
    {
        std::lock_guard lock(m_shared->postMutex);
        m_shared->context = nullptr;
    }
    m_shared->stop = true;
}

bool MqttConnection::waitEnded(int timeoutMs)
{
    std::unique_lock lock(m_shared->endMutex);
    // True at once if the thread has already ended, false when timeoutMs passes first.
    return m_shared->endChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_shared->ended; });
}

} // namespace qvt
