#include "StabilityTracker.h"

#include <cmath>

namespace qvt::humidity {

namespace {

bool valid(const StabilityLimits &l)
{
    return std::isfinite(l.windowSeconds) && l.windowSeconds > 0.0 && std::isfinite(l.maxDriftPerHour)
           && l.maxDriftPerHour >= 0.0 && std::isfinite(l.maxStdDev) && l.maxStdDev >= 0.0 && l.minSamples >= 3;
}

} // namespace

std::string_view verdictText(Verdict verdict, Language language)
{
    const bool pl = language == Language::Polish;
    switch (verdict) {
    case Verdict::InsufficientData:
        return pl ? "Za mało danych" : "Insufficient data";
    case Verdict::Stable:
        return pl ? "Stabilny" : "Stable";
    case Verdict::NotStable:
        return pl ? "Niestabilny" : "Not stable";
    }
    return {};
}

StabilityTracker::StabilityTracker(const StabilityLimits &limits)
{
    if (valid(limits))
        m_limits = limits;
}

bool StabilityTracker::setLimits(const StabilityLimits &limits)
{
    if (!valid(limits))
        return false;
    m_limits = limits;
    if (!m_samples.empty()) {
        const double newest = m_samples.back().t;
        trim(newest);
        evaluate(newest);
    }
    return true;
}

void StabilityTracker::clear()
{
    m_samples.clear();
    m_st = m_sy = m_stt = m_syy = m_sty = 0.0;
    m_started = false;
    m_status = {};
}

const Stability &StabilityTracker::add(double t, double y)
{
    if (!std::isfinite(t) || !std::isfinite(y))
        return m_status;
    if (!m_samples.empty() && t < m_samples.back().t)
        clear();
    if (m_samples.empty()) {
        m_t0 = t;
        m_y0 = y;
    }
    m_samples.push_back({t, y});
    const double dt = t - m_t0, dy = y - m_y0;
    m_st += dt;
    m_sy += dy;
    m_stt += dt * dt;
    m_syy += dy * dy;
    m_sty += dt * dy;
    trim(t);
    evaluate(t);
    return m_status;
}

void StabilityTracker::trim(double newest)
{
    const double oldestKept = newest - m_limits.windowSeconds;
    while (!m_samples.empty() && m_samples.front().t < oldestKept) {
        const double dt = m_samples.front().t - m_t0, dy = m_samples.front().y - m_y0;
        m_st -= dt;
        m_sy -= dy;
        m_stt -= dt * dt;
        m_syy -= dy * dy;
        m_sty -= dt * dy;
        m_samples.pop_front();
    }
    // Each sample takes part in at most two rebuilds: O(1) amortised.
    if (!m_samples.empty() && m_samples.front().t - m_t0 > m_limits.windowSeconds)
        rebuild();
}

void StabilityTracker::rebuild()
{
    // Origin: the oldest time and the mean value, so the sums hold small numbers.
    double mean = 0.0;
    for (const Sample &s : m_samples)
        mean += s.y;
    m_t0 = m_samples.front().t;
    m_y0 = mean / double(m_samples.size());
    m_st = m_sy = m_stt = m_syy = m_sty = 0.0;
    for (const Sample &s : m_samples) {
        const double dt = s.t - m_t0, dy = s.y - m_y0;
        m_st += dt;
        m_sy += dy;
        m_stt += dt * dt;
        m_syy += dy * dy;
        m_sty += dt * dy;
    }
}

void StabilityTracker::evaluate(double newest)
{
    Stability s;
    s.samples = int(m_samples.size());
    s.coveredSeconds = m_samples.empty() ? 0.0 : newest - m_samples.front().t;
    const double n = double(m_samples.size());
    const double sxx = n > 0 ? m_stt - m_st * m_st / n : 0.0;
    bool computable = false;
    if (n >= 2 && sxx > 0.0) {
        const double sxy = m_sty - m_st * m_sy / n;
        const double syy = std::fmax(m_syy - m_sy * m_sy / n, 0.0); // rounding may dip below 0
        s.driftPerHour = sxy / sxx * 3600.0;
        s.stdDev = std::sqrt(syy / (n - 1.0));
        computable = true;
    }
    if (!computable || s.samples < m_limits.minSamples || s.coveredSeconds < 0.5 * m_limits.windowSeconds)
        s.verdict = Verdict::InsufficientData;
    else if (std::fabs(s.driftPerHour) <= m_limits.maxDriftPerHour && s.stdDev <= m_limits.maxStdDev)
        s.verdict = Verdict::Stable;
    else
        s.verdict = Verdict::NotStable;

    s.sinceSeconds = (m_started && s.verdict == m_status.verdict) ? m_status.sinceSeconds : newest;
    s.heldSeconds = newest - s.sinceSeconds;
    m_started = true;
    m_status = s;
}

} // namespace qvt::humidity
