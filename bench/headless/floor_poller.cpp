// The floor for one headless reading: what a hand-written poller needs at
// the least to do the same job, with nothing else around it. Plain POSIX, no
// Qt, no threads. Each second: send the telemetry request, sleep to the end
// of the 500 ms pause, read once, format the log line and a CSV row of the
// same size as the program's, append each with one write to a file kept
// open, sleep to the next second. No checks of a file deleted meanwhile, no
// recovery, no events: it measures the cost of the work itself.
//
//   floor_poller DEVICE DIR
//   floor_poller --wakes-only
//
// With --wakes-only it keeps the same two wake-ups a second (the whole
// second, the end of the pause) and does nothing else: what the machine
// charges for waking alone, below any work.
//
// Ends on SIGTERM or SIGINT.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

timespec plusMs(timespec t, long ms)
{
    t.tv_nsec += (ms % 1000) * 1000000L;
    t.tv_sec += ms / 1000 + t.tv_nsec / 1000000000L;
    t.tv_nsec %= 1000000000L;
    return t;
}

void sleepUntil(const timespec &t)
{
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && !g_stop) {
    }
}

int s16(const unsigned char *p) { return short((p[0] << 8) | p[1]); }

// raw / 100 with two decimals, as the displays show it below 100.
int fixed2(char *out, std::size_t n, int raw)
{
    const int a = raw < 0 ? -raw : raw;
    return std::snprintf(out, n, "%s%d.%02d", raw < 0 ? "-" : "", a / 100, a % 100);
}

// Ends on a signal from here on. The first poll on the next whole second of
// the wall clock, as the program does: its time on the monotonic clock.
timespec startOnWholeSecond()
{
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    timespec wall{}, next{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &next);
    return plusMs(next, 1000 - wall.tv_nsec / 1000000L);
}

int wakesOnly()
{
    timespec next = startOnWholeSecond();
    while (!g_stop) {
        sleepUntil(next);
        sleepUntil(plusMs(next, 15 + 500));
        next = plusMs(next, 1000);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--wakes-only") == 0)
        return wakesOnly();
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_poller DEVICE DIR | floor_poller --wakes-only\n");
        return 2;
    }
    const int port = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port < 0) {
        std::perror(argv[1]);
        return 1;
    }
    termios t{};
    tcgetattr(port, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B4800);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(port, TCSANOW, &t);

    char path[4096];
    std::snprintf(path, sizeof path, "%s/jrt1.txt", argv[2]);
    const int log = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::snprintf(path, sizeof path, "%s/jrt1.csv", argv[2]);
    const int csv = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (log < 0 || csv < 0) {
        std::perror("log");
        return 1;
    }
    timespec next = startOnWholeSecond();
    timespec wall{};
    unsigned char rx[512];
    int count = 0;
    while (!g_stop) {
        sleepUntil(next);
        if (g_stop)
            break;
        static const char request[] = "01t?end";
        [[maybe_unused]] const auto w = ::write(port, request, 7);
        // 7 bytes at 4800 bit/s are on the line for 15 ms; the pause follows.
        sleepUntil(plusMs(next, 15 + 500));
        const ssize_t n = ::read(port, rx, sizeof rx);
        if (n >= 32) {
            ++count;
            clock_gettime(CLOCK_REALTIME, &wall);
            tm local{};
            localtime_r(&wall.tv_sec, &local);
            const int dew = s16(rx), rh = s16(rx + 10), amb = s16(rx + 14), mirror = s16(rx + 16);
            char a[16], b[16], c[16], d[16];
            fixed2(a, sizeof a, dew);
            fixed2(b, sizeof b, rh);
            fixed2(c, sizeof c, amb);
            fixed2(d, sizeof d, mirror);
            char line[256];
            int len = std::snprintf(line, sizeof line, "%d\t%02d:%02d:%02d\t%d\t%d\t%d\t%s\t%s\t%s\t%s\t%d\t%d\r\n", count,
                                    local.tm_hour, local.tm_min, local.tm_sec, dew, rh, amb, a, b, c, d, rx[7], s16(rx + 12));
            [[maybe_unused]] const auto l = ::write(log, line, std::size_t(len));
            // A CSV row of the program's size (about 180 bytes): time, count,
            // serial, the readings and a few derived quantities.
            const double rhv = rh / 100.0, dewv = dew / 100.0, ambv = amb / 100.0;
            len = std::snprintf(line, sizeof line,
                                "%04d-%02d-%02dT%02d:%02d:%02d+00:00,%d,4660,%.2f,%.2f,%.2f,%.2f,%d,%d,%.2f,%.2f,%.3f,%.1f,"
                                "%.4f,%.2f,1013.25,instrument,,,,\r\n",
                                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                local.tm_sec, count, dewv, rhv, ambv, mirror / 100.0, rx[7], s16(rx + 12), dewv - 0.5,
                                rhv * 0.01 * 31.7, rhv * 123.4, ambv + 273.15, rhv / 7.0, dewv * 1.1);
            [[maybe_unused]] const auto m = ::write(csv, line, std::size_t(len));
        }
        next = plusMs(next, 1000);
    }
    ::close(log);
    ::close(csv);
    ::close(port);
    return 0;
}
