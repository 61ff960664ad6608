// The data folder: its lock, the record of events, earlier files kept under
// dated names, and what becomes of lines the logs could not take.
#include "SessionRooms.h"

#include "CompanionCsv.h"
#include "EventLog.h"
#include "FileWriter.h"
#include "FolderLock.h"
#include "KeepFile.h"
#include "MeasurementLog.h"

#include <QFileInfo>

namespace qvt {

using namespace session;

// Runs on the writer thread and blocks until it is done, which is why the lambda can fill left by
// reference. It gives at most one entry, for the companion CSV only, and none when there is no
// CSV.
QList<UnwrittenLines> Session::saveCsvAside(const QDateTime &now)
{
    QList<UnwrittenLines> left;
    if (!m_csv)
        return left;
    m_writer->runAndWait([csv = m_csv, &left, now] {
        // With no rows waiting, or a last flush that writes them all, nothing is reported.
        if (csv->pending() == 0 || csv->log().flush().ok())
            return;
        UnwrittenLines u;
        u.file = csv->path();
        u.count = csv->pending();
        // The aside file is the CSV's own path plus now's time as ".yyyyMMdd-HHmmss", then
        // ".unwritten.csv".
        const QString aside = csv->path() + now.toString(QStringLiteral(".yyyyMMdd-HHmmss")) + QStringLiteral(".unwritten.csv");
        const LogStatus st = csv->log().saveKeptTo(aside);
        // If the save fails, savedTo stays empty, which marks the rows as lost. The cause is
        // copied from the save's status either way.
        if (st.ok())
            u.savedTo = aside;
        u.cause = st.cause;
        left << u;
    });
    return left;
}

// Zero when no log was made. The count is read on the writer thread, where the log lives.
std::size_t Session::unwrittenLogLines()
{
    std::size_t n = 0;
    if (m_log)
        m_writer->runAndWait([log = m_log, &n] { n = log->kept(); });
    return n;
}

std::size_t Session::unwrittenCsvRows() const
{
    std::size_t n = 0;
    if (m_csv)
        m_writer->runAndWait([csv = m_csv, &n] { n = csv->pending(); });
    return n;
}

// The result is the first failure. The measurement log's status wins unless it is ok; then the
// CSV's flush status is used. The CSV is flushed only while it has rows pending.
LogStatus Session::retryLog()
{
    LogStatus st;
    m_writer->runAndWait([log = m_log, csv = m_csv, &st] {
        if (log)
            st = log->flush();
        if (csv && csv->pending() > 0) {
            const LogStatus c = csv->log().flush();
            if (st.ok())
                st = c;
        }
    });
    return st;
}

// The log's kept lines go to absolutePath only when it has any. The CSV's rows go to the path
// CompanionCsvFile::pathBeside gives for it. As in retryLog, the log's failure takes precedence.
LogStatus Session::saveUnwrittenLog(const QString &absolutePath)
{
    LogStatus st;
    m_writer->runAndWait([log = m_log, csv = m_csv, &st, absolutePath] {
        if (log && log->hasUnwritten())
            st = log->saveKeptTo(absolutePath);
        if (csv && csv->pending() > 0) {
            const LogStatus c = csv->log().saveKeptTo(CompanionCsvFile::pathBeside(absolutePath));
            if (st.ok())
                st = c;
        }
    });
    return st;
}

// Each log with something discarded gets its own LogLost event. The return is the sum, e.g. 4
// lines and 2 rows give 6.
std::size_t Session::discardUnwrittenLog()
{
    std::size_t n = 0;
    std::size_t rows = 0;
    m_writer->runAndWait([log = m_log, csv = m_csv, &n, &rows] {
        n = log ? log->discardKept() : 0;
        rows = csv ? csv->log().discardKept() : 0;
    });
    if (n > 0)
        recordEvent(Event::LogLost, QStringLiteral("%1 line(s) of %2 discarded by the operator").arg(n).arg(native(m_logPath)));
    if (rows > 0)
        recordEvent(Event::LogLost, QStringLiteral("%1 line(s) of %2 discarded by the operator").arg(rows).arg(native(m_csv->path())));
    return n + rows;
}

// An empty dataDir means the current working directory. The result is always absolute.
QString Session::dataFolder() const
{
    return QDir(m_options.dataDir.isEmpty() ? QDir::currentPath() : m_options.dataDir).absolutePath();
}

bool Session::setDataFolder(const QString &folder)
{
    // Only while not connected. A folder that resolves to the current absolute path changes
    // nothing and keeps the lock.
    if (m_state != SessionState::NotConnected)
        return false;
    if (QDir(folder).absolutePath() == dataFolder())
        return true;
    m_options.dataDir = QDir(folder).absolutePath();
    // The old folder is free for another program; this run's events go on
    // in the new folder's record once it is ours.
    m_lock.reset();
    // With m_events null, recordEvent queues events in m_early until takeFolder makes the new
    // folder's event log.
    m_events.reset();
    return true;
}

// Reuses the lock object when it already names this folder. On refusal, message holds the reason
// and queued events stay in m_early.
bool Session::takeFolder(QString *message)
{
    const QString folder = dataFolder();
    if (!m_lock || m_lock->folder() != folder)
        m_lock = std::make_unique<FolderLock>(folder, m_options.takeOverLock);
    if (!m_lock->acquire(message))
        return false;
    // If the event log is not made yet, this event joins m_early and is written with the rest
    // below.
    if (!m_lock->takenOver().isEmpty())
        recordEvent(Event::LockTakenOver, QStringLiteral("%1: %2")
                                              .arg(native(QDir(folder).absoluteFilePath(QString::fromLatin1(FolderLock::FileName))),
                                                   m_lock->takenOver()));
    // A new event log starts out not failing, so its first success stays quiet and its first
    // failure is told.
    if (!m_events || m_events->path() != QDir(folder).absoluteFilePath(QString::fromLatin1(EventLog::FileName))) {
        m_events = std::make_unique<EventLog>(QDir(folder).absoluteFilePath(QString::fromLatin1(EventLog::FileName)));
        m_eventsFailing = false;
    }
    // m_early is emptied before the loop; the events are written in the order they were recorded.
    const QList<RecordedEvent> early = std::exchange(m_early, {});
    for (const RecordedEvent &e : early)
        writeEvent(e);
    return true;
}

void Session::writeEvent(const RecordedEvent &e)
{
    const QString error = m_events->append(e);
    // Only a change of outcome is told. Success while not failing returns, and so does failure
    // while already failing.
    if (error.isEmpty() == !m_eventsFailing)
        return;
    m_eventsFailing = !error.isEmpty();
    // Said to the views only: the record itself cannot take it.
    const QString details = m_eventsFailing
        ? QStringLiteral("%1: %2; %3 event(s) kept in memory").arg(native(m_events->path()), error).arg(m_events->kept())
        : native(m_events->path());
    const EventKind &kind = m_eventsFailing ? Event::EventsTrouble : Event::EventsOk;
    traceEventName(kind.name);
    emit eventRecorded(QDateTime::currentDateTime(), kind.nameText(), details);
}

void Session::noteLogStatus(const LogStatus &st, const QString &path, LogFault *last, std::size_t *dropped)
{
    if (st.remade)
        recordEvent(Event::LogRemade, st.replaced.isEmpty() ? native(path)
                                                            : QStringLiteral("%1; the lines go on in %2").arg(st.replaced, native(path)));
    // *last remembers the previous fault, so each change (to DiskFull, another fault or back to
    // None) gives one event, not one per line.
    if (st.fault != *last) {
        if (st.fault == LogFault::DiskFull)
            recordEvent(Event::DiskFull, QStringLiteral("%1: %2 line(s) kept in memory").arg(native(path)).arg(st.kept));
        else if (st.fault != LogFault::None)
            recordEvent(Event::LogFailed, QStringLiteral("%1: %2; %3 line(s) kept in memory").arg(native(path), st.cause).arg(st.kept));
        else
            recordEvent(Event::LogOk, native(path));
        *last = st.fault;
    }
    // dropped is a running total: going from 5 to 8 records "3 line(s) lost".
    if (st.dropped > *dropped)
        recordEvent(Event::LogLost, QStringLiteral("%1 line(s) of %2 lost: the memory for unwritten lines was full")
                                                    .arg(st.dropped - *dropped).arg(native(path)));
    *dropped = st.dropped;
}

bool Session::keep(const QString &path, const QByteArray &nothing, QString *error)
{
    // error is set only on failure, and the caller reports it. A FileKept event follows only when
    // an earlier file was actually kept under another name.
    const KeepResult k = keepFile(path, QDateTime::currentDateTime(), nothing);
    if (!k.ok) {
        *error = k.error; // told by the connect or dump it stops
        return false;
    }
    if (!k.keptAs.isEmpty())
        recordEvent(Event::FileKept, QStringLiteral("%1 -> %2").arg(native(path), native(k.keptAs)));
    return true;
}

void Session::recordEvent(const EventKind &kind, const QString &details)
{
    traceEventName(kind.name);
    const QString name = kind.nameText();
    RecordedEvent e;
    e.time = QDateTime::currentDateTime();
    e.name = name;
    e.serial = m_serialKnown ? QString::number(m_version.SerialNumber) : QString();
    e.details = details;
    emit eventRecorded(e.time, name, details);
    // The views are told at once. The row goes to events.csv only when this program holds the
    // folder's lock; otherwise up to 1000 events wait in m_early.
    if (m_events && m_lock && m_lock->held())
        writeEvent(e);
    else if (m_early.size() < 1000) // a run refused its folder keeps only its first events
        m_early << e;
}

void Session::onCsvStatus(const LogStatus &st, const QString &path)
{
    const QString error = st.cause;
    // Told while failing and once more at the first status with no cause, so views see the
    // recovery.
    if (!error.isEmpty() || !m_csvError.isEmpty())
        emit companionLogState(error, path, int(st.kept));
    m_csvError = error;
    if (st.remade) {
        LogStatus remade; // told like the measurement log's, and only that
        remade.remade = true;
        emit logStatus(remade, path);
    }
    noteLogStatus(st, path, &m_csvFault, &m_csvDropped);
}

// A disk that has taken nothing for hours: the writer's queue is full and
// what did not fit is gone. Told per minute of such losses, not per line.
void Session::noteRefused(const QString &path, int count)
{
    static constexpr int TellEvery = 60;
    // Any path other than the measurement log's counts against the CSV.
    int &lost = path == m_logPath ? m_logRefused : m_csvRefused;
    lost += count;
    // Told on the first loss and on each crossing of a multiple of 60. From 58 with 5 more, giving
    // 63, it is told; from 10 to 20 it is not.
    if (lost == count || lost / TellEvery != (lost - count) / TellEvery)
        recordEvent(Event::LogLost,
                    QStringLiteral("%1 line(s) of %2 lost so far: the disk took nothing while %3 lines waited for it")
                        .arg(lost).arg(native(path)).arg(FileWriter::DefaultCapacity));
}

QString Session::companionPath() const
{
    // Empty while no companion CSV exists.
    return m_csv ? m_csv->path() : QString();
}

} // namespace qvt
