#pragma once

#include <QtGlobal>
#include <vector>

namespace qvt::calibration {

// One reading of the reference as a point sees it.
struct Sample
{
    double t = 0.0;   // monotonic seconds: the taker's clock
    qint64 wallMs = 0; // ms since the epoch, for the record
    double dewPointC = 0.0;
    double ambientC = 0.0;
    double pressureHpa = 0.0;
    bool stable = false; // the stability monitor's verdict at this reading
};

struct Statistics
{
    int samples = 0;
    double dewPointC = 0.0;
    double dewPointStdDevC = 0.0; // sample standard deviation (n - 1)
    double driftC = 0.0;          // least-squares slope times the window's span
    double ambientC = 0.0;
    double ambientStdDevC = 0.0;
    double pressureHpa = 0.0;
};

// Means, spreads and drift of a window. Empty window: all zero.
Statistics statistics(const std::vector<Sample> &window);

// Takes one point: waits until the monitor says stable, soaks while it stays
// stable, then averages over a window. Fed readings, it keeps no clock of its
// own: the readings' times are its clock, so it stands still while none come.
//
// Stability lost while soaking sends it back to waiting; lost while averaging,
// the window goes on and the point says it was not stable throughout (the
// drift and spread components carry the effect). The operator may take the
// point early: from waiting or soaking the window starts at once; inside the
// window it ends with what it has (at least two readings).
//
// The poll's cadence is one second, so a window of A seconds plans floor(A)
// readings. A port lost or silent inside the window (interrupt(), or a gap of
// more than MaxGapSeconds between two readings) marks the window interrupted;
// one that ends interrupted and short of its plan waits for the operator:
// keep it as it is, or start the window again (restartWindow()).
class PointTaker
{
public:
    enum class State { Idle, WaitingForStable, Soaking, Averaging, Taken };

    static constexpr double CadenceSeconds = 1.0;
    static constexpr double MaxGapSeconds = 2.5;

    void start(double soakSeconds, double averagingSeconds);
    void cancel();
    // The reading's time must not go back; one that does, or has a non-finite
    // value, is ignored. Returns true when this reading completed the point.
    bool feed(const Sample &s);
    // False when there is nothing to take (idle, taken, or a window of fewer
    // than two readings).
    bool takeEarly();
    // The port was lost or a poll went unanswered: marks an open window.
    void interrupt();
    // After an interrupted window: a fresh one from the next reading.
    void restartWindow();

    State state() const { return m_state; }
    bool early() const { return m_early; }
    bool stableThroughout() const { return m_stableThroughout; }
    double soakHeldSeconds() const { return m_soakHeld; }
    double soakSeconds() const { return m_soak; }
    double averagingSeconds() const { return m_averaging; }
    int plannedSamples() const;
    bool interrupted() const { return m_interrupted; }
    // Taken, interrupted and with fewer readings than planned.
    bool shortOfPlan() const
    {
        return m_state == State::Taken && m_interrupted && int(m_window.size()) < plannedSamples();
    }
    // Seconds left of the soak or the window; 0 in the other states.
    double remainingSeconds() const;
    const std::vector<Sample> &window() const { return m_window; }

private:
    void startWindow(double t);

    State m_state = State::Idle;
    double m_soak = 600.0;
    double m_averaging = 300.0;
    double m_lastT = 0.0;
    bool m_hasLast = false;
    double m_stableSince = 0.0;
    double m_soakHeld = 0.0;
    double m_windowStart = 0.0;
    bool m_windowOpen = false;
    double m_now = 0.0;
    bool m_early = false;
    bool m_stableThroughout = true;
    bool m_interrupted = false;
    std::vector<Sample> m_window;
};

} // namespace qvt::calibration
