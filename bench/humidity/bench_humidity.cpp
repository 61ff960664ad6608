// Cost of computing every humidity quantity for one reading (vapour pressure,
// frost point by Newton's method, relative and absolute humidity, mixing ratio,
// ppmV, specific humidity), and of one stability-tracker sample.
//
//   bench_humidity
//
// Goal: under 2 µs per reading, so the computation never shows in the 1 s cycle.
// Warm: the same few readings over and over, as the cycle feeds one a second.

#include "Humidity.h"
#include "StabilityTracker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double medianNsPerCall(int calls, F &&f)
{
    std::vector<double> runs;
    for (int r = 0; r < 21; ++r) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i)
            f(i);
        runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main()
{
    using namespace qvt::humidity;
    // Dew points below 0 °C take the slowest path: the frost point is solved.
    const Reading readings[] = {
        {PointKind::DewPoint, -42.37, 21.5, 1013.25},
        {PointKind::DewPoint, -5.12, 19.8, 5000.0},
        {PointKind::DewPoint, 12.34, 23.1, 1000.0},
        {PointKind::FrostPoint, -61.9, 22.0, 7000.0},
    };
    volatile double sink = 0;
    const double perReading = medianNsPerCall(200000, [&](int i) {
        Reading r = readings[i & 3];
        r.pointC += (i & 255) * 1e-4; // not the same input twice in a row
        const Quantities q = compute(r);
        sink = sink + q.volumeRatioPpmv + q.frostPointC + q.dewPointC;
    });

    StabilityTracker tracker;
    double t = 0;
    const double perSample = medianNsPerCall(200000, [&](int i) {
        t += 1.0;
        sink = sink + tracker.add(t, -40.0 + (i & 15) * 1e-3).driftPerHour;
    });

    std::printf("every quantity for one reading (median of 21 x 200000): %8.1f ns  (goal < 2000 ns)\n", perReading);
    std::printf("one stability sample, 600 s window at 1 Hz:             %8.1f ns\n", perSample);
    return perReading < 2000.0 ? 0 : 1;
}
