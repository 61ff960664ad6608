#pragma once

// A TCP relay between the publisher and the broker that can hold back what the
// publisher sends and then cut every connection: the held messages never reach
// the broker and are never acknowledged, as when a network path dies.

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace qvt::test {

class CutProxy : public QObject
{
public:
    explicit CutProxy(quint16 brokerPort)
        : m_brokerPort(brokerPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                auto *upstream = new QTcpSocket(this);
                client->setParent(this);
                upstream->connectToHost(QHostAddress::LocalHost, m_brokerPort);
                m_pairs.append(std::make_pair(QPointer<QTcpSocket>(client), QPointer<QTcpSocket>(upstream)));
                connect(client, &QTcpSocket::readyRead, this, [this, client, upstream] {
                    if (!m_holding && upstream->state() == QAbstractSocket::ConnectedState)
                        upstream->write(client->readAll());
                });
                connect(upstream, &QTcpSocket::connected, this, [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, this, [client, upstream] { client->write(upstream->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::abort);
                connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::abort);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }

    // Stop passing what the publisher sends; it stays unread.
    void hold() { m_holding = true; }

    // Reset every connection, dropping what was held, and pass traffic again.
    void cut()
    {
        for (const auto &[client, upstream] : m_pairs) {
            if (client)
                client->abort();
            if (upstream)
                upstream->abort();
        }
        m_pairs.clear();
        m_holding = false;
    }

private:
    quint16 m_brokerPort;
    QTcpServer m_server;
    bool m_holding = false;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> m_pairs;
};

} // namespace qvt::test
