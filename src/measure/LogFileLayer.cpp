#include "LogFileLayer.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace qvt {

int SystemLogFiles::open(const QString &path, Open mode, int *err)
{
    int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
    if (mode == Open::CreateNew)
        flags |= O_CREAT | O_EXCL;
    else if (mode == Open::CreateEmpty)
        flags |= O_CREAT | O_TRUNC;
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        *err = errno;
    return fd;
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
    struct ::stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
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
