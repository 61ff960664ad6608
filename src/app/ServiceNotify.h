#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

namespace qvt {

// What the headless program tells systemd when it runs as a Type=notify
// service: READY=1 once measuring has given its first reading, WATCHDOG=1 as
// the measuring cycle goes round, so a program that hangs is restarted.
// Outside a service (no NOTIFY_SOCKET) every call does nothing.
class ServiceNotify
{
public:
    ServiceNotify();

    // READY=1 with a status line; only the first call says ready.
    void ready(const QString &status);
    // WATCHDOG=1, at most every half watchdog interval.
    void alive();
    void status(const QString &text);
    void stopping();

    bool watchdogEnabled() const { return m_watchdogUs > 0; }

private:
    bool m_ready = false;
    quint64 m_watchdogUs = 0;
    QElapsedTimer m_sinceFed;
};

// "<3>" and the like before an event line when standard error goes to the
// journal (JOURNAL_STREAM names it), so journalctl -p filters by priority;
// empty on a terminal or in a file.
struct EventKind;
QByteArray journalPrefix(const EventKind &event);

} // namespace qvt
