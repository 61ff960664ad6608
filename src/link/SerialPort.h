#pragma once

#include "PortIo.h"
#include "PortPermission.h"

#include <QSerialPort>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
struct termios;
#endif

namespace qvt {

// Whether this platform can tell when the last byte has left the line
// (TIOCOUTQ and tcdrain); where it cannot, sending waits the frame's line
// time after the driver took the bytes.
#ifdef Q_OS_UNIX
inline constexpr bool PlatformReportsTransmitEmpty = true;
#else
inline constexpr bool PlatformReportsTransmitEmpty = false;
#endif

// Milliseconds to wait after the driver has taken count bytes before the
// reply pause may start: none when the driver tells us the line is empty,
// else the time the bytes take on the line.
int waitAfterHandOffMs(bool driverReportsTransmitEmpty, int count);

#ifdef Q_OS_UNIX
// Input flags so that a byte received with a framing or parity error stays
// in its place as a 0 instead of being dropped.
void keepErrorBytesAsZero(termios &t);
#endif

// The instrument's line: 4800 bit/s, 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS held off, opened exclusively. Owned and used by
// the link thread only.
class SerialPort : public PortIo
{
public:
    SerialPort();
    ~SerialPort() override;

    // Opens and sets up the device; false when it does not exist, is in use,
    // may not be opened by this user or cannot be set up. failure (and
    // lastOpenFailure()) then say which, for openErrorText().
    bool open(const QString &device, OpenFailure *failure = nullptr);
    void close();
    const OpenFailure &lastOpenFailure() const { return m_failure; }

    // Tests only: devices of their own. While set, open() asks devices for
    // the named one (null, with the failure filled in: not there) and hands
    // it every operation until close(); no system device is touched.
    using Devices = std::function<std::unique_ptr<PortIo>(const QString &device, OpenFailure *failure)>;
    void setDevices(Devices devices) { m_devices = std::move(devices); }

    bool writeAndDrain(const char *data, int count, int deadlineMs) override;
    int readQueued(char *dest, int maxCount) override;
    void gather(int ms) override;
    int gatherReply(int ms, int expect) override;
    void discardInput() override;
    bool isOpen() const override;
    QString name() const override;

private:
    // How long the pause lets a reply come in before taking it: a whole
    // telemetry reply (32 bytes at 4800 bit/s) and a little.
    static constexpr int GatherStepMs = 72;

    bool fail(OpenFailure *failure, OpenFailure f);
    void takeIn(int fd);
    // gather's wait; with expect > 0 it ends once that many bytes are in.
    // Returns the milliseconds of the pause left.
    int gatherFor(int ms, int expect);
    bool drain(int count, int deadlineMs);
    bool m_gone = false; // the device reported itself gone
    std::unique_ptr<QSerialPort> m_port;
    QString m_name;
    QByteArray m_taken; // received during a pause, not yet read
    bool m_quiet = false; // the last pause ended with nothing more to take in
    OpenFailure m_failure;
    Devices m_devices;
    std::unique_ptr<PortIo> m_given; // from m_devices
};

} // namespace qvt
