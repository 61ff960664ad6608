// qvt-sim: answers like a QVT hygrometer on a pseudo-terminal, paced like its 4800 bit/s line.

#include "Framer.h"
#include "Instrument.h"
#include "Line.h"
#include "Options.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <deque>
#include <unistd.h>

using namespace qvtsim;

namespace {

// Set only by the handlers below and read at the top of the run loop. The handled signals stay
// blocked except inside ppoll, so a handler only runs during the wait, which then ends with EINTR,
// and the loop acts on the flag at once.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_toggle = 0;
// SIGUSR2 flips m_muted: requests are still read and traced but get no reply.
volatile std::sig_atomic_t g_mute = 0;

void onSignal(int)
{
    g_stop = 1;
}

void onToggle(int)
{
    g_toggle = 1;
}

void onMute(int)
{
    g_mute = 1;
}

// Two upper-case hex digits per byte, high nibble first, single spaces between: bytes 0x02 0x3F
// give "02 3F", no bytes an empty string.
std::string hex(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Wall-clock time of steady-clock points, through one offset taken at start: differences
// of two stamps are then steady-clock differences, cut to whole ms only once.
class EpochClock
{
public:
    // Reads the real-time clock and Clock at almost the same instant and keeps their difference in
    // nanoseconds.
    EpochClock()
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        const auto steady = Clock::now();
        m_offsetNs = ((long long)ts.tv_sec * 1'000'000'000 + ts.tv_nsec)
                     - std::chrono::duration_cast<std::chrono::nanoseconds>(steady.time_since_epoch()).count();
    }
    long long ms(Clock::time_point t) const
    {
        return (m_offsetNs + std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count())
               / 1'000'000;
    }

private:
    long long m_offsetNs = 0;
};

// Replaces an old symbolic link, but never a real file someone put there.
bool makeLink(const std::string &path, const std::string &target)
{
    // lstat looks at the link itself, so a stale link to a vanished device is still found and
    // replaced; anything else at the path makes this fail without touching it.
    struct stat st{};
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "qvt-sim: --link %s: exists and is not a symbolic link\n", path.c_str());
            return false;
        }
        unlink(path.c_str());
    }
    if (symlink(target.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "qvt-sim: --link %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// Owns the emulated instrument, the pseudo-terminal line and the framer and drives them all from
// the single loop in run, which sleeps in ppoll until input, a signal or the earliest pending
// deadline.
class Emulator
{
public:
    explicit Emulator(const Options &o) : m_options(o), m_instrument(o) {}

    // Setup goes records file, line, trace, link, then the slave path on stdout, returning 1 at
    // the first failure. Afterwards 1 is returned only when a return of the line failed; stop
    // signals, close conditions and poll or line errors give 0.
    int run()
    {
        if (!m_options.recordsOut.empty() && !writeRecords())
            return 1;
        std::string error;
        if (!m_line.open(error)) {
            std::fprintf(stderr, "qvt-sim: %s\n", error.c_str());
            return 1;
        }
        if (!m_options.trace.empty()) {
            m_trace = std::fopen(m_options.trace.c_str(), "w");
            if (!m_trace) {
                std::fprintf(stderr, "qvt-sim: --trace %s: %s\n", m_options.trace.c_str(), std::strerror(errno));
                return 1;
            }
        }
        if (!m_options.link.empty()) {
            if (!makeLink(m_options.link, m_line.slavePath()))
                return 1;
            m_linked = true;
        }
        std::printf("%s\n", m_line.slavePath().c_str());
        std::fflush(stdout);

        const auto started = Clock::now();
        std::optional<Clock::time_point> closeAt;
        if (m_options.closeAfterSeconds)
            closeAt = started + std::chrono::seconds(*m_options.closeAfterSeconds);
        planOutages(started);

        sigset_t blocked, waiting;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGHUP);
        sigaddset(&blocked, SIGUSR1);
        sigaddset(&blocked, SIGUSR2);
        // The old mask is kept in waiting and handed to ppoll, which installs it only for the
        // wait: a signal arriving after the flag checks is delivered inside the wait instead of
        // lying pending until the next timeout.
        sigprocmask(SIG_BLOCK, &blocked, &waiting);

        std::optional<Clock::time_point> drainedAt;
        while (!g_stop) {
            // A toggle makes an open line vanish and brings a gone one back; a failed return ends
            // the loop with m_failed set.
            if (g_toggle) {
                g_toggle = 0;
                if (m_line.isOpen())
                    vanish(Clock::now());
                else if (!comeBack(Clock::now()))
                    break;
            }
            if (g_mute) {
                g_mute = 0;
                m_muted = !m_muted;
                traceEvent(Clock::now(), m_muted ? "mute" : "unmute");
            }
            if (m_planAt && Clock::now() >= *m_planAt) {
                // A step acts only if it changes the line's state: a planned vanish while the line
                // is already gone, say after SIGUSR1, is used up without effect.
                const bool gone = m_plan.front().vanish;
                m_plan.pop_front();
                const auto at = Clock::now();
                // The next step counts from this one, so every outage and every spell of
                // line lasts at least its time, however late this one came.
                m_planAt.reset();
                if (!m_plan.empty())
                    m_planAt = at + m_plan.front().after;
                if (gone && m_line.isOpen())
                    vanish(at);
                else if (!gone && !m_line.isOpen() && !comeBack(at))
                    break;
            }
            const auto now = Clock::now();
            m_line.sendDue(now);
            handleFrames(m_framer.take(now));
            reportDropped();

            if (closeAt && now >= *closeAt)
                break;
            // The last reply is given time to reach the far end before the
            // line goes: a closed master throws away what the slave has not read.
            if (m_options.closeAfterRequests && m_requests >= *m_options.closeAfterRequests
                && m_line.idle() && !drainedAt)
                drainedAt = now + std::chrono::milliseconds(300);
            if (drainedAt && now >= *drainedAt)
                break;

            // The wait ends at the earliest of the line's next send, the framer's deadline, both
            // close times and the next planned step; with none of them ppoll has no timeout.
            std::optional<Clock::time_point> wake = m_line.nextDue();
            for (const auto &t : {m_framer.deadline(), closeAt, drainedAt, m_planAt})
                if (t && (!wake || *t < *wake))
                    wake = t;

            timespec timeout{};
            timespec *timeoutPtr = nullptr;
            if (wake) {
                // A deadline already passed becomes a zero wait, so ppoll only checks the
                // descriptors and never gets a negative timespec.
                const auto wait = std::max(Clock::duration::zero(), *wake - Clock::now());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
                timeout.tv_sec = ns / 1'000'000'000;
                timeout.tv_nsec = ns % 1'000'000'000;
                timeoutPtr = &timeout;
            }
            // A negative descriptor (the line is gone) is skipped by ppoll.
            pollfd fds[2] = {{m_line.masterFd(), POLLIN, 0}, {m_line.watchFd(), POLLIN, 0}};
            const int ready = ppoll(fds, 2, timeoutPtr, &waiting);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "qvt-sim: poll: %s\n", std::strerror(errno));
                break;
            }
            // Opens first: a request can only follow the open that made it possible.
            if (m_line.watchFd() >= 0 && (fds[1].revents & POLLIN))
                m_line.handleWatch();
            if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
                std::string bytes;
                // Only a failed read that brought no bytes together with POLLERR ends the loop;
                // otherwise whatever was read, possibly nothing, goes on.
                if (!m_line.receive(bytes) && bytes.empty() && (fds[0].revents & POLLERR)) {
                    std::fprintf(stderr, "qvt-sim: line error\n");
                    break;
                }
                const auto at = Clock::now();
                // Past the request limit the bytes are still read off the line, but never framed.
                if (m_options.closeAfterRequests && m_requests >= *m_options.closeAfterRequests)
                    continue;  // closing: nothing more is taken in
                m_framer.feed(bytes.data(), bytes.size(), at);
            }
        }
        shutdown();
        return m_failed ? 1 : 0;
    }

