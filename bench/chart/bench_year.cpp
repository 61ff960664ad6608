// A year of measuring at one cycle a second fed into the chart as the window
// feeds it, with the process's resident memory every 30 days; then whether the
// memory limit holds when it is set below what the year needs.
//
//   QT_QPA_PLATFORM=offscreen bench_year [days] [limit-MB]
//
// Goal: a year in at most 700 MB RSS with every point kept (the default limit
// of 1 GiB is not reached); with a lower limit the chart trims and RSS stays
// near the limit instead of growing to an out-of-memory kill.

#include "ChartView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double Start = 45352.0;

long statusKb(const char *key)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const std::size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && std::sscanf(line + n, ": %ld", &kb) == 1)
            break;
    std::fclose(f);
    return kb;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int days = argc > 1 ? std::atoi(argv[1]) : 365;
    const long limitMb = argc > 2 ? std::atol(argv[2]) : 0;

    qvt::ChartView chart;
    chart.resize(753, 537);
    if (limitMb > 0)
        chart.setMemoryLimit(std::size_t(limitMb) << 20);
    int trims = 0;
    QObject::connect(&chart, &qvt::ChartView::trimmed, [&](const QString &, const QString &details) {
        ++trims;
        std::printf("  trimmed: %s\n", qPrintable(details));
    });
    const long before = statusKb("VmRSS");
    std::printf("%d days at one cycle a second, memory limit %s; RSS before: %.1f MB\n", days,
                limitMb > 0 ? qPrintable(QStringLiteral("%1 MB").arg(limitMb)) : "1024 MB (default)", before / 1024.0);
    QElapsedTimer t;
    t.start();
    const qint64 cycles = qint64(days) * 86400;
    std::array<double, 7> y{};
    for (qint64 i = 0; i < cycles; ++i) {
        const qint64 ms = i * 1000;
        const double x = Start + double(ms / 86400000) + double(ms % 86400000) / 86400000.0;
        // Slow drifts in hundredths, as the instrument sends them.
        const double phase = double(i % 86400) / 86400.0 * 6.283185307179586;
        const int wiggle = int((i * 7919) % 41) - 20;
        y = {std::round(500 + 400 * std::sin(phase) + wiggle) / 100, std::round(2500 + 200 * std::cos(phase)) / 100,
             std::round(1250 + 1000 * std::sin(phase * 7) + wiggle) / 100, std::round(1250 + 800 * std::cos(phase * 5)) / 100,
             -0.5, std::round(500 + 400 * std::sin(phase) + wiggle / 2) / 100,
             std::round(2000 + 300 * std::cos(phase)) / 100};
        chart.addCyclePoints(x, y);
        if ((i + 1) % (30 * 86400) == 0)
            std::printf("  day %3lld: RSS %7.1f MB, chart holds %7.1f MB, %lld s so far\n", (long long)((i + 1) / 86400),
                        statusKb("VmRSS") / 1024.0, chart.memoryBytes() / 1048576.0, (long long)(t.elapsed() / 1000));
    }
    const long after = statusKb("VmRSS");
    const long peak = statusKb("VmHWM");
    std::printf("  points kept per series: %zu of %lld; trims: %d\n", chart.series(0).size(), (long long)cycles, trims);
    std::printf("  chart holds %.1f MB = %.1f bytes per cycle (floor 14; goal at most 20)\n",
                chart.memoryBytes() / 1048576.0, double(chart.memoryBytes()) / double(chart.series(0).size()));
    std::printf("  RSS at the end %.1f MB, peak %.1f MB (goal for a year: at most 700 MB); feeding took %.1f s\n",
                after / 1024.0, peak / 1024.0, t.elapsed() / 1000.0);
    return 0;
}
