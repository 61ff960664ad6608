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
#include <unistd.h>

using namespace qvtsim;

namespace {

volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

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

long long epochMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000;
}

// Replaces an old symbolic link, but never a real file someone put there.
bool makeLink(const std::string &path, const std::string &target)
{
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

class Emulator
{
public:
    explicit Emulator(const Options &o) : m_options(o), m_instrument(o) {}

    int run()
    {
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

        sigset_t blocked, waiting;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGHUP);
        sigprocmask(SIG_BLOCK, &blocked, &waiting);

        std::optional<Clock::time_point> drainedAt;
        while (!g_stop) {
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

            std::optional<Clock::time_point> wake = m_line.nextDue();
            for (const auto &t : {m_framer.deadline(), closeAt, drainedAt})
                if (t && (!wake || *t < *wake))
                    wake = t;

            timespec timeout{};
            timespec *timeoutPtr = nullptr;
            if (wake) {
                const auto wait = std::max(Clock::duration::zero(), *wake - Clock::now());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
                timeout.tv_sec = ns / 1'000'000'000;
                timeout.tv_nsec = ns % 1'000'000'000;
                timeoutPtr = &timeout;
            }
            pollfd fds[2] = {{m_line.masterFd(), POLLIN, 0}, {m_line.watchFd(), POLLIN, 0}};
            const int ready = ppoll(fds, m_line.watchFd() >= 0 ? 2 : 1, timeoutPtr, &waiting);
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
                if (!m_line.receive(bytes) && bytes.empty() && (fds[0].revents & POLLERR)) {
                    std::fprintf(stderr, "qvt-sim: line error\n");
                    break;
                }
                const auto at = Clock::now();
                if (m_options.closeAfterRequests && m_requests >= *m_options.closeAfterRequests)
                    continue;  // closing: nothing more is taken in
                m_framer.feed(bytes.data(), bytes.size(), at);
            }
        }
        shutdown();
        return 0;
    }

private:
    void handleFrames(const std::vector<Frame> &frames)
    {
        for (const Frame &f : frames) {
            if (m_options.closeAfterRequests && m_requests >= *m_options.closeAfterRequests)
                return;
            ++m_requests;
            if (m_trace) {
                std::fprintf(m_trace, "%lld\t%s\n", epochMs() - msAgo(f.end), hex(f.bytes).c_str());
                std::fflush(m_trace);
            }
            std::optional<std::string> reply = m_instrument.answer(f.bytes);
            if (!reply) {
                if (m_options.verbose)
                    std::fprintf(stderr, "qvt-sim: ignored frame %s\n", hex(f.bytes).c_str());
                continue;
            }
            if (!m_options.answers(f.bytes[2]))
                continue;
            if (m_options.garbage || (m_options.strictLine && !m_line.lineSetUp()))
                reply = m_instrument.randomBytes(reply->size());
            else if (!m_line.lineSetUp() && !m_warnedLine) {
                std::fprintf(stderr, "qvt-sim: note: the port is not set to 4800 baud 8N1\n");
                m_warnedLine = true;
            }
            const auto start = std::max(Clock::now(), f.end + std::chrono::milliseconds(m_options.replyDelayMs()));
            m_line.schedule(*reply, start, std::chrono::milliseconds(m_options.splitMs));
        }
    }

    static long long msAgo(Clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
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
    Instrument m_instrument;
    Line m_line;
    Framer m_framer;
    FILE *m_trace = nullptr;
    bool m_linked = false;
    bool m_warnedLine = false;
    int m_requests = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const Options options = parseOptions(argc, argv);

    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Emulator emulator(options);
    return emulator.run();
}
