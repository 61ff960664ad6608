#pragma once

// A schedule of what the emulated room does over time: the dew point and the
// ambient temperature at given offsets from the start, reached by a ramp or a
// step, and spans in which the instrument answers nothing. Plain data, no I/O
// but the reading of its file.

#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace qvtsim {

struct Schedule
{
    struct Point
    {
        double atSeconds = 0.0;
        double dewPointC = 0.0;
        double ambientC = 0.0;
        bool step = false; // false: a ramp from the point before
    };
    struct Span
    {
        double fromSeconds = 0.0;
        double toSeconds = 0.0;
    };
    std::vector<Point> points; // ascending by time
    std::vector<Span> silent;

    // The dew point and ambient temperature at t seconds from the start: the
    // first point's before it, the last one's after it.
    struct Values
    {
        double dewPointC;
        double ambientC;
    };
    std::optional<Values> at(double t) const
    {
        if (points.empty())
            return std::nullopt;
        if (t <= points.front().atSeconds)
            return Values{points.front().dewPointC, points.front().ambientC};
        for (std::size_t i = 1; i < points.size(); ++i) {
            const Point &a = points[i - 1], &b = points[i];
            if (t < b.atSeconds) {
                if (b.step || b.atSeconds <= a.atSeconds)
                    return Values{a.dewPointC, a.ambientC};
                const double f = (t - a.atSeconds) / (b.atSeconds - a.atSeconds);
                return Values{a.dewPointC + f * (b.dewPointC - a.dewPointC), a.ambientC + f * (b.ambientC - a.ambientC)};
            }
        }
        return Values{points.back().dewPointC, points.back().ambientC};
    }
    bool silentAt(double t) const
    {
        for (const Span &s : silent)
            if (t >= s.fromSeconds && t < s.toSeconds)
                return true;
        return false;
    }
};

// Parses the schedule's text. Empty with *error ("line N: ...") set when a
// line is not understood. Header only: the tests that build the emulator's
// Instrument.cpp and Options.cpp into themselves need no other file.
namespace schedule_detail {

inline bool number(const std::string &word, double *out)
{
    char *end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (word.empty() || end != word.c_str() + word.size() || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

} // namespace schedule_detail

inline std::optional<Schedule> parseSchedule(const std::string &text, std::string *error)
{
    Schedule s;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    const auto fail = [&](const std::string &why) {
        if (error)
            *error = "line " + std::to_string(n) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(in, line)) {
        ++n;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;)
            w.push_back(x);
        if (w.empty())
            continue;
        if (w[0] == "silent") {
            Schedule::Span span;
            if (w.size() != 3 || !schedule_detail::number(w[1], &span.fromSeconds) || !schedule_detail::number(w[2], &span.toSeconds)
                || span.fromSeconds < 0 || span.toSeconds <= span.fromSeconds)
                return fail("expected: silent FROM_S TO_S, with 0 <= FROM_S < TO_S");
            s.silent.push_back(span);
            continue;
        }
        if (w.size() < 3 || w.size() > 4)
            return fail("expected: AT_S DEW_POINT_C AMBIENT_C [ramp|step], or silent FROM_S TO_S");
        Schedule::Point p;
        if (!schedule_detail::number(w[0], &p.atSeconds) || p.atSeconds < 0)
            return fail("the time '" + w[0] + "' is not a number of seconds from the start");
        if (!s.points.empty() && p.atSeconds <= s.points.back().atSeconds)
            return fail("times must increase");
        // "-": as the point before.
        for (int k = 1; k <= 2; ++k) {
            double *v = k == 1 ? &p.dewPointC : &p.ambientC;
            if (w[std::size_t(k)] == "-") {
                if (s.points.empty())
                    return fail("'-' needs a point before it");
                *v = k == 1 ? s.points.back().dewPointC : s.points.back().ambientC;
            } else if (!schedule_detail::number(w[std::size_t(k)], v) || *v < -100 || *v > 100) {
                return fail("'" + w[std::size_t(k)] + "' is not a temperature from -100 to 100 °C");
            }
        }
        if (p.dewPointC > p.ambientC)
            return fail("the dew point is above the ambient temperature");
        if (w.size() == 4) {
            if (w[3] != "ramp" && w[3] != "step")
                return fail("'" + w[3] + "': ramp or step");
            p.step = w[3] == "step";
        }
        s.points.push_back(p);
    }
    if (s.points.empty() && s.silent.empty())
        return fail("no points and no silent spans");
    return s;
}

} // namespace qvtsim