private:
    struct Planned
    {
        std::chrono::milliseconds after;  // from the step before, or from the start
        bool vanish;
    };

    // Flattens the outages into a queue of steps, each timed from the one before: outages {1000,
    // 500} and {2000, none} give vanish 1 s after the start, return 0.5 s later, vanish 2 s after
    // that, and the line then stays gone. Only the front step gets an absolute time.
    void planOutages(Clock::time_point started)
    {
        for (const Options::Outage &o : m_options.outages) {
            m_plan.push_back({std::chrono::milliseconds(o.vanishMs), true});
            if (o.returnMs)
                m_plan.push_back({std::chrono::milliseconds(*o.returnMs), false});
        }
        if (!m_plan.empty())
            m_planAt = started + m_plan.front().after;
    }

    // As an unplugged adapter: the far end's open port hangs up, the device and the link go,
    // and whatever was still to be sent is lost.
    void vanish(Clock::time_point at)
    {
        const long long sent = m_line.lastTagSent();
        m_line.close();
        // A fresh framer discards any half-received request, so bytes from the next device are not
        // joined to it.
        m_framer = Framer();
        if (m_linked)
            unlink(m_options.link.c_str());
        m_linked = false;
        std::string note = "vanish";
        if (m_options.stamp)
            note += " last-stamp " + std::to_string(sent);
        traceEvent(at, note);
    }

    // Plugged in again: a new device, the same link path.
    bool comeBack(Clock::time_point at)
    {
        std::string error;
        if (!m_line.open(error)) {
            std::fprintf(stderr, "qvt-sim: return: %s\n", error.c_str());
            m_failed = true;
            return false;
        }
        if (!m_options.link.empty()) {
            if (!makeLink(m_options.link, m_line.slavePath())) {
                m_failed = true;
                return false;
            }
            m_linked = true;
        }
        if (m_options.returnSerial)
            m_instrument.setSerial(*m_options.returnSerial);
        traceEvent(at, "return " + m_line.slavePath());
        std::printf("%s\n", m_line.slavePath().c_str());
        std::fflush(stdout);
        return true;
    }

    // Events go in as comment lines: no TAB, so a reader of frame lines passes them by.
    void traceEvent(Clock::time_point at, const std::string &what)
    {
        // Each event is written as "# <ms> <text>" and flushed so the trace can be read while the
        // emulator runs.
        if (!m_trace)
            return;
        std::fprintf(m_trace, "# %lld %s\n", m_epoch.ms(at), what.c_str());
        std::fflush(m_trace);
    }

    // One line per record, its index, a TAB and its bytes in hex; run calls this before opening
    // the line, so a failure here leaves stdout empty.
    bool writeRecords()
    {
        FILE *f = std::fopen(m_options.recordsOut.c_str(), "w");
        if (!f) {
            std::fprintf(stderr, "qvt-sim: --records-out %s: %s\n", m_options.recordsOut.c_str(),
                         std::strerror(errno));
            return false;
        }
        for (int i = 0; i < Instrument::kRecordCount; ++i)
            std::fprintf(f, "%d\t%s\n", i, hex(m_instrument.record(i)).c_str());
        if (std::fclose(f) != 0) {
            std::fprintf(stderr, "qvt-sim: --records-out %s: %s\n", m_options.recordsOut.c_str(),
                         std::strerror(errno));
            return false;
        }
        return true;
    }

    // Byte 2 of each frame serves as the command letter for every per-letter option. Each frame up
    // to the request limit is counted and traced, whether it is answered, ignored or kept silent.
    void handleFrames(const std::vector<Frame> &frames)
    {
        for (const Frame &f : frames) {
            if (m_options.closeAfterRequests && m_requests >= *m_options.closeAfterRequests)
                return;
            ++m_requests;
            if (m_trace) {
                std::fprintf(m_trace, "%lld\t%s\n", m_epoch.ms(f.end), hex(f.bytes).c_str());
                std::fflush(m_trace);
            }
            std::optional<std::string> reply = m_instrument.answer(f.bytes);
            if (!reply) {
                if (m_options.verbose)
                    std::fprintf(stderr, "qvt-sim: ignored frame %s\n", hex(f.bytes).c_str());
                continue;
            }
            // answer has already run, so a silenced request still reaches the instrument; only its
            // reply is held back.
            if (!m_options.answers(f.bytes[2]) || m_muted || m_instrument.scheduledSilent())
                continue;
            // Garbage keeps the reply's length and replaces its bytes. A line not set up, with
            // strictLine off, sends the reply as is and prints a note once per run.
            if ((m_options.garbage && m_options.faulty(f.bytes[2])) || (m_options.strictLine && !m_line.lineSetUp()))
                reply = m_instrument.randomBytes(reply->size());
            else if (!m_line.lineSetUp() && !m_warnedLine) {
                std::fprintf(stderr, "qvt-sim: note: the port is not set to 4800 baud 8N1\n");
                m_warnedLine = true;
            }
            // The reply starts the delay after the request's end but never in the past: a frame
            // ending at 1000 ms with a 20 ms delay starts at 1020 ms, or at 1030 ms if handled
            // only then.
            const auto start = std::max(Clock::now(), f.end + std::chrono::milliseconds(m_options.replyDelayMs(f.bytes[2])));
            // Only replies to 't' carry the instrument's last stamp as tag; vanish traces the tag
            // of the last one sent.
            const long long tag = f.bytes[2] == 't' ? m_instrument.lastStamp() : 0;
            m_line.schedule(*reply, start, std::chrono::milliseconds(m_options.splitMsFor(f.bytes[2])), tag);
        }
    }

    void reportDropped()
    {
        const std::string dropped = m_framer.takeDropped();
        if (m_options.verbose && !dropped.empty())
            std::fprintf(stderr, "qvt-sim: dropped %s\n", hex(dropped).c_str());
    }

    void shutdown()
    {
        m_line.close();
        if (m_linked)
            unlink(m_options.link.c_str());
        if (m_trace)
            std::fclose(m_trace);
        m_trace = nullptr;
    }

    const Options &m_options;
    EpochClock m_epoch;
    std::deque<Planned> m_plan;
    std::optional<Clock::time_point> m_planAt;  // when the front of m_plan is due
    bool m_failed = false;
    Instrument m_instrument;
    Line m_line;
    Framer m_framer;
    FILE *m_trace = nullptr;
    bool m_linked = false;
    bool m_warnedLine = false;
    bool m_muted = false; // SIGUSR2: the cable is off at the instrument's end
    int m_requests = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Options are parsed first, so --help and bad options exit before any handler is set or file
    // opened.
    const Options options = parseOptions(argc, argv);

    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    struct sigaction toggle{};
    toggle.sa_handler = onToggle;
    sigemptyset(&toggle.sa_mask);
    sigaction(SIGUSR1, &toggle, nullptr);
    struct sigaction mute{};
    mute.sa_handler = onMute;
    sigemptyset(&mute.sa_mask);
    sigaction(SIGUSR2, &mute, nullptr);
    // With SIGPIPE ignored, a write to a closed peer returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    Emulator emulator(options);
    return emulator.run();
}
