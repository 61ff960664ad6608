#pragma once

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>

#ifndef QT_NO_SSL
#include <QSslServer>
#endif

class QTcpSocket;

namespace qvt::web {

// Bounds on the connections Qt's HTTP server would otherwise keep for ever:
// a client that opens and says nothing, sends its headers a byte a minute,
// sends a header of a megabyte, or never reads its answer.
struct ConnectionLimits
{
    int maxOpen = 256;                    // HTTP connections at once; a new one closes the stalest
    int idleMs = 30000;                   // no whole request and no answer moving for this long: closed
    qint64 maxRequestBytes = 64 * 1024;   // headers and body of one request
};

// Watches every HTTP connection from accept until it is closed or becomes a
// WebSocket (then the live sockets' own bounds hold).
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionGuard(ConnectionLimits limits, QObject *parent = nullptr);

    void watch(QTcpSocket *socket);
    // A whole request came in on it: its budget starts again.
    void requestTaken(QTcpSocket *socket);
    // The client asked to close after this answer ("Connection: close").
    void closeWhenAnswered(QTcpSocket *socket);
    // It is a WebSocket now.
    void release(QTcpSocket *socket);

    int open() const { return int(m_sockets.size()); }
    quint64 closedByGuard() const { return m_closed; }
    // Milliseconds; tests set their own.
    std::function<qint64()> clock;

private:
    struct Entry
    {
        qint64 since = 0;     // accepted, or its last whole request
        qint64 lastWrite = 0; // an answer still moving keeps it
        qint64 bytes = 0;
    };
    void sweep();
    void closeLater(QTcpSocket *socket);

    ConnectionLimits m_limits;
    QHash<QTcpSocket *, Entry> m_sockets;
    QTimer m_sweep;
    quint64 m_closed = 0;
};

// A plain listener whose every socket the guard watches from its first byte.
class GuardedTcpServer : public QTcpServer
{
public:
    GuardedTcpServer(ConnectionGuard *guard, QObject *parent) : QTcpServer(parent), m_guard(guard) {}

protected:
    void incomingConnection(qintptr handle) override;

private:
    ConnectionGuard *m_guard;
};

#ifndef QT_NO_SSL
// The same for TLS: watched from the start of the handshake, so one that never
// finishes is closed too.
class GuardedSslServer : public QSslServer
{
public:
    GuardedSslServer(ConnectionGuard *guard, QObject *parent);
};
#endif

} // namespace qvt::web
