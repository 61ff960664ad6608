/*
 * Writes events as CSV rows to one file and keeps any row the file did not take, writing it first
 * on the next append. append() queues the row. writeKept() then opens the file afresh, adds the
 * header to an empty file, writes the pending rows oldest first and, if a write fails, truncates
 * back to the last whole row. If something other than a regular file stands at the path,
 * openBeside() starts a timestamped file next to it, and later rows go there. A process-wide flag
 * also sends unwritten events to standard error.
 */
#include "EventLog.h"

#include "FileErrors.h"
#include "FolderEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvt {

namespace {

// Quotes only when a comma, quote, CR or LF is present, doubling inner quotes: a,"b" becomes
// "a,""b""".
QByteArray field(const QString &text)
{
    QByteArray b = text.toUtf8();
    if (!b.contains(',') && !b.contains('"') && !b.contains('\n') && !b.contains('\r'))
        return b;
    b.replace("\"", "\"\"");
    return '"' + b + '"';
}

} // namespace

QString eventTimeText(const QDateTime &time)
{
    // An invalid time gives an empty field.
    if (!time.isValid())
        return {};
    // The offset is in seconds: -12600 gives 210 minutes, so "-03:30"; zero gives "+00:00".
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + QLatin1Char(offset < 0 ? '-' : '+')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray eventsHeader()
{
    return "time,event,serial,details\r\n";
}

QByteArray eventRow(const RecordedEvent &e)
{
    return field(eventTimeText(e.time)) + ',' + field(e.name) + ',' + field(e.serial) + ','
        + field(e.details) + "\r\n";
}

namespace {

// Shared by every EventLog and every thread, hence atomic.
std::atomic<bool> g_fallback{true};

// Loops over partial writes and retries on EINTR; a write of zero bytes is reported as ENOSPC, so
// the loop cannot spin.
bool writeAll(int fd, const QByteArray &bytes, int *err)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *err = n < 0 ? errno : ENOSPC;
            return false;
        }
        at += n;
    }
    return true;
}

QString causeOf(int err)
{
    return fileErrorText(fileErrorCodeFromErrno(err));
}

} // namespace

EventLog::EventLog(QString absolutePath) : m_path(std::move(absolutePath)) {}

void EventLog::setStandardErrorFallback(bool on)
{
    g_fallback = on;
}

bool EventLog::standardErrorFallback()
{
    return g_fallback;
}

void EventLog::toStandardError(const RecordedEvent &e)
{
    const QByteArray line = "QVT10: " + eventTimeText(e.time).toUtf8() + ' ' + e.name.toUtf8()
        + (e.serial.isEmpty() ? QByteArray() : " serial=" + e.serial.toUtf8())
        + (e.details.isEmpty() ? QByteArray() : ' ' + e.details.toUtf8()) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString EventLog::append(const RecordedEvent &event)
{
    // At most MaxKept rows wait. When the queue is full, the oldest unwritten row is dropped to
    // make room.
    if (m_kept.size() >= MaxKept)
        m_kept.removeFirst();
    m_kept << eventRow(event);
    const QString error = writeKept();
    // Only the new event goes to standard error; each older kept row went there when its own
    // append failed.
    if (!error.isEmpty() && g_fallback)
        toStandardError(event);
    return error;
}

int EventLog::openBeside(const QString &why, int *err)
{
    const QFileInfo info(m_path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral(".yyyyMMdd-HHmmss"));
    // Tries events.yyyyMMdd-HHmmss.csv, then the suffixes _02 to _99 for the same second. O_EXCL
    // makes an existing name move on to the next counter instead of being reused.
    for (int counter = 1; counter <= 99; ++counter) {
        QString name = info.completeBaseName() + stamp;
        if (counter > 1)
            name += QStringLiteral("_%1").arg(counter, 2, 10, QLatin1Char('0'));
        const QString path = info.dir().absoluteFilePath(name + QLatin1Char('.') + info.suffix());
        const int fd = openFolderFile(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL, err);
        if (fd < 0 && *err == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        RecordedEvent notice;
        notice.time = QDateTime::currentDateTime();
        notice.name = QStringLiteral("log-remade");
        notice.details = QStringLiteral("%1; the record goes on in %2").arg(why, QDir::toNativeSeparators(path));
        // Prepended, so the notice becomes the first row of the new file, ahead of the kept rows.
        m_kept.prepend(eventRow(notice));
        toStandardError(notice); // the session hears nothing of it
        // Every later append goes to the new file.
        m_path = path;
        return fd;
    }
    return -1;
}

QString EventLog::writeKept()
{
    int err = 0;
    EntryKind kind = EntryKind::Regular;
    int fd = openFolderFile(m_path, O_WRONLY | O_APPEND | O_CREAT, &err, &kind);
    // Only another kind of entry starts a new file. A missing file is created by O_CREAT, and a
    // regular file that cannot be opened reports its cause.
    if (fd < 0 && kind != EntryKind::Regular && kind != EntryKind::Missing) {
        const QString why = notRegularText(m_path, kind);
        fd = openBeside(why, &err);
        if (fd < 0)
            return why;
    }
    if (fd < 0)
        return causeOf(err);
    struct ::stat st{};
    // If fstat fails, the size counts as 0, so a header is written.
    qint64 size = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    // good is the size up to the end of the last row written whole.
    auto fail = [&](qint64 good) {
        const QString cause = causeOf(err);
        [[maybe_unused]] const int r = ::ftruncate(fd, off_t(good)); // no half row
        ::close(fd);
        return cause;
    };
    if (size == 0) {
        if (!writeAll(fd, eventsHeader(), &err))
            return fail(0);
        size = eventsHeader().size();
    }
    while (!m_kept.isEmpty()) {
        const QByteArray &row = m_kept.first();
        if (!writeAll(fd, row, &err))
            return fail(size);
        size += row.size();
        // A row leaves the queue only once it is fully in the file, so after a failure it and
        // every later row stay, in order, for the next call.
        m_kept.removeFirst();
    }
    ::close(fd);
    return {};
}

} // namespace qvt
