#include "SerialPort.h"

#include "Channel.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace qvt {

int waitAfterHandOffMs(bool driverReportsTransmitEmpty, int count)
{
    return driverReportsTransmitEmpty ? 0 : Channel::lineTimeMs(std::max(count, 0));
}

#ifdef Q_OS_UNIX
void keepErrorBytesAsZero(termios &t)
{
    // The port layer sets IGNPAR, which makes the driver drop a byte that
    // arrives with a framing or parity error, and every later byte of the
    // reply moves up one place. With INPCK on and IGNPAR and PARMRK off the
    // driver puts a single 0 in the bad byte's place instead (a break reads
    // as a 0 too, with IGNBRK and BRKINT off), so one noisy byte spoils one
    // field only. With no parity bit on the line only framing errors occur.
    t.c_iflag &= tcflag_t(~(IGNPAR | PARMRK | IGNBRK | BRKINT | ISTRIP));
    t.c_iflag |= INPCK;
}
#endif

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::fail(OpenFailure *failure, OpenFailure f)
{
    m_failure = std::move(f);
    if (failure)
        *failure = m_failure;
    return false;
}

bool SerialPort::open(const QString &device, OpenFailure *failure)
{
    close();
    m_name = device;
    m_failure = {};
    if (failure)
        *failure = {};
    m_gone = false;
    if (m_devices) {
        OpenFailure f;
        f.device = device;
        m_given = m_devices(device, &f);
        return m_given ? true : fail(failure, std::move(f));
    }
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    // Bounded, so a device that floods the line cannot grow memory without end;
    // the rest stays queued in the driver.
    m_port->setReadBufferSize(64 * 1024);
    if (!m_port->open(QIODevice::ReadWrite)) {
        OpenFailure f;
        f.device = device;
        f.kind = classifyOpenFailure(m_port->error(), deviceAccessErrno(device));
        f.systemText = m_port->errorString();
        if (f.kind == OpenError::PermissionDenied)
            f.group = deviceGroup(device);
        m_port.reset();
        return fail(failure, std::move(f));
    }
    bool ok = m_port->setBaudRate(4800) && m_port->setDataBits(QSerialPort::Data8)
        && m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop)
        && m_port->setFlowControl(QSerialPort::NoFlowControl);
    QString why = ok ? QString() : m_port->errorString();
#ifdef Q_OS_UNIX
    if (ok) {
        termios t{};
        const int fd = int(m_port->handle());
        ok = ::tcgetattr(fd, &t) == 0;
        if (ok) {
            keepErrorBytesAsZero(t);
            ok = ::tcsetattr(fd, TCSANOW, &t) == 0;
        }
        if (!ok)
            why = QString::fromLocal8Bit(std::strerror(errno));
    }
#endif
    if (!ok) {
        close();
        OpenFailure f;
        f.kind = OpenError::Other;
        f.device = device;
        f.systemText = why;
        return fail(failure, std::move(f));
    }
    // Modem lines do not exist on pseudo-terminals: their failure there is harmless.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    // A device that goes away (an adapter unplugged) makes the port report
    // read errors without end from its notifier: stop listening at once, so
    // the link thread does not spin until the next exchange finds it gone.
    QSerialPort *port = m_port.get();
    QObject::connect(port, &QSerialPort::errorOccurred, port, [this, port](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::ResourceError && e != QSerialPort::ReadError)
            return;
        m_gone = true;
        QMetaObject::invokeMethod(port, [port] { port->close(); }, Qt::QueuedConnection);
    });
    return true;
}

void SerialPort::close()
{
    m_given.reset();
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
    m_taken.clear();
}

bool SerialPort::isOpen() const
{
    if (m_given)
        return m_given->isOpen();
    return m_port && !m_gone && m_port->isOpen() && m_port->error() != QSerialPort::ResourceError;
}

QString SerialPort::name() const
{
    return m_name;
}

bool SerialPort::writeAndDrain(const char *data, int count, int deadlineMs)
{
    if (m_given)
        return m_given->writeAndDrain(data, count, deadlineMs);
    if (!isOpen())
        return false;
    QDeadlineTimer deadline(deadlineMs);
#ifdef Q_OS_UNIX
    // Straight to the descriptor: the port layer's own write path wakes the
    // thread's event loop several times per frame for nothing.
    const int fd = int(m_port->handle());
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, data + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            m_gone = errno == EIO || errno == ENXIO || errno == ENODEV;
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 || (p.revents & (POLLERR | POLLHUP))) {
            ::tcflush(fd, TCOFLUSH);
            return false;
        }
    }
#else
    if (count > 0) {
        if (m_port->write(data, count) != count)
            return false;
        while (m_port->bytesToWrite() > 0) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0 || !m_port->waitForBytesWritten(int(left))) {
                if (m_port->bytesToWrite() == 0)
                    break;
                m_port->clear(QSerialPort::Output);
                m_port->clearError();
                return false;
            }
        }
    }
#endif
    return drain(count, int(std::max<qint64>(deadline.remainingTime(), 0)));
}

