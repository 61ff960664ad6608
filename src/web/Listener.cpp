#include "Listener.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#ifndef QT_NO_SSL
#include <QSslSocket>
#endif

namespace qvt::web {

ConnectionGuard::ConnectionGuard(ConnectionLimits limits, QObject *parent)
    : QObject(parent), m_limits(limits)
{
    // Monotonic: a wall clock set back or forward must not close or keep every connection.
    QElapsedTimer started;
    started.start();
    clock = [started] { return started.elapsed(); };
    m_sweep.setInterval(std::max(250, m_limits.idleMs / 4));
    connect(&m_sweep, &QTimer::timeout, this, &ConnectionGuard::sweep);
}

void ConnectionGuard::watch(QTcpSocket *socket)
{
    if (m_sockets.size() >= m_limits.maxOpen) {
        // The stalest gives way: a flood of silent connections must not lock
        // out the next real browser.
        QTcpSocket *stalest = nullptr;
        qint64 oldest = 0;
        for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it)
            if (!stalest || std::max(it->since, it->lastWrite) < oldest) {
                stalest = it.key();
                oldest = std::max(it->since, it->lastWrite);
            }
        if (stalest)
            closeLater(stalest);
    }
    m_sockets.insert(socket, Entry{clock(), 0, 0});
    // However fast a client sends, no more than a request's budget is taken in at a time.
    socket->setReadBufferSize(m_limits.maxRequestBytes);
    // Connected before the HTTP server's own slot, so the bytes are seen before it takes them.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        auto it = m_sockets.find(socket);
        if (it == m_sockets.end())
            return;
        // Bytes dribbled in do not count as life: the request must end in time.
        it->bytes += socket->bytesAvailable();
        if (it->bytes > m_limits.maxRequestBytes)
            closeLater(socket);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        auto it = m_sockets.find(socket);
        if (it != m_sockets.end())
            it->lastWrite = clock();
    });
    connect(socket, &QObject::destroyed, this, [this, socket] { m_sockets.remove(socket); });
    if (!m_sweep.isActive())
        m_sweep.start();
}

void ConnectionGuard::requestTaken(QTcpSocket *socket)
{
    auto it = m_sockets.find(socket);
    if (it != m_sockets.end()) {
        it->bytes = 0;
        it->since = clock();
    }
}

void ConnectionGuard::release(QTcpSocket *socket)
{
    if (m_sockets.remove(socket)) {
        disconnect(socket, nullptr, this, nullptr);
        socket->setReadBufferSize(0);
    }
}

void ConnectionGuard::closeWhenAnswered(QTcpSocket *socket)
{
    // Queued: the HTTP server still holds the request when this is called.
    QMetaObject::invokeMethod(socket, [socket] { socket->disconnectFromHost(); }, Qt::QueuedConnection);
}

void ConnectionGuard::sweep()
{
    const qint64 now = clock();
    QList<QTcpSocket *> stale;
    for (auto it = m_sockets.cbegin(); it != m_sockets.cend(); ++it)
        if (now - it->since > m_limits.idleMs && now - it->lastWrite > m_limits.idleMs)
            stale.append(it.key());
    for (QTcpSocket *s : stale)
        closeLater(s);
    if (m_sockets.isEmpty())
        m_sweep.stop();
}

void ConnectionGuard::closeLater(QTcpSocket *socket)
{
    if (!m_sockets.remove(socket))
        return;
    disconnect(socket, nullptr, this, nullptr);
    ++m_closed;
    // Never inside the socket's own signal: the HTTP server's slot for the
    // same signal may still run and must find its request alive.
    QMetaObject::invokeMethod(socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
}

void GuardedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    m_guard->watch(socket);
    addPendingConnection(socket);
}

#ifndef QT_NO_SSL
GuardedSslServer::GuardedSslServer(ConnectionGuard *guard, QObject *parent) : QSslServer(parent)
{
    connect(this, &QSslServer::startedEncryptionHandshake, guard, [guard](QSslSocket *s) { guard->watch(s); });
}
#endif

} // namespace qvt::web
