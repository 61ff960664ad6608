// Cost of the alarm evaluator for one reading with 50 rules (above, below,
// bands and rates over every kind of quantity), the path each reading takes.
//
//   bench_alarms
//
// Goal: under 2 µs per reading. Warm: readings one second apart, values that
// wander across the limits so rules raise and clear now and then.

#include "AlarmEvaluator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace qvt;

int main()
{
    QByteArray text;
    const char *quantities[] = {"dew_point_c", "ambient_temperature_c", "relative_humidity_calc_pct", "mixing_ratio_g_kg",
                                "vapour_pressure_hpa"};
    const char *conditions[] = {"condition = above\nlimit = 12", "condition = below\nlimit = 8",
                                "condition = outside\nlow = 9\nhigh = 11", "condition = inside\nlow = 10\nhigh = 10.5",
                                "condition = rate\nrate = 30\nwindow = 600"};
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("[rule r%1]\nquantity = %2\n%3\ndelay = 10\ndeadband = 0.2\n")
                    .arg(i).arg(QLatin1String(quantities[i % 5]), QLatin1String(conditions[(i / 5) % 5])).toUtf8();
    QString error;
    const auto set = parseAlarmRules(text, QStringLiteral("bench"), &error);
    if (!set || set->rules.size() != 50) {
        std::fprintf(stderr, "rules: %s\n", qPrintable(error));
        return 1;
    }
    AlarmEvaluator e(*set);
    int transitions = 0;
    e.onTransition = [&](const AlarmTransition &) { ++transitions; };
    // The readings as the cycle makes them, quantities included (not timed here).
    std::vector<Reading> readings(3600);
    for (int i = 0; i < int(readings.size()); ++i) {
        Reading &r = readings[i];
        r.monotonicMs = qint64(i) * 1000;
        r.time = QDateTime::fromMSecsSinceEpoch(1'765'000'000'000 + r.monotonicMs);
        r.telemetry.DewPoint = qint16(1000 + std::lround(300 * std::sin(i / 300.0)));
        r.telemetry.AmbientTemperature = 2000;
        computeQuantities(r, {PressureSource::Instrument, 1013.25});
    }
    std::vector<double> runs;
    qint64 offset = 0;
    for (int run = 0; run < 21; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (Reading &r : readings) {
            r.monotonicMs += offset;
            e.take(r);
        }
        runs.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count()
                       / double(readings.size()));
        offset = qint64(readings.size()) * 1000;
    }
    std::sort(runs.begin(), runs.end());
    std::printf("alarm evaluator, 50 rules: %.0f ns per reading (median of 21 runs of %zu readings; best %.0f, worst %.0f); "
                "%d transitions\n", runs[runs.size() / 2], readings.size(), runs.front(), runs.back(), transitions);
    return 0;
}
