#pragma once

// The pseudo-terminal that stands in for the serial line, and the pacing of replies on it.

#include "Framer.h"

#include <deque>
#include <optional>
#include <string>

namespace qvtsim {

class Line
{
public:
    // One byte at 4800 bit/s with a start and a stop bit: 10 bit times.
    static constexpr auto kByteTime = std::chrono::microseconds(10'000'000 / 4800);

    Line() = default;
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;
    ~Line();

    // Opens the pseudo-terminal; on failure returns false with a message in `error`.
    bool open(std::string &error);
    const std::string &slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    int watchFd() const { return m_watch; }

    // Queues `reply` to start at `start` (or after what is already queued), one byte every
    // kByteTime, with `splitPause` between its two halves. A non-zero `tag` is reported by
    // lastTagSent() once the reply's last byte has been written.
    void schedule(const std::string &reply, Clock::time_point start, Clock::duration splitPause,
                  long long tag = 0);
    long long lastTagSent() const { return m_lastTagSent; }
    // Writes the bytes that are due; drops them while nobody but us has the port open,
    // as a real line does when the far end is closed.
    void sendDue(Clock::time_point now);
    std::optional<Clock::time_point> nextDue() const;
    bool idle() const { return m_out.empty(); }

    // Reads what the far end has sent; false when the master reports an error.
    bool receive(std::string &into);
    // Follows opens and closes of the slave by other processes.
    void handleWatch();

    // True when the far end has set 4800 baud, 8 data bits, no parity, one stop bit.
    bool lineSetUp() const;

    // Closes the pseudo-terminal: the far end's open port sees a hang-up. open() may follow.
    void close();
    bool isOpen() const { return m_master >= 0; }

private:
    struct Pending
    {
        Clock::time_point due;
        char byte;
        long long tag;  // on a reply's last byte only
    };

    int m_master = -1;
    int m_slave = -1;
    int m_watch = -1;
    int m_openers = 0;       // opens of the slave by others, minus their closes
    bool m_tracking = false; // whether m_openers can be trusted
    std::string m_slavePath;
    std::deque<Pending> m_out;
    Clock::time_point m_lineFree{};
    long long m_lastTagSent = 0;
};

} // namespace qvtsim
