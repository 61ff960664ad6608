/*
 * Computes a window's statistics and runs the point-taking state machine. start() resets
 * everything and clamps the soak and window lengths, then feed() moves the taker from waiting to
 * soaking to averaging to taken, using each reading's time as its clock. takeEarly(), interrupt()
 * and restartWindow() let the operator step in. All of them share m_now, m_windowOpen and
 * m_window.
 */
#include "PointTaker.h"

#include <algorithm>
#include <cmath>

namespace qvt::calibration {

// Two passes: first the means, then the deviations about them, which give the spreads and the
// least-squares slope. For example, dew points 10.0, 10.1 and 10.2 at t 0, 1 and 2 give stt 2 and
// sty 0.2, so the slope is 0.1 and the drift is 0.2.
Statistics statistics(const std::vector<Sample> &w)
{
    Statistics s;
    const int n = int(w.size());
    s.samples = n;
    if (n == 0)
        return s;
    // Relative to the first reading, so that epoch-sized times lose no digits.
    const double t0 = w.front().t;
    double st = 0, sd = 0, sa = 0, sp = 0;
    for (const Sample &x : w) {
        st += x.t - t0;
        sd += x.dewPointC;
        sa += x.ambientC;
        sp += x.pressureHpa;
    }
    const double mt = st / n;
    s.dewPointC = sd / n;
    s.ambientC = sa / n;
    s.pressureHpa = sp / n;
    double stt = 0, sty = 0, syy = 0, saa = 0;
    for (const Sample &x : w) {
        const double dt = x.t - t0 - mt, dy = x.dewPointC - s.dewPointC, da = x.ambientC - s.ambientC;
        stt += dt * dt;
        sty += dt * dy;
        syy += dy * dy;
        saa += da * da;
    }
    // With one reading the spreads stay 0; with all times equal stt is 0 and so is the drift.
    if (n > 1) {
        s.dewPointStdDevC = std::sqrt(syy / (n - 1));
        s.ambientStdDevC = std::sqrt(saa / (n - 1));
    }
    if (stt > 0.0)
        s.driftC = sty / stt * (w.back().t - t0);
    return s;
}

void PointTaker::start(double soakSeconds, double averagingSeconds)
{
    *this = PointTaker();
    // A negative soak becomes none, and the window lasts at least one second.
    m_soak = std::fmax(0.0, soakSeconds);
    m_averaging = std::fmax(1.0, averagingSeconds);
    m_state = State::WaitingForStable;
}

void PointTaker::cancel()
{
    *this = PointTaker();
}

void PointTaker::startWindow(double t)
{
    m_state = State::Averaging;
    m_windowStart = t;
    m_windowOpen = m_hasLast; // taken early before any reading: the first one opens it
    m_window.clear();
    m_stableThroughout = true;
    m_interrupted = false;
}

int PointTaker::plannedSamples() const
{
    // For example, a 300 s window plans 300 readings and a 1.5 s one plans 2. The 1e-9 keeps a
    // quotient just under a whole number from losing a reading.
    return std::max(2, int(std::floor(m_averaging / CadenceSeconds + 1e-9)));
}

void PointTaker::interrupt()
{
    if (m_state == State::Averaging && m_windowOpen)
        m_interrupted = true;
}

void PointTaker::restartWindow()
{
    if (m_state == State::Idle)
        return;
    m_early = false;
    startWindow(m_now);
    // This overrides startWindow's choice: the reading at m_now was already fed, so the window
    // starts at the next reading's time.
    m_windowOpen = false; // the next reading opens it
}

bool PointTaker::feed(const Sample &s)
{
    if (m_state == State::Idle || m_state == State::Taken)
        return false;
    // Equal times are accepted; only a step back is refused.
    if (!std::isfinite(s.t) || !std::isfinite(s.dewPointC) || !std::isfinite(s.ambientC)
        || !std::isfinite(s.pressureHpa) || (m_hasLast && s.t < m_lastT))
        return false;
    // A missed poll or more inside the window: readings are missing from it.
    if (m_state == State::Averaging && m_windowOpen && m_hasLast && s.t - m_lastT > MaxGapSeconds)
        m_interrupted = true;
    m_lastT = s.t;
    m_hasLast = true;
    m_now = s.t;

    if (m_state == State::WaitingForStable && s.stable) {
        m_state = State::Soaking;
        m_stableSince = s.t;
        m_soakHeld = 0.0;
    } else if (m_state == State::Soaking && !s.stable) {
        m_state = State::WaitingForStable;
        m_soakHeld = 0.0;
        // A reading that breaks the soak is not kept.
        return false;
    }
    if (m_state == State::Soaking) {
        m_soakHeld = s.t - m_stableSince;
        if (m_soakHeld < m_soak)
            return false;
        // This reading ends the soak and opens the window.
        startWindow(s.t);
    }
    if (m_state != State::Averaging)
        return false;
    if (!m_windowOpen) {
        m_windowStart = s.t;
        m_windowOpen = true;
    }
    // The window is [start, start + averaging): a reading at its end belongs
    // to whatever comes next, so n is the same every time at a steady rate.
    if (s.t - m_windowStart >= m_averaging && m_window.size() >= 2) {
        m_state = State::Taken;
        return true;
    }
    m_window.push_back(s);
    if (!s.stable)
        m_stableThroughout = false;
    return false;
}

bool PointTaker::takeEarly()
{
    switch (m_state) {
    case State::Idle:
    case State::Taken:
        return false;
    case State::WaitingForStable:
    case State::Soaking:
        m_early = true;
        // Any reading already at m_now is not in the window; the next fed reading is the first one
        // stored.
        startWindow(m_now);
        return true;
    case State::Averaging:
        // Below two readings the window goes on averaging.
        if (m_window.size() < 2)
            return false;
        m_early = true;
        m_state = State::Taken;
        return true;
    }
    return false;
}

double PointTaker::remainingSeconds() const
{
    if (m_state == State::Soaking)
        return std::fmax(0.0, m_soak - m_soakHeld);
    if (m_state == State::Averaging)
        return m_windowOpen ? std::fmax(0.0, m_averaging - (m_now - m_windowStart)) : m_averaging;
    return 0.0;
}

} // namespace qvt::calibration
