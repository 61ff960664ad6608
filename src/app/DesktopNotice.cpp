/*
 * Shows a desktop notification by calling Notify on the freedesktop notification service over
 * D-Bus. The bus is looked up on the first send, unless one was given, and is kept in m_bus for
 * later sends. Every send reports exactly one finished() signal. It is sent at once when there is
 * no bus or the bus is not connected; otherwise it is sent when the asynchronous reply arrives, or
 * fails after ReplyTimeoutMs.
 */
#include "DesktopNotice.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QVariantMap>

namespace qvt {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

DesktopNotice::DesktopNotice(std::optional<QDBusConnection> bus, QObject *parent) : QObject(parent), m_bus(std::move(bus)) {}

void DesktopNotice::send(const QString &summary, const QString &body, bool urgent)
{
    if (!m_bus) {
        // Without an address the bus library would try to start a bus of its
        // own (autolaunch), which may wait; the usual socket of a login is used instead.
        const QString socket = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus");
        // An explicit bus address wins; next comes the login socket under XDG_RUNTIME_DIR. If
        // neither exists, m_bus stays empty, so the next send looks again.
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            m_bus = QDBusConnection::sessionBus();
        else if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && QFileInfo(socket).exists())
            m_bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket, QStringLiteral("qvt-desktop-notices"));
        else {
            emit finished(false, QStringLiteral("desktop: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)"));
            return;
        }
    }
    if (!m_bus->isConnected()) {
        const QString why = m_bus->lastError().message();
        // The connection's error text, when there is any, is appended in parentheses.
        emit finished(false, QStringLiteral("desktop: no session bus%1").arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + u')'));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    QVariantMap hints;
    // The service expects urgency as a byte: 2 is critical and 1 is normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(urgent ? 2 : 1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("qvt10"));
    // app name, replaces id, icon, summary, body, actions, hints, expiry (-1: the service's default)
    call << QStringLiteral("QVT10") << uint(0) << QStringLiteral("dialog-warning") << summary << body << QStringList() << hints
         << int(-1);
    // The watcher is parented to this object, so it goes away with the notice even if the reply is
    // still pending.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, ReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // Deferred deletion frees the watcher only after this slot has returned.
        w->deleteLater();
        // A successful reply carries the id the service gave the notification.
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            emit finished(false, QStringLiteral("desktop: %1 (%2)").arg(reply.error().message(), reply.error().name()));
        else
            emit finished(true, QStringLiteral("desktop: notification %1").arg(reply.value()));
    });
}

} // namespace qvt
