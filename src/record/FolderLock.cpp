/*
 * Gives a data folder to one program through a lock file that is kept under flock() and names its
 * holder. acquire() calls tryOnce() up to twenty times. Each try builds a complete lock in a
 * scratch file and hard-links it into place; if a lock is already there, it tries to flock it. A
 * lock flocked elsewhere is refused; one nobody holds goes to takeOver(), which judges from the
 * named holder whether to rewrite it as ours. Once held, the folder's data files are checked, and
 * release() unlinks the lock only while the path still names our file.
 */
#include "FolderLock.h"

#include "FileErrors.h"
#include "FolderEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvt {

namespace {

// The context of these texts in the translations.
struct LockTexts
{
    // Gives tr() the translation context qvt::FolderLock for the texts below.
    Q_DECLARE_TR_FUNCTIONS(qvt::FolderLock)
};

// The kernel's per-boot id; empty when it cannot be read, which takeOver() treats as unknown.
QString thisBoot()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.read(64)).trimmed() : QString();
}

// Signal 0 only checks existence. EPERM means the process exists under another user, so it still
// counts as running.
bool running(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Reads up to 4096 bytes from offset 0 without moving the file position; an error gives an empty
// array.
QByteArray readAt0(int fd)
{
    QByteArray b(4096, Qt::Uninitialized);
    ssize_t n;
    do {
        n = ::pread(fd, b.data(), size_t(b.size()), 0);
    } while (n < 0 && errno == EINTR);
    b.resize(n > 0 ? qsizetype(n) : 0);
    return b;
}

// True when the open file and the entry now at the path are the same inode on the same device.
// lstat is used, so a symlink at the path never matches.
bool sameEntry(int fd, const QString &path)
{
    struct ::stat a{}, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(QFile::encodeName(path).constData(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

QString orUnknown(const QString &s)
{
    return s.isEmpty() ? QStringLiteral("?") : s;
}

} // namespace

LockHolder parseLockFile(const QByteArray &content)
{
    LockHolder h;
    const QList<QByteArray> lines = content.split('\n');
    bool ok = false;
    // A missing, non-numeric or non-positive pid becomes 0. "1234\nQVT10\nhostA\n\n" gives pid
    // 1234 and readable; "abc\n" gives pid 0 and not readable.
    h.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || h.pid <= 0)
        h.pid = 0;
    // Fields are capped at 100, 255 and 64 characters, so a large garbage file gives bounded
    // texts.
    h.program = QString::fromUtf8(lines.value(1).trimmed()).left(100);
    h.host = QString::fromUtf8(lines.value(2).trimmed()).left(255);
    h.boot = QString::fromLatin1(lines.value(3).trimmed()).left(64);
    h.readable = h.pid > 0 && !h.host.isEmpty();
    return h;
}

// One field per line, in the order parseLockFile() reads them.
QByteArray lockFileContent(const LockHolder &h)
{
    return QByteArray::number(h.pid) + '\n' + h.program.toUtf8() + '\n' + h.host.toUtf8() + '\n' + h.boot.toLatin1()
        + '\n';
}

// checkEntries() requires each of these names to be a regular file or absent.
const QStringList &FolderLock::folderFiles()
{
    static const QStringList names{QStringLiteral("events.csv"), QStringLiteral("jrt1.txt"), QStringLiteral("jrt1.csv"),
                                   QStringLiteral("logged.txt")};
    return names;
}

FolderLock::FolderLock(QString folder, bool takeOverForeign)
    : m_folder(QDir(folder).absolutePath()),
      m_path(QDir(m_folder).absoluteFilePath(QString::fromLatin1(FileName))), m_takeOverForeign(takeOverForeign)
{
}

FolderLock::~FolderLock()
{
    release();
}

bool FolderLock::acquire(QString *message)
{
    // A second call while held changes nothing, not even takenOver().
    if (held())
        return true;
    // Cleared, so the results describe only this call.
    m_refusal = Refusal::None;
    m_takenOver.clear();
    QString text;
    // A lock that keeps changing under us is another program taking it.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const Outcome o = tryOnce(&text);
        if (o == Outcome::Held) {
            const QString bad = checkEntries();
            if (bad.isEmpty())
                return true;
            // The lock is given back when a data file is wrong, so no lock stays on a folder the
            // program will not use.
            release();
            m_refusal = Refusal::Entry;
            text = bad;
            break;
        }
        if (o == Outcome::Refused)
            break;
        // Twenty Again outcomes in a row are reported as in use.
        if (attempt == 19) {
            m_refusal = Refusal::InUse;
            text = LockTexts::tr("Folder danych %1 jest używany przez inny program. "
                                 "Zakończ tamten program albo wybierz inny folder danych")
                       .arg(QDir::toNativeSeparators(m_folder));
        }
    }
    if (message)
        *message = text;
    return false;
}

QString FolderLock::checkEntries() const
{
    for (const QString &name : folderFiles()) {
        const QString path = QDir(m_folder).absoluteFilePath(name);
        const EntryKind kind = entryKind(path);
        if (kind != EntryKind::Regular && kind != EntryKind::Missing)
            return notRegularText(path, kind);
    }
    return {};
}

bool FolderLock::writeHolder(int fd, QString *message)
{
    LockHolder me;
    me.pid = QCoreApplication::applicationPid();
    me.program = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("QVT10") : QCoreApplication::applicationName();
    me.host = QSysInfo::machineHostName();
    me.boot = thisBoot();
    const QByteArray content = lockFileContent(me);
    int err = 0;
    // Truncating first means a longer previous content leaves no trailing lines; pwrite at offset
    // 0 does not depend on the file position.
    if (::ftruncate(fd, 0) != 0)
        err = errno;
    if (err == 0) {
        ssize_t n;
        do {
            n = ::pwrite(fd, content.constData(), size_t(content.size()), 0);
        } while (n < 0 && errno == EINTR);
        // A short write counts as ENOSPC. An fsync that fails with EINVAL is not treated as an
        // error.
        if (n != content.size())
            err = n < 0 ? errno : ENOSPC;
        else if (::fsync(fd) != 0 && errno != EINVAL)
            err = errno;
    }
    if (err == 0)
        return true;
    // Only the refusal is set here; closing the descriptor is left to the caller.
    m_refusal = Refusal::Failed;
    *message = LockTexts::tr("Nie można założyć blokady w folderze danych %1: %2. Program nie mierzy w tym folderze")
                   .arg(QDir::toNativeSeparators(m_folder), fileErrorText(fileErrorCodeFromErrno(err)));
    return false;
}

FolderLock::Outcome FolderLock::tryOnce(QString *message)
{
    const QString folder = QDir::toNativeSeparators(m_folder);
    auto failed = [&](int err) {
        m_refusal = Refusal::Failed;
        if (err == EACCES || err == EPERM || err == EROFS)
            *message = LockTexts::tr("Nie można założyć blokady w folderze danych %1: brak dostępu. Wybierz folder z prawem zapisu")
                           .arg(folder);
        else if (err == ENOENT || err == ENOTDIR)
            *message = LockTexts::tr("Nie można założyć blokady w folderze danych %1. Sprawdź, czy folder istnieje i czy jest miejsce na dysku")
                           .arg(folder);
        else
            *message = LockTexts::tr("Nie można założyć blokady w folderze danych %1: %2. Program nie mierzy w tym folderze")
                           .arg(folder, fileErrorText(fileErrorCodeFromErrno(err)));
        return Outcome::Refused;
    };

    // A new lock is written whole in a file of its own, held, and only then
    // linked into place: no other program ever sees it empty.
    int err = 0;
    static std::atomic<int> made{0};
    // Named after the lock, the pid and a process-wide counter, as in ".qvt10.lock.4321-1.new", so
    // two FolderLock objects in one process never share a scratch file.
    const QString scratch = m_path + QStringLiteral(".%1-%2.new").arg(QCoreApplication::applicationPid()).arg(++made);
    const QByteArray scratchName = QFile::encodeName(scratch);
    const QByteArray lockName = QFile::encodeName(m_path);
    int fd = openFolderFile(scratch, O_RDWR | O_CREAT | O_TRUNC, &err);
    if (fd < 0)
        return failed(err);
    ::flock(fd, LOCK_EX | LOCK_NB);
    // The flock just above belongs to the open file, which the link shares. So another program
    // that finds the linked lock finds it already held and already filled.
    if (!writeHolder(fd, message)) {
        ::unlink(scratchName.constData());
        ::close(fd);
        return Outcome::Refused;
    }
    // link fails with EEXIST when a lock is already there, so only one of several racing programs
    // gets its scratch file in place.
    const int linked = ::link(scratchName.constData(), lockName.constData());
    // Saved before unlink can change errno.
    const int linkErr = errno;
    ::unlink(scratchName.constData());
    // The scratch name is removed either way; on success the lock name keeps the file.
    if (linked == 0) {
        m_fd = fd;
        return Outcome::Held;
    }
    ::close(fd);
    // Any error other than EEXIST and the three that mean no hard links refuses at once.
    if (linkErr != EEXIST) {
        if (linkErr != EPERM && linkErr != ENOSYS && linkErr != EOPNOTSUPP)
            return failed(linkErr);
        // A file system without hard links: made in place, held at once.
        fd = openFolderFile(m_path, O_RDWR | O_CREAT | O_EXCL, &err);
        // EEXIST here means another program made the lock first, which falls through to the
        // existing-lock path below.
        if (fd < 0 && err != EEXIST)
            return failed(err);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            // On failure the lock name just made is removed, so no empty lock is left behind.
            if (!writeHolder(fd, message)) {
                ::unlink(lockName.constData());
                ::close(fd);
                return Outcome::Refused;
            }
            m_fd = fd;
            return Outcome::Held;
        }
    }

    // A lock is there: whose, and is it held?
    EntryKind kind = EntryKind::Regular;
    // kind tells what stands at the path when the open fails.
    fd = openFolderFile(m_path, O_RDWR, &err, &kind);
    // flock works on a read-only descriptor, so the holder can still be checked.
    if (fd < 0 && kind == EntryKind::Regular && (err == EACCES || err == EROFS))
        fd = openFolderFileForReading(m_path, &err, &kind); // read-only: whose it is can still be told
    if (fd < 0) {
        if (kind == EntryKind::Missing)
            return Outcome::Again; // released meanwhile
        // rmdir succeeds only on an empty directory. Its removal is recorded, and the next attempt
        // makes the lock.
        if (kind == EntryKind::Directory && ::rmdir(lockName.constData()) == 0) {
            m_takenOver = QStringLiteral("an empty folder stood where the lock goes");
            return Outcome::Again;
        }
        if (kind != EntryKind::Regular) {
            // Never removed: between a look and a removal another program may put its lock there.
            m_refusal = Refusal::Entry;
            *message = notRegularText(m_path, kind);
            return Outcome::Refused;
        }
        return failed(err);
    }
    // Any flock failure is reported as in use, naming the holder when the content parses.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const LockHolder h = parseLockFile(readAt0(fd));
        ::close(fd);
        m_refusal = Refusal::InUse;
        if (h.readable)
            *message = LockTexts::tr("Folder danych %1 jest używany przez inny program (%2, pid %3 na komputerze %4). "
                                     "Zakończ tamten program albo wybierz inny folder danych")
                           .arg(folder, orUnknown(h.program))
                           .arg(h.pid)
                           .arg(h.host);
        else
            *message = LockTexts::tr("Folder danych %1 jest używany przez inny program. "
                                     "Zakończ tamten program albo wybierz inny folder danych")
                           .arg(folder);
        return Outcome::Refused;
    }
    // Held by us now, but is it still the lock, or one released and made anew?
    if (!sameEntry(fd, m_path)) {
        ::close(fd);
        return Outcome::Again;
    }
    // Flocked and still the lock, so no running program holds it through flock; takeOver() judges
    // from its content.
    return takeOver(fd, message);
}

