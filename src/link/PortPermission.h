#pragma once

#include <QSerialPort>
#include <QString>

namespace qvt {

// Why a port could not be opened. The operator's remedy differs for each.
enum class OpenError {
    None,
    NotFound,         // no such device
    Busy,             // another program holds it
    PermissionDenied, // this user may not open it (not in the device's group)
    Other,            // opened, but could not be set up; or anything else
};

struct OpenFailure
{
    OpenError kind = OpenError::None;
    QString device;
    QString group;      // the group owning the device, for PermissionDenied
    QString systemText; // the platform's own words, for Other
};

// What an errno from opening or probing a device means for the operator.
OpenError classifyOpenErrno(int err);

// The port layer reports "permission" both for a device held by another
// program and for one this user may not open; the access check (accessErrno,
// 0 when allowed) tells them apart.
OpenError classifyOpenFailure(QSerialPort::SerialPortError portError, int accessErrno);

// errno of a read-write access check of the device for this process's
// effective user and groups, without opening it; 0 when allowed or when the
// platform has no such check.
int deviceAccessErrno(const QString &device);

// Name of the group that owns the device, when joining it would give read
// and write access; empty otherwise.
QString deviceGroup(const QString &device);

// "No permission to open the port /dev/ttyUSB0 ..." with the command that
// gives it; group empty means dialout, the usual owner of serial ports.
QString permissionDeniedText(const QString &device, const QString &group, bool english);

// The message for any failed open, in Polish or English.
QString openErrorText(const OpenFailure &failure, bool english);

} // namespace qvt
