#pragma once

// A schedule of what the emulated room does over time: the dew point and the
// ambient temperature at given offsets from the start, reached by a ramp or a
// step, and spans in which the instrument answers nothing. Plain data, no I/O
// but the reading of its file.

#include <optional>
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
    std::optional<Values> at(double t) const;
    bool silentAt(double t) const;
};

// Parses the schedule's text. Empty with *error ("line N: ...") set when a
// line is not understood.
std::optional<Schedule> parseSchedule(const std::string &text, std::string *error);

} // namespace qvtsim
