#pragma once

// A link clock the test moves by hand: the cadence, overruns and job fitting
// play out in virtual milliseconds, none of them waited for.

#include "LinkClock.h"

#include <optional>

namespace qvt::test {

class ManualClock : public LinkClock
{
public:
    using ms = std::chrono::milliseconds;

    explicit ManualClock(qint64 wallMs) : m_wall(wallMs) {}

    TimePoint now() const override { return m_now; }
    qint64 wallMs() const override { return m_wall; }
    void wakeAt(TimePoint deadline, std::function<void()> wake) override
    {
        m_deadline = deadline;
        m_wake = std::move(wake);
    }
    void cancelWake() override { m_deadline.reset(); }

    // Milliseconds since the clock was made.
    qint64 elapsed() const { return std::chrono::duration_cast<ms>(m_now - Start).count(); }

    // Time spent inside a poll or a job: the link is busy, nobody is woken.
    void pass(ms d)
    {
        m_now += d;
        m_wall += d.count();
    }
    // The wall clock set or slewed while the monotonic clock goes on.
    void stepWall(ms d) { m_wall += d.count(); }

    // Link thread, between jobs: time goes on by d, and the link is woken at
    // every deadline on the way, as its timer would.
    void advance(ms d)
    {
        const TimePoint end = m_now + d;
        while (m_deadline && *m_deadline <= end) {
            if (*m_deadline > m_now)
                pass(std::chrono::duration_cast<ms>(*m_deadline - m_now));
            m_deadline.reset();
            const std::function<void()> wake = m_wake;
            wake();
        }
        if (end > m_now)
            pass(std::chrono::duration_cast<ms>(end - m_now));
    }

private:
    static constexpr TimePoint Start{std::chrono::hours(1000)};
    TimePoint m_now = Start;
    qint64 m_wall;
    std::optional<TimePoint> m_deadline;
    std::function<void()> m_wake;
};

} // namespace qvt::test
