/*
 * Passes the program's state to systemd over the notify socket and picks the journal priority
 * prefix for event lines. The constructor reads the watchdog interval once. ready() sends READY=1
 * a single time and feeds the watchdog right away. alive() limits WATCHDOG=1 to once per half
 * interval. journalPrefix() decides once whether standard error is the journal's stream, then maps
 * each event name to an error, warning or info prefix.
 */
#include "ServiceNotify.h"

#include <QByteArrayList>

#include <cstring>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>

namespace qvt {

ServiceNotify::ServiceNotify()
{
    // A positive return means the watchdog applies to this process, and us holds its interval in
    // microseconds; otherwise m_watchdogUs stays 0 and alive() returns at once.
    uint64_t us = 0;
    if (sd_watchdog_enabled(0, &us) > 0)
        m_watchdogUs = us;
}

void ServiceNotify::ready(const QString &status)
{
    if (m_ready)
        return;
    m_ready = true;
    sd_notifyf(0, "READY=1\nSTATUS=%s", status.toUtf8().constData());
    // Feeds the watchdog at once so the first interval starts from readiness.
    alive();
}

void ServiceNotify::alive()
{
    if (m_watchdogUs == 0)
        return;
    // nsecsElapsed()/1000 gives microseconds: with a 20 s watchdog (20,000,000 µs), calls within
    // 10 s of the last feed send nothing. An invalid timer means no feed yet, so the first call
    // always sends.
    if (m_sinceFed.isValid() && quint64(m_sinceFed.nsecsElapsed() / 1000) < m_watchdogUs / 2)
        return;
    m_sinceFed.start();
    sd_notify(0, "WATCHDOG=1");
}

void ServiceNotify::status(const QString &text)
{
    sd_notifyf(0, "STATUS=%s", text.toUtf8().constData());
}

void ServiceNotify::stopping()
{
    sd_notify(0, "STOPPING=1");
}

namespace {

bool stderrIsJournal()
{
    // JOURNAL_STREAM is "device:inode" of the stream systemd connected.
    const QByteArrayList parts = qgetenv("JOURNAL_STREAM").split(':');
    struct stat st{};
    if (parts.size() != 2 || ::fstat(2, &st) != 0)
        return false;
    // Standard error redirected to a file or terminal has another device or inode, so the env
    // variable inherited from a parent service does not count.
    return parts[0].toULongLong() == st.st_dev && parts[1].toULongLong() == st.st_ino;
}

} // namespace

QByteArray journalPrefix(const char *event)
{
    // Computed once, on the first event.
    static const bool journal = stderrIsJournal();
    if (!journal)
        return {};
    // Operators act on errors, watch warnings; the rest is the run's story.
    static const char *const errors[] = {"not-found", "connect-failed", "other-instrument", "log-trouble", "log-failed",
                                         "log-lost", "csv-trouble", "disk-full", "folder-in-use", "folder-refused",
                                         "discovery-not-removed"};
    static const char *const warnings[] = {"lost", "broker-loss", "log-dropped", "log-saved-aside", "log-remade",
                                           "settings-not-read", "file-kept", "dump-stopped", "lock-taken-over"};
    for (const char *e : errors)
        if (std::strcmp(e, event) == 0)
            return SD_ERR;
    for (const char *w : warnings)
        if (std::strcmp(w, event) == 0)
            return SD_WARNING;
    // Names in neither list, including unknown ones, are informational.
    return SD_INFO;
}

} // namespace qvt
