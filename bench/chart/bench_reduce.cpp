// The column reduction of five series alone, many times over: its time without
// the painting around it, and a steady loop for a profiler.
//   bench_reduce [points (a month: 2592000)] [runs (300)]
#include "SeriesStore.h"
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    const int points = argc > 1 ? std::atoi(argv[1]) : 2592000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 300;
    constexpr double Start = 45352.0;
    QRandomGenerator rng(1234);
    std::array<qvt::SeriesStore, 5> s;
    for (int i = 0; i < points; ++i) {
        const qint64 ms = qint64(i) * 1000;
        const double x = Start + double(ms / 86400000) + double(ms % 86400000) / 86400000.0;
        const double day = i / 86400.0 * 2 * M_PI;
        const double noise = rng.generateDouble() - 0.5;
        const double v[5] = {5 + 4 * std::sin(day) + 0.2 * noise, 12.5 + 10 * std::sin(day * 7) + noise,
                             12.5 + 8 * std::cos(day * 5) + noise, 5 + 4 * std::sin(day) + 0.1 * noise,
                             20 + 3 * std::cos(day) + 0.1 * noise};
        for (int k = 0; k < 5; ++k)
            s[k].add(x, double(std::lround(v[k] * 100)) / 100.0);
    }
    const double x0 = s[0].x(0), x1 = s[0].x(s[0].size() - 1);
    std::vector<qvt::SeriesStore::Point> out;
    std::vector<double> t;
    std::size_t total = 0;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer e;
        e.start();
        for (auto &st : s) {
            st.reduce(x0, x1, 684 * 2, out);
            total += out.size();
        }
        t.push_back(e.nsecsElapsed() / 1e6);
    }
    std::sort(t.begin(), t.end());
    std::printf("%d points: best %.3f ms, median %.3f ms (%zu points out)\n", points, t[0], t[t.size() / 2], total / runs);
}