// Decides in order: unreadable content, another host, another boot, a running pid, then taken
// over. For example, a readable lock from this host and boot whose pid no longer runs is rewritten
// as ours.
FolderLock::Outcome FolderLock::takeOver(int fd, QString *message)
{
    const QString folder = QDir::toNativeSeparators(m_folder);
    const QByteArray content = readAt0(fd);
    const LockHolder h = parseLockFile(content);
    QString why;
    // An empty or malformed lock is taken over, with the reason saying which.
    if (!h.readable) {
        why = content.trimmed().isEmpty() ? QStringLiteral("the lock was empty")
                                          : QStringLiteral("the lock named no program (no pid and host in it)");
    } else if (h.host != QSysInfo::machineHostName()) {
        if (!m_takeOverForeign) {
            ::close(fd);
            m_refusal = Refusal::OtherHost;
            *message = LockTexts::tr("Folder danych %1 jest zablokowany przez program na innym komputerze "
                                     "(%2, pid %3 na komputerze %4). Jeśli tam już nie mierzy (na przykład folder "
                                     "skopiowano z tamtego komputera), uruchom program z opcją --take-over-lock")
                           .arg(folder, orUnknown(h.program))
                           .arg(h.pid)
                           .arg(h.host);
            return Outcome::Refused;
        }
        why = QStringLiteral("the lock named another computer, %1 (pid %2), and --take-over-lock was given").arg(h.host).arg(h.pid);
    } else if (!h.boot.isEmpty() && h.boot != thisBoot()) {
        // A recorded boot id that differs from this one means the pid belongs to the time before a
        // restart, so it is not checked.
        why = QStringLiteral("the lock was left before the computer restarted (pid %1)").arg(h.pid);
    } else if (h.pid != QCoreApplication::applicationPid() && running(h.pid)) {
        // Not holding the lock, yet running: a program that locks another way; it may be measuring.
        ::close(fd);
        m_refusal = Refusal::InUse;
        *message = LockTexts::tr("Folder danych %1 jest używany przez inny program (%2, pid %3 na komputerze %4). "
                                 "Zakończ tamten program albo wybierz inny folder danych")
                       .arg(folder, orUnknown(h.program))
                       .arg(h.pid)
                       .arg(h.host);
        return Outcome::Refused;
    } else {
        // Reached when the named pid is not running, or is this program's own pid.
        why = QStringLiteral("the program that held it (pid %1) no longer runs").arg(h.pid);
    }
    // The rewrite names this program as holder; if it fails, the descriptor is closed and nothing
    // is held.
    if (!writeHolder(fd, message)) {
        ::close(fd);
        return Outcome::Refused;
    }
    m_fd = fd;
    // Reasons accumulate, for example "an empty folder stood where the lock goes; the lock was
    // empty".
    m_takenOver = m_takenOver.isEmpty() ? why : m_takenOver + QStringLiteral("; ") + why;
    return Outcome::Held;
}

void FolderLock::release()
{
    if (m_fd < 0)
        return;
    // Unlinks only while the path still names our file, so a lock another program made there is
    // kept; closing drops the flock either way.
    if (sameEntry(m_fd, m_path))
        ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    // -1 makes held() false and makes a second release() do nothing.
    m_fd = -1;
}

} // namespace qvt
