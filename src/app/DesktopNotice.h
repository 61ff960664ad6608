#pragma once

#include <QDBusConnection>
#include <QObject>
#include <optional>

namespace qvt {

// A desktop notification through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). Never waits: the call
// is asynchronous with a time limit, and its outcome comes back by finished().
class DesktopNotice : public QObject
{
    Q_OBJECT
public:
    static constexpr int ReplyTimeoutMs = 5000;

    // bus: the one to use (tests); none: the session bus, looked up at the first notice.
    explicit DesktopNotice(std::optional<QDBusConnection> bus = std::nullopt, QObject *parent = nullptr);

    // urgent: an alarm, not a warning (the service's "critical" urgency).
    void send(const QString &summary, const QString &body, bool urgent);

signals:
    // sent: the service took it; otherwise why not (no bus, no service, no answer).
    void finished(bool sent, const QString &details);

private:
    std::optional<QDBusConnection> m_bus;
};

} // namespace qvt
