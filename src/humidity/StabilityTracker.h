#pragma once

#include "Humidity.h"

#include <deque>
#include <string_view>

namespace qvt::humidity {

enum class Verdict { InsufficientData, Stable, NotStable };

// A short text for the page, in UTF-8: "Stabilny" / "Stable", "Niestabilny" /
// "Not stable", "Za mało danych" / "Insufficient data".
std::string_view verdictText(Verdict verdict, Language language);

struct StabilityLimits
{
    double windowSeconds = 600.0;  // the operator's window
    double maxDriftPerHour = 0.10; // |drift| at most this, °C/h
    double maxStdDev = 0.05;       // standard deviation at most this, °C
    int minSamples = 10;           // fewer samples in the window: no verdict
};

struct Stability
{
    Verdict verdict = Verdict::InsufficientData;
    double driftPerHour = 0.0;   // least-squares slope, °C/h (0 until computable)
    double stdDev = 0.0;         // sample standard deviation about the mean, °C
    int samples = 0;             // samples in the window
    double coveredSeconds = 0.0; // time from the oldest to the newest sample in the window
    double sinceSeconds = 0.0;   // time of the sample at which the verdict began
    double heldSeconds = 0.0;    // newest time - sinceSeconds
};

// Drift and spread of the dew point over a sliding time window. Each sample costs
// O(1) amortised: running sums of times and values, taken relative to an origin
// inside the window so that a week of one-a-second samples loses no precision;
// the sums are rebuilt from the window (new origin, no accumulated rounding) once
// the origin has aged by a whole window.
//
// A verdict needs at least minSamples samples covering at least half the window.
// Gaps are fine; a gap longer than the window empties it. A sample earlier than
// the previous one (a clock set back) starts the window afresh; a non-finite one
// is ignored.
class StabilityTracker
{
public:
    explicit StabilityTracker(const StabilityLimits &limits = {});

    // False, and nothing changed, if a limit is not finite, the window is not
    // positive, a maximum is negative or minSamples is below 3.
    bool setLimits(const StabilityLimits &limits);
    const StabilityLimits &limits() const { return m_limits; }

    // timeSeconds: any clock in seconds that does not go back (seconds since the
    // epoch are fine). Returns the status after this sample.
    const Stability &add(double timeSeconds, double dewPointC);
    const Stability &status() const { return m_status; }
    void clear();

private:
    struct Sample
    {
        double t;
        double y;
    };

    void trim(double newestTime);
    void rebuild();
    void evaluate(double newestTime);

    StabilityLimits m_limits;
    std::deque<Sample> m_samples;
    // Sums of dt = t - m_t0 and dy = y - m_y0 over the window.
    double m_t0 = 0.0, m_y0 = 0.0;
    double m_st = 0.0, m_sy = 0.0, m_stt = 0.0, m_syy = 0.0, m_sty = 0.0;
    bool m_started = false; // a verdict (and its since time) exists
    Stability m_status;
};

} // namespace qvt::humidity