// Returns once the last byte has left the line, so the reply pause is
// counted from the end of sending. Where the driver cannot say so, the
// frame's line time after the hand-off stands in for it.
bool SerialPort::drain(int count, int deadlineMs)
{
    bool reports = PlatformReportsTransmitEmpty;
#ifdef Q_OS_UNIX
    // No flow control on this line: the driver sends what it holds at the
    // line rate, so tcdrain alone returns within the frame's line time.
    Q_UNUSED(deadlineMs);
    const int fd = int(m_port->handle());
    int r;
    do {
        r = ::tcdrain(fd); // the last byte in the shift register
    } while (r != 0 && errno == EINTR);
    if (r != 0 && (errno == ENOTTY || errno == EINVAL))
        reports = false; // not a tty driver that can tell
#else
    Q_UNUSED(deadlineMs);
#endif
    if (const int ms = waitAfterHandOffMs(reports, count); ms > 0)
        QThread::msleep(ulong(ms));
    return isOpen();
}

#ifdef Q_OS_UNIX
// A reply is taken in shortly after it began, not at the end of the pause:
// an adapter pulled later in the pause hangs the line up, and the driver
// drops what it held. Waking once per reply instead of once per byte: wait
// for the first byte, let a whole telemetry reply's time pass, take in what
// came; again while more arrives; else sleep out the pause in the same wait.
void SerialPort::gather(int ms)
{
    if (m_given)
        return m_given->gather(ms);
    gatherFor(ms, 0);
}

int SerialPort::gatherReply(int ms, int expect)
{
    if (m_given)
        return m_given->gatherReply(ms, expect);
    return gatherFor(ms, expect);
}

int SerialPort::gatherFor(int ms, int expect)
{
    QDeadlineTimer deadline(ms);
    m_quiet = false;
    const int fd = m_port && !m_gone ? int(m_port->handle()) : -1;
    while (fd >= 0 && !m_gone) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0) {
            m_quiet = true; // nothing came in since the last take
            break;
        }
        if (r < 0)
            break;
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
            m_gone = true;
            break;
        }
        if (p.revents & POLLIN) {
            const qint64 step = std::min<qint64>(GatherStepMs, deadline.remainingTime());
            if (step > 0)
                QThread::msleep(ulong(step));
        }
        takeIn(fd);
        if (expect > 0 && m_taken.size() >= expect) {
            // The whole reply is in: what may still come belongs to no
            // exchange and is dropped before the next send. The caller
            // keeps the rest of the pause.
            m_quiet = true;
            return int(std::max<qint64>(deadline.remainingTime(), 0));
        }
    }
    // The pause is kept whatever happened: the exchange's timing does not change.
    const qint64 left = deadline.remainingTime();
    if (left > 0)
        QThread::msleep(ulong(left));
    return 0;
}

// Everything the driver holds, into m_taken; marks the port gone on a hang-up.
void SerialPort::takeIn(int fd)
{
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // Bounded like the port layer's buffer; the rest stays queued.
            m_taken.append(buf, qsizetype(n));
            if (n < qsizetype(sizeof buf) || m_taken.size() >= 64 * 1024)
                return;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is "nothing now" on a raw line (no minimum count); a hang-up
        // shows as an error here or in the pause's poll.
        if (n < 0 && errno != EAGAIN)
            m_gone = true;
        return;
    }
}

int SerialPort::readQueued(char *dest, int maxCount)
{
    if (m_given)
        return m_given->readQueued(dest, maxCount);
    if (!m_port || maxCount <= 0)
        return 0;
    // What the port layer read between exchanges came first, then what the
    // pause took in, then what the driver holds now. A port gone meanwhile
    // still gives what it had taken in.
    int n = 0;
    if (m_port->isOpen() && m_port->bytesAvailable() > 0)
        n = int(std::max<qint64>(m_port->read(dest, maxCount), 0));
    // A pause that ended quiet has taken in all there was.
    if (n < maxCount && isOpen() && !std::exchange(m_quiet, false))
        takeIn(int(m_port->handle()));
    const int fromTaken = int(std::min<qsizetype>(m_taken.size(), maxCount - n));
    std::memcpy(dest + n, m_taken.constData(), size_t(fromTaken));
    m_taken.remove(0, fromTaken);
    return n + fromTaken;
}
#else
int SerialPort::gatherReply(int ms, int expect)
{
    if (m_given)
        return m_given->gatherReply(ms, expect);
    gather(ms);
    return 0;
}

void SerialPort::gather(int ms)
{
    if (m_given)
        return m_given->gather(ms);
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!isOpen())
            break;
        if (!m_port->waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0)))) {
            if (m_port->error() != QSerialPort::TimeoutError)
                break; // gone: what came before stays taken in
            m_port->clearError();
        }
    }
    const qint64 left = deadline.remainingTime();
    if (left > 0)
        QThread::msleep(ulong(left));
}

int SerialPort::readQueued(char *dest, int maxCount)
{
    if (m_given)
        return m_given->readQueued(dest, maxCount);
    if (!m_port || !m_port->isOpen() || maxCount <= 0)
        return 0;
    if (isOpen()) {
        m_port->waitForReadyRead(0);
        if (m_port->error() == QSerialPort::TimeoutError)
            m_port->clearError();
    }
    const qint64 n = m_port->read(dest, std::min<qint64>(maxCount, m_port->bytesAvailable()));
    return int(std::max<qint64>(n, 0));
}
#endif

void SerialPort::discardInput()
{
    if (m_given)
        return m_given->discardInput();
    if (!isOpen())
        return;
    // Both the driver's queue and what the port layer already pulled in.
    m_port->clear(QSerialPort::Input);
    // Clearing an error that is not there still costs a translated text.
    if (m_port->error() != QSerialPort::NoError)
        m_port->clearError();
    m_taken.clear();
    m_quiet = false;
}

} // namespace qvt
