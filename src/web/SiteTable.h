#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

namespace qvt::web {

// Every instrument that publishes to the broker, as the site page shows it:
// made from the messages of the subscriptions, never from a request.
// Bounded: at most `capacity` instruments, payloads of at most MaxPayload
// bytes; a message it cannot read is counted and left out.
class SiteTable
{
public:
    static constexpr qsizetype MaxPayload = 64 * 1024;

    explicit SiteTable(QString topicPrefix = QStringLiteral("qvt"), QString discoveryPrefix = QStringLiteral("homeassistant"),
                       int capacity = 1000);

    // One message of the subscriptions; false when it was left out.
    bool take(const QByteArray &topic, const QByteArray &payload);

    // Whether the subscription runs: without it every value shown is old.
    void setBrokerConnected(bool connected);

    // The table, trouble first: {"instruments":[...],"broker":bool,"ignored":N,"full":bool}.
    QByteArray json() const;
    // Grows with every change the page would show.
    quint64 version() const { return m_version; }
    int size() const { return int(m_rows.size()); }
    quint64 ignored() const { return m_ignored; }

private:
    struct Row
    {
        QString status;        // online, lost, no-reply, offline; empty: never said
        QJsonObject reading;   // the last reading message
        QJsonObject alarm;     // the last alarm message
        QString name, model, url;
    };
    Row *row(int serial);
    bool ignore();

    QByteArray m_prefix, m_discovery;
    int m_capacity;
    QMap<int, Row> m_rows;
    quint64 m_ignored = 0;
    quint64 m_version = 0;
    bool m_full = false;
    bool m_broker = false;
};

} // namespace qvt::web
