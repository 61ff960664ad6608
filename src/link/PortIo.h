#pragma once

#include <QByteArray>
#include <QString>

namespace qvt {

// The port operations an exchange needs. SerialPort is the real one; tests
// feed the channel from an in-memory peer.
class PortIo
{
public:
    virtual ~PortIo() = default;

    // Writes the bytes and returns once they have left the port (transmit
    // empty), or false when the write failed or did not finish within
    // deadlineMs.
    virtual bool writeAndDrain(const char *data, int count, int deadlineMs) = 0;

    // Moves at most maxCount of the bytes already queued into dest without
    // waiting; the rest stay queued. Returns the number of bytes moved.
    virtual int readQueued(char *dest, int maxCount) = 0;

    // Drops every byte received and not yet read, so the tail of a late
    // reply cannot be taken for the start of the next one.
    virtual void discardInput() = 0;

    // True while the port is usable (open, not hung up).
    virtual bool isOpen() const = 0;

    virtual QString name() const = 0;
};

} // namespace qvt
