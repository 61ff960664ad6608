#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <thread>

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

    // The pause of an exchange. A port may take in what arrives meanwhile,
    // so that a device unplugged mid-pause cannot take a whole reply with it;
    // readQueued then delivers it as if it had waited in the driver.
    virtual void gather(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // The same for a reply of a known length: may return as soon as expect
    // bytes are in, with the rest of the pause still owed to the instrument.
    // Returns the milliseconds of the pause left (0: it was kept whole).
    virtual int gatherReply(int ms, int expect)
    {
        (void)expect;
        gather(ms);
        return 0;
    }

    // True while the port is usable (open, not hung up).
    virtual bool isOpen() const = 0;

    virtual QString name() const = 0;
};

} // namespace qvt
