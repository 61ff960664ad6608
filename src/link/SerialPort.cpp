#include "SerialPort.h"

#include <QDeadlineTimer>
#include <QThread>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace qvt {

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::open(const QString &device, QString *error)
{
    close();
    m_name = device;
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(device);
    // Bounded, so a device that floods the line cannot grow memory without end;
    // the rest stays queued in the driver.
    m_port->setReadBufferSize(64 * 1024);
    if (!m_port->open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_port->errorString();
        m_port.reset();
        return false;
    }
    const bool ok = m_port->setBaudRate(4800) && m_port->setDataBits(QSerialPort::Data8)
        && m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop)
        && m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        if (error)
            *error = m_port->errorString();
        close();
        return false;
    }
    // Modem lines do not exist on pseudo-terminals: their failure there is harmless.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    return true;
}

void SerialPort::close()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

bool SerialPort::isOpen() const
{
    return m_port && m_port->isOpen() && m_port->error() != QSerialPort::ResourceError;
}

QString SerialPort::name() const
{
    return m_name;
}

bool SerialPort::writeAndDrain(const char *data, int count, int deadlineMs)
{
    if (!isOpen())
        return false;
    QDeadlineTimer deadline(deadlineMs);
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
    return drain(int(std::max<qint64>(deadline.remainingTime(), 0)));
}

// Returns once the driver's output queue is empty, so the reply pause is
// counted from the end of sending.
bool SerialPort::drain(int deadlineMs)
{
#ifdef Q_OS_UNIX
    const int fd = int(m_port->handle());
    QDeadlineTimer deadline(deadlineMs);
    for (;;) {
        int pending = 0;
        if (::ioctl(fd, TIOCOUTQ, &pending) != 0)
            return isOpen(); // not a tty driver that reports it: nothing to wait for
        if (pending <= 0)
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    ::tcdrain(fd); // the last byte in the shift register
    return isOpen();
#else
    Q_UNUSED(deadlineMs);
    return isOpen();
#endif
}

int SerialPort::readQueued(char *dest, int maxCount)
{
    if (!isOpen() || maxCount <= 0)
        return 0;
    // Pull in what the driver holds without waiting; what does not fit stays queued.
    m_port->waitForReadyRead(0);
    if (m_port->error() == QSerialPort::TimeoutError)
        m_port->clearError();
    const qint64 n = m_port->read(dest, std::min<qint64>(maxCount, m_port->bytesAvailable()));
    return int(std::max<qint64>(n, 0));
}

} // namespace qvt
