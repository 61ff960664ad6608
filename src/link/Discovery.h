#pragma once

#include "Channel.h"
#include "PortPermission.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace qvt {

struct LinkContext;

// The identity replies accepted, compared whole in this order.
inline const std::array<QByteArray, 6> IdentityReplies{
    QByteArray("01KTV!"), QByteArray("QVT-10"), QByteArray("QVT-10."),
    QByteArray("QVT-30"), QByteArray("FOG-Walker"), QByteArray("FOG-Orb   ")};

bool isIdentityReply(const QByteArray &text);

// Windows device path of search attempt 1..511: \\.\COM1 ... \\.\COM255,
// \\.\COM0, \\.\COM1 ... \\.\COM255.
QString windowsPortPath(int attempt);

// The devices to try, in order: the given ones, or else the system's serial
// ports sorted by name (on Windows the 511 attempts above); the list twice.
QStringList searchOrder(const QStringList &givenPorts);

struct DeviceVersion
{
    quint32 Version = 0;
    quint32 Revision = 0;
    quint16 SerialNumber = 0;
    bool operator==(const DeviceVersion &) const = default;
};

DeviceVersion decodeVersion(const std::uint8_t *reply);

enum class TryResult { NotOpened, NoAnswer, Rejected, Accepted };

// One search attempt on one device. On Accepted the port stays open and
// reply holds the identity text; otherwise the port is closed. reply holds
// whatever text came back, openError why the device could not be opened.
TryResult tryPort(LinkContext &ctx, const QString &device, QByteArray *reply,
                  OpenFailure *openFailure = nullptr);

// The version exchange. nullopt when the port no longer takes the request.
std::optional<DeviceVersion> readVersion(Channel &ch);

// Bytes of the version reply that carry its fields.
inline constexpr int VersionReplyLength = 9;

} // namespace qvt
