#include "Discovery.h"

#include "BigEndian.h"
#include "Link.h"

#include <QSerialPortInfo>
#include <algorithm>

namespace qvt {

bool isIdentityReply(const QByteArray &text)
{
    return std::find(IdentityReplies.begin(), IdentityReplies.end(), text) != IdentityReplies.end();
}

QString windowsPortPath(int attempt)
{
    return QStringLiteral("\\\\.\\COM%1").arg(attempt % 256);
}

QStringList searchOrder(const QStringList &givenPorts)
{
    QStringList once;
    if (!givenPorts.isEmpty()) {
        once = givenPorts;
    } else {
#ifdef Q_OS_WIN
        QStringList all;
        for (int i = 1; i <= 511; ++i)
            all << windowsPortPath(i);
        return all;
#else
        for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
            once << info.systemLocation();
        std::sort(once.begin(), once.end());
#endif
    }
    return once + once;
}

DeviceVersion decodeVersion(const std::uint8_t *reply)
{
    DeviceVersion v;
    v.Version = reply[5];
    v.Revision = reply[6];
    v.SerialNumber = readU16(reply + 7);
    return v;
}

TryResult tryPort(LinkContext &ctx, const QString &device, QByteArray *reply, OpenFailure *openFailure)
{
    if (!ctx.port.open(device, openFailure))
        return TryResult::NotOpened;
    Channel &ch = ctx.channel;
    ch.setFrame(Frame::Identify);
    if (!ch.SendCommand()) {
        ctx.port.close();
        return TryResult::NoAnswer;
    }
    ch.ClearBuffers();
    ch.pause(Pause::Identify);
    if (!ch.PortRead()) {
        ctx.port.close();
        return TryResult::NoAnswer;
    }
    const QByteArray text = ch.replyText();
    if (reply)
        *reply = text;
    if (!isIdentityReply(text)) {
        ctx.port.close();
        return TryResult::Rejected;
    }
    return TryResult::Accepted;
}

std::optional<DeviceVersion> readVersion(Channel &ch)
{
    ch.setFrame(Frame::Version);
    if (!ch.SendCommand())
        return std::nullopt;
    ch.pause(Pause::Version);
    ch.PortRead();
    return decodeVersion(ch.RxBuffer.data());
}

} // namespace qvt
