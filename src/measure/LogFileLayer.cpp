#include "LogFileLayer.h"

#include "FolderEntry.h"

#include <QFile>

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <sys/vfs.h>
#endif

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace qvt {

// Whether a watched path was deleted, renamed or made since it was last
// asked about, from the kernel's notes on its folder. One read of the
// notes serves every watched path once: the logs of one reading (both
// written by one job) cost one call between them, where a stat each cost two.
// Where the kernel cannot watch, every path is reported as changed.
class SystemLogFiles::PathWatch
{
public:
    ~PathWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool mayHaveChanged(const QString &path)
    {
#ifdef Q_OS_LINUX
        std::lock_guard lock(m_mutex);
        if (m_fd < 0 && !m_broken) {
            m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            m_broken = m_fd < 0; // out of instances: look every time
        }
        if (m_broken)
            return true;
        auto it = m_paths.find(path);
        if (it == m_paths.end()) {
            const QFileInfo info(path);
            const QByteArray folder = QFile::encodeName(info.absolutePath());
            // Unwatched (wd -1): a network share, or no watch left to have.
            const int wd = localFolder(folder)
                ? ::inotify_add_watch(m_fd, folder.constData(),
                                      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
                                          | IN_MOVE_SELF | IN_ONLYDIR)
                : -1;
            m_paths.insert(path, Watched{std::max(wd, -1), QFile::encodeName(info.fileName()), false, true});
            return true;
        }
        if (it->wd < 0)
            return true;
        if (it->served)
            readNotes();
        it->served = true;
        return std::exchange(it->changed, false) || it->wd < 0;
#else
        (void)path;
        return true;
#endif
    }

private:
    struct Watched
    {
        int wd = -1;    // of its folder; -1: the watch is gone
        QByteArray name;
        bool changed = false;
        bool served = false; // told since the last read of the notes
    };

#ifdef Q_OS_LINUX
    // The kernel sees only what this machine does to a folder: on a network
    // share another machine may delete the log unseen, so there the path
    // is looked at before every line as before.
    static bool localFolder(const QByteArray &folder)
    {
        struct ::statfs fs{};
        if (::statfs(folder.constData(), &fs) != 0)
            return false;
        switch (quint64(fs.f_type)) {
        case 0xEF53:     // ext2, ext3, ext4
        case 0x58465342: // xfs
        case 0x9123683E: // btrfs
        case 0x01021994: // tmpfs
        case 0xF2F52010: // f2fs
        case 0x2FC12FC1: // zfs
        case 0x794C7630: // overlay
        case 0x4D44:     // vfat
        case 0x2011BAB0: // exfat
            return true;
        default:
            return false;
        }
    }

    void readNotes()
    {
        for (Watched &w : m_paths)
            w.served = false;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return; // EAGAIN: nothing more
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                inotify_event e;
                std::memcpy(&e, buf + at, sizeof e);
                const char *name = buf + at + sizeof(inotify_event);
                const QByteArray entry = e.len > 0 ? QByteArray(name, qsizetype(::strnlen(name, e.len))) : QByteArray();
                for (Watched &w : m_paths) {
                    const bool all = (e.mask & IN_Q_OVERFLOW) != 0;
                    const bool folder = w.wd == e.wd && (e.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT));
                    if (all || folder || (w.wd == e.wd && entry == w.name))
                        w.changed = true;
                    if (w.wd == e.wd && (e.mask & IN_IGNORED))
                        w.wd = -1; // the folder went: looked at every time from now on
                }
                at += ssize_t(sizeof(inotify_event)) + ssize_t(e.len);
            }
        }
    }
#endif

    std::mutex m_mutex;
    int m_fd = -1;
    bool m_broken = false;
    QHash<QString, Watched> m_paths;
};

SystemLogFiles::SystemLogFiles() : m_watch(std::make_unique<PathWatch>()) {}

SystemLogFiles::~SystemLogFiles() = default;

bool SystemLogFiles::pathMayHaveChanged(const QString &path)
{
    return m_watch->mayHaveChanged(path);
}

int SystemLogFiles::open(const QString &path, Open mode, int *err)
{
    int flags = O_WRONLY | O_APPEND;
    if (mode == Open::CreateNew)
        flags |= O_CREAT | O_EXCL;
    else if (mode == Open::CreateEmpty)
        flags |= O_CREAT | O_TRUNC;
    // A FIFO put in the log's place would hold this thread for good, a link
    // would carry the readings out of the folder: only a regular file is taken.
    return openFolderFile(path, flags, err);
}

qint64 SystemLogFiles::write(int fd, const char *data, qint64 size, int *err)
{
    ssize_t n;
    do {
        n = ::write(fd, data, size_t(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        *err = errno;
    return n;
}

bool SystemLogFiles::truncate(int fd, qint64 size, int *err)
{
    int r;
    do {
        r = ::ftruncate(fd, off_t(size));
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        *err = errno;
    return r == 0;
}

bool SystemLogFiles::stat(int fd, qint64 *size, Identity *id, int *err)
{
    struct ::stat st{};
    if (::fstat(fd, &st) != 0) {
        *err = errno;
        return false;
    }
    *size = st.st_size;
    *id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

bool SystemLogFiles::statPath(const QString &path, Identity *id)
{
    // The entry itself: a link swapped in for the log is not the log.
    struct ::stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {quint64(st.st_dev), quint64(st.st_ino)};
    return true;
}

bool SystemLogFiles::folderExists(const QString &folder)
{
    struct ::stat st{};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void SystemLogFiles::close(int fd)
{
    ::close(fd);
}

std::shared_ptr<LogFileLayer> systemLogFiles()
{
    static const std::shared_ptr<LogFileLayer> files = std::make_shared<SystemLogFiles>();
    return files;
}

bool SystemLogFiles::remove(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

} // namespace qvt
