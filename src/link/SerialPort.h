#pragma once

#include "PortIo.h"

#include <QSerialPort>
#include <memory>

namespace qvt {

// The instrument's line: 4800 bit/s, 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS held off, opened exclusively. Owned and used by
// the link thread only.
class SerialPort : public PortIo
{
public:
    SerialPort();
    ~SerialPort() override;

    // Opens and sets up the device; false (with a reason) when it does not
    // exist, is in use or cannot be set up.
    bool open(const QString &device, QString *error = nullptr);
    void close();

    bool writeAndDrain(const char *data, int count, int deadlineMs) override;
    int readQueued(char *dest, int maxCount) override;
    bool isOpen() const override;
    QString name() const override;

private:
    bool drain(int deadlineMs);
    std::unique_ptr<QSerialPort> m_port;
    QString m_name;
};

} // namespace qvt
