#include "PortPermission.h"

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qvt {

OpenError classifyOpenErrno(int err)
{
    switch (err) {
    case 0:
        return OpenError::None;
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case ENOTDIR:
        return OpenError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenError::PermissionDenied;
    case EBUSY:
    case EAGAIN:
        return OpenError::Busy;
    default:
        return OpenError::Other;
    }
}

OpenError classifyOpenFailure(QSerialPort::SerialPortError portError, int accessErrno)
{
    if (portError == QSerialPort::NoError)
        return OpenError::None;
    const OpenError byAccess = classifyOpenErrno(accessErrno);
    if (byAccess == OpenError::NotFound || byAccess == OpenError::PermissionDenied)
        return byAccess;
    switch (portError) {
    case QSerialPort::DeviceNotFoundError:
        return OpenError::NotFound;
    case QSerialPort::PermissionError:
        // Allowed to open, yet refused: the device is locked or held
        // exclusively by another program.
        return OpenError::Busy;
    default:
        return OpenError::Other;
    }
}

int deviceAccessErrno(const QString &device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = device.toLocal8Bit();
    // Effective ids, as open() uses them; nothing is opened, so no modem line moves.
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0)
        return 0;
    return errno;
#else
    Q_UNUSED(device);
    return 0;
#endif
}

QString deviceGroup(const QString &device)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(device.toLocal8Bit().constData(), &st) != 0)
        return {};
    // Joining a group that may not read and write the device would not help.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP) || st.st_gid == 0)
        return {};
    if (const group *g = ::getgrgid(st.st_gid))
        return QString::fromLocal8Bit(g->gr_name);
    return {};
#else
    Q_UNUSED(device);
    return {};
#endif
}

QString permissionDeniedText(const QString &device, const QString &group, bool english)
{
    const QString g = group.isEmpty() ? QStringLiteral("dialout") : group;
    const QString command = QStringLiteral("sudo usermod -aG %1 $USER").arg(g);
    if (english)
        return QStringLiteral("No permission to open the port %1. Add your user to the group %2 "
                              "with the command: %3, then log out and log in again.")
            .arg(device, g, command);
    return QStringLiteral("Brak uprawnień do otwarcia portu %1. Dodaj swojego użytkownika do "
                          "grupy %2 poleceniem: %3, a następnie wyloguj się i zaloguj ponownie.")
        .arg(device, g, command);
}

QString openErrorText(const OpenFailure &f, bool english)
{
    switch (f.kind) {
    case OpenError::None:
        return {};
    case OpenError::NotFound:
        return english ? QStringLiteral("The port %1 does not exist.").arg(f.device)
                       : QStringLiteral("Port %1 nie istnieje.").arg(f.device);
    case OpenError::Busy:
        return english ? QStringLiteral("The port %1 is in use by another program.").arg(f.device)
                       : QStringLiteral("Port %1 jest używany przez inny program.").arg(f.device);
    case OpenError::PermissionDenied:
        return permissionDeniedText(f.device, f.group, english);
    case OpenError::Other:
        break;
    }
    const QString why = f.systemText.isEmpty() ? QString() : QStringLiteral(": ") + f.systemText;
    return english ? QStringLiteral("The port %1 cannot be opened%2.").arg(f.device, why)
                   : QStringLiteral("Nie można otworzyć portu %1%2.").arg(f.device, why);
}

} // namespace qvt
