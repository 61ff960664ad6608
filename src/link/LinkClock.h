#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>

namespace qvt {

// The time the link thread keeps its cadence by: the monotonic clock for
// deadlines, the wall clock for the phase of the polls, and a wake-up at the
// next deadline. The program uses the real clocks; tests move a clock of
// their own by hand, so cadence and job fitting are checked in milliseconds.
class LinkClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~LinkClock() = default;
    virtual TimePoint now() const = 0;
    virtual qint64 wallMs() const = 0;
    // Link thread only: wake is called on the link thread once the deadline
    // has come, instead of any wake-up asked for before.
    virtual void wakeAt(TimePoint deadline, std::function<void()> wake) = 0;
    virtual void cancelWake() = 0;
};

} // namespace qvt
