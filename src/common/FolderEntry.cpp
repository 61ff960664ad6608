/*
 * Opens files of the data folder only when they are regular files, and names in the program's
 * language what stands at a path otherwise. openFolderFile and openFolderFileForReading both go
 * through openChecked. It opens without following a final link and without waiting on a FIFO or
 * device, then checks the opened descriptor with fstat. On failure it leaves errno in *err and the
 * kind that entryKind finds in *kind. notRegularText builds the operator's message from that kind
 * through entryKindText. entryKind uses lstat, so a link is reported as a link, never as its
 * target.
 */
#include "FolderEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_CLOEXEC
// Where the platform lacks one of these flags it becomes 0, so OR-ing it into the open flags
// changes nothing and the code still builds.
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

namespace qvt {

namespace {

// Gives these free functions tr() under the qvt::FolderEntry context, so their texts are
// translated with that context.
struct Tr
{
    Q_DECLARE_TR_FUNCTIONS(qvt::FolderEntry)
};

EntryKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::Regular;
    if (S_ISDIR(mode))
        return EntryKind::Directory;
    if (S_ISFIFO(mode))
        return EntryKind::Fifo;
    if (S_ISLNK(mode))
        return EntryKind::Symlink;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return EntryKind::Device;
    if (S_ISSOCK(mode))
        return EntryKind::Socket;
    return EntryKind::Other;
}

int openChecked(const QString &path, int flags, int *err, EntryKind *kind)
{
    EntryKind ignored;
    if (!kind)
        kind = &ignored;
    *kind = EntryKind::Regular;
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        // O_NONBLOCK stops the open from waiting for a FIFO's writer or reader or for a device; an
        // open interrupted by a signal is simply repeated.
        fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *err = errno;
        // ELOOP (a link), ENXIO (a FIFO nobody reads), EISDIR, ENODEV...: say what stands there.
        const EntryKind there = entryKind(path);
        if (there != EntryKind::Regular)
            *kind = there;
        return -1;
    }
    struct ::stat st{};
    // The check is made on the descriptor actually opened, not on the name. An open for reading
    // can succeed on a FIFO or device, and this refuses it.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *err = EINVAL;
        *kind = ::fstat(fd, &st) == 0 ? kindOf(st.st_mode) : EntryKind::Other;
        ::close(fd);
        return -1;
    }
    // A regular file never blocks for long; its writes are the ones to wait for.
    const int fl = ::fcntl(fd, F_GETFL);
    // Only the nonblocking flag is cleared, keeping the others; if F_GETFL fails the descriptor is
    // returned as it is.
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

} // namespace

EntryKind entryKind(const QString &path)
{
    struct ::stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return EntryKind::Missing;
    return kindOf(st.st_mode);
}

QString entryKindText(const QString &path, EntryKind kind)
{
    switch (kind) {
    case EntryKind::Missing: return Tr::tr("nieistniejący plik");
    case EntryKind::Regular: return Tr::tr("zwykły plik");
    case EntryKind::Directory: return Tr::tr("folder");
    case EntryKind::Fifo: return Tr::tr("potok nazwany (FIFO)");
    case EntryKind::Device: return Tr::tr("urządzenie");
    case EntryKind::Socket: return Tr::tr("gniazdo");
    case EntryKind::Other: break;
    case EntryKind::Symlink: {
        const QString target = QFile::symLinkTarget(path);
        const QByteArray name = QFile::encodeName(path);
        char buf[4096];
        // readlink gives the link text exactly as stored, relative or not; its length bounds the
        // QByteArray, so no terminator is needed. symLinkTarget is used only when readlink yields
        // nothing.
        const ssize_t n = ::readlink(name.constData(), buf, sizeof buf - 1);
        const QString written = n > 0 ? QFile::decodeName(QByteArray(buf, qsizetype(n))) : target;
        return Tr::tr("dowiązanie symboliczne do %1").arg(QDir::toNativeSeparators(written));
    }
    }
    return Tr::tr("plik specjalny");
}

QString notRegularText(const QString &path, EntryKind kind)
{
    return Tr::tr("Plik %1 w folderze danych jest: %2, a nie zwykłym plikiem. Program nie pisze do niego; "
                  "usuń go albo wybierz inny folder danych")
        .arg(QDir::toNativeSeparators(path), entryKindText(path, kind));
}

int openFolderFile(const QString &path, int flags, int *err, EntryKind *kind)
{
    return openChecked(path, flags, err, kind);
}

int openFolderFileForReading(const QString &path, int *err, EntryKind *kind)
{
    return openChecked(path, O_RDONLY, err, kind);
}

} // namespace qvt
