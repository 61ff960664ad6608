#include "Line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace qvtsim {

Line::~Line()
{
    close();
}

bool Line::open(std::string &error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char *name = ptsname(m_master);
    if (!name) {
        error = std::string("ptsname: ") + std::strerror(errno);
        return false;
    }
    m_slavePath = name;
    // Held for our whole life so that the master never sees a hang-up while the program
    // under test has the port closed.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0) {
        error = "cannot open " + m_slavePath + ": " + std::strerror(errno);
        return false;
    }
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0) {
        error = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B4800);
    cfsetospeed(&tio, B4800);
    if (tcsetattr(m_slave, TCSANOW, &tio) != 0) {
        error = std::string("tcsetattr: ") + std::strerror(errno);
        return false;
    }

    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0 && inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE) >= 0) {
        m_tracking = true;
    } else if (m_watch >= 0) {
        ::close(m_watch);
        m_watch = -1;
    }
    return true;
}

void Line::handleWatch()
{
    if (m_watch < 0)
        return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(m_watch, buf, sizeof buf);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *ev = reinterpret_cast<const inotify_event *>(buf + at);
            if (ev->mask & IN_Q_OVERFLOW) {
                m_tracking = false;  // lost count: from now on always deliver
            } else if (ev->mask & IN_OPEN) {
                if (m_openers++ == 0)
                    tcflush(m_slave, TCIFLUSH);  // a fresh open starts with an empty queue
            } else if (ev->mask & IN_CLOSE) {
                if (m_openers > 0 && --m_openers == 0)
                    tcflush(m_slave, TCIFLUSH);
            }
            at += ssize_t(sizeof(inotify_event) + ev->len);
        }
    }
}

void Line::schedule(const std::string &reply, Clock::time_point start, Clock::duration splitPause,
                    long long tag)
{
    if (start < m_lineFree)
        start = m_lineFree;
    const std::size_t half = reply.size() / 2;
    Clock::time_point due = start;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (i == half && i > 0)
            due += splitPause;
        due += kByteTime;  // a byte is there once its stop bit has gone
        m_out.push_back({due, reply[i], i + 1 == reply.size() ? tag : 0});
    }
    m_lineFree = due;
}

void Line::sendDue(Clock::time_point now)
{
    std::string chunk;
    std::vector<std::pair<std::size_t, long long>> tags;  // (bytes up to a reply's end, its tag)
    while (!m_out.empty() && m_out.front().due <= now) {
        chunk += m_out.front().byte;
        if (m_out.front().tag)
            tags.emplace_back(chunk.size(), m_out.front().tag);
        m_out.pop_front();
    }
    if (chunk.empty() || (m_tracking && m_openers == 0))
        return;
    std::size_t done = 0;
    while (done < chunk.size()) {
        const ssize_t n = write(m_master, chunk.data() + done, chunk.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // queue full (nobody reads): the rest is lost, as on a line
        }
    }
    for (const auto &[end, tag] : tags)
        if (end <= done)
            m_lastTagSent = tag;
}

std::optional<Clock::time_point> Line::nextDue() const
{
    if (m_out.empty())
        return std::nullopt;
    return m_out.front().due;
}

bool Line::receive(std::string &into)
{
    char buf[1024];
    for (;;) {
        const ssize_t n = read(m_master, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, std::size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return true;
        return false;
    }
}

bool Line::lineSetUp() const
{
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0)
        return false;
    return cfgetospeed(&tio) == B4800 && (tio.c_cflag & CSIZE) == CS8 && !(tio.c_cflag & PARENB)
           && !(tio.c_cflag & CSTOPB);
}

void Line::close()
{
    m_out.clear();
    m_lineFree = {};
    m_openers = 0;
    m_tracking = false;
    m_slavePath.clear();
    for (int *fd : {&m_watch, &m_slave, &m_master}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

} // namespace qvtsim
