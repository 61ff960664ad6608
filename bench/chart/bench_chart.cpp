// Redraw time of the chart with a day and a week of readings at one a second,
// against a plain QCustomPlot holding the same points, and the memory the seven
// series hold per measurement cycle.
//
//   QT_QPA_PLATFORM=offscreen bench_chart [--png DIR]
//
// Goals: a week redraws in under 5 ms, at least 50 times faster than the plain
// plot, with at most 150 bytes per cycle.

#include "ChartView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int Width = 753;
constexpr int Height = 537;
constexpr double Start = 45352.0; // a day number; the readings start at midnight

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <typename F>
double medianMs(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Plausible readings: slow drifts with noise, so lines wander like real ones.
std::array<double, 7> reading(int i, QRandomGenerator &rng)
{
    const double day = i / 86400.0 * 2 * M_PI;
    const double noise = rng.generateDouble() - 0.5;
    return {5 + 4 * std::sin(day) + 0.2 * noise,
            25 + 2 * std::sin(day * 3),
            12.5 + 10 * std::sin(day * 7) + noise,
            12.5 + 8 * std::cos(day * 5) + noise,
            -0.5,
            5 + 4 * std::sin(day) + 0.1 * noise,
            20 + 3 * std::cos(day) + 0.1 * noise};
}

void run(int points, const QString &pngDir)
{
    QRandomGenerator rng(1234);
    std::printf("%d points per series (%s at one reading a second), %dx%d\n", points,
                points == 86400 ? "one day" : points == 604800 ? "one week" : "custom", Width, Height);

    qvt::ChartView chart;
    chart.resize(Width, Height);
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < points; ++i)
        chart.addCyclePoints(Start + i / 86400.0, reading(i, rng));
    const double fillNsPerCycle = double(fill.nsecsElapsed()) / points;
    chart.show();
    (void)QTest::qWaitForWindowExposed(&chart);
    QCoreApplication::processEvents();

    std::size_t bytes = 0;
    for (int s = 0; s < qvt::ChartView::SeriesCount; ++s)
        bytes += chart.series(s).memoryBytes();

    chart.replotNow();
    const double ours = medianMs(21, [&] { chart.replotNow(); });
    std::vector<qvt::SeriesStore::Point> reduced;
    const QCPRange xr = chart.plot()->xAxis->range();
    const int columns = chart.plot()->axisRect()->width();
    const double reduceMs = medianMs(21, [&] {
        for (int s : {0, 2, 3, 5, 6})
            chart.series(s).reduce(xr.lower, xr.upper, columns, reduced);
    });
    if (!pngDir.isEmpty())
        chart.plot()->savePng(QStringLiteral("%1/chart-%2.png").arg(pngDir).arg(points), Width, Height);

    // The same active series as plain graphs holding every point.
    QCustomPlot plain;
    plain.resize(Width, Height);
    plain.setBackground(Qt::white);
    const int active[] = {0, 2, 3, 5, 6};
    const QColor colours[] = {{255, 0, 0}, {255, 255, 0}, {128, 0, 64}, {255, 128, 64}, {0, 0, 255}};
    const int widths[] = {2, 2, 1, 2, 1};
    for (int k = 0; k < 5; ++k) {
        const qvt::SeriesStore &s = chart.series(active[k]);
        QVector<double> keys(qsizetype(s.size())), values(qsizetype(s.size()));
        for (std::size_t i = 0; i < s.size(); ++i) {
            keys[qsizetype(i)] = s.x(i);
            values[qsizetype(i)] = s.y(i);
        }
        QCPGraph *g = plain.addGraph();
        g->setPen(QPen(colours[k], widths[k]));
        g->setData(keys, values, true);
    }
    plain.legend->setVisible(true);
    plain.rescaleAxes();
    plain.show();
    (void)QTest::qWaitForWindowExposed(&plain);
    QCoreApplication::processEvents();
    plain.replot(QCustomPlot::rpImmediateRefresh);
    const double theirs = medianMs(7, [&] { plain.replot(QCustomPlot::rpImmediateRefresh); });
    if (!pngDir.isEmpty())
        plain.savePng(QStringLiteral("%1/plain-%2.png").arg(pngDir).arg(points), Width, Height);
    // For reference: the plain plot with aliased lines, as ours draws them.
    plain.setNotAntialiasedElements(QCP::aePlottables);
    plain.replot(QCustomPlot::rpImmediateRefresh);
    const double aliased = medianMs(7, [&] { plain.replot(QCustomPlot::rpImmediateRefresh); });

    std::printf("  ChartView replot (median of 21):       %8.3f ms\n", ours);
    std::printf("  of which reducing five series:         %8.3f ms (%d columns)\n", reduceMs, columns);
    std::printf("  plain QCustomPlot replot (median of 7): %8.3f ms\n", theirs);
    std::printf("  ratio plain / ChartView:               %8.1f x\n", theirs / ours);
    std::printf("  (plain with aliased lines:             %8.3f ms, %.1f x)\n", aliased, aliased / ours);
    std::printf("  memory of the seven series:            %8.1f bytes per cycle (%.1f MB)\n",
                double(bytes) / points, bytes / 1048576.0);
    std::printf("  adding one cycle (seven points):       %8.1f ns\n", fillNsPerCycle);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString pngDir;
    const QStringList args = app.arguments();
    const qsizetype png = args.indexOf(QStringLiteral("--png"));
    if (png >= 0 && png + 1 < args.size())
        pngDir = args[png + 1];
    run(86400, pngDir);
    run(604800, pngDir);
    return 0;
}
