#include "FileErrors.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace qvt {

namespace {

// Codes of our own for failures the classic table has no number for; they
// follow the Windows system error numbers the operator may know.
constexpr int ReadFault = 30;
constexpr int WriteFault = 29;
constexpr int GeneralFailure = 31;
constexpr int SharingViolation = 32;

constexpr int KnownErrnos[] = {
    ENOENT, ENOTDIR, ENAMETOOLONG, EINVAL, ELOOP, EMFILE, ENFILE, EACCES, EPERM,
    EROFS, EISDIR, ETXTBSY, ENOSPC, EDQUOT, EFBIG, EIO, EBUSY, EEXIST, ENXIO, ENODEV,
};

} // namespace

QString fileErrorText(int code)
{
    switch (code) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Invalid filename");
    case 4: return QStringLiteral("Too many open files");
    case 5: return QStringLiteral("File access denied");
    case 100: return QStringLiteral("Read beyond end of file");
    case 101: return QStringLiteral("Disk full");
    case 106: return QStringLiteral("Invalid numeric input");
    default: return QStringLiteral("I/O error %1").arg(code);
    }
}

int fileErrorCodeFromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return 2;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    case EBUSY:
        return SharingViolation;
    case EIO:
        return ReadFault;
    case EEXIST:
        return 80;
    case ENXIO:
    case ENODEV:
        return 21;
    default:
        return GeneralFailure;
    }
}

int fileErrorCode(const QFileDevice &file)
{
    const QFileDevice::FileError error = file.error();
    if (error == QFileDevice::NoError)
        return 0;

    // Opening a directory fails with a message of Qt's own, not the system's.
    if (error == QFileDevice::OpenError && !file.fileName().isEmpty()
        && QFileInfo(file.fileName()).isDir())
        return 5;

    // QFile keeps no errno, but its message is the system's text for it.
    const QString message = file.errorString();
    for (const int e : KnownErrnos) {
        if (message == qt_error_string(e) || message == QString::fromLocal8Bit(std::strerror(e)))
            return fileErrorCodeFromErrno(e);
    }

    switch (error) {
    case QFileDevice::OpenError:
        return errno != 0 ? fileErrorCodeFromErrno(errno) : 2;
    case QFileDevice::ReadError:
        return ReadFault;
    case QFileDevice::WriteError:
        return WriteFault;
    case QFileDevice::ResourceError:
        return 101;
    case QFileDevice::PermissionsError:
        return 5;
    default:
        return GeneralFailure;
    }
}

} // namespace qvt
