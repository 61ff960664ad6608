// Redraw time of the chart with a day, a week and a month of readings at one a
// second, against QCustomPlot holding the same points; how far the reduced
// drawing is from drawing every point; the cursor readout and the statistics;
// the memory the seven series hold per measurement cycle.
//
//   QT_QPA_PLATFORM=offscreen bench_chart [--png DIR] [--no-month] [--pixels-only]
//       [--timing-only] [--no-pixels] [--day-only]
//
// The first line is QCustomPlot as an expert sets it up for speed: aliased
// lines, phFastPolylines, its own adaptive sampling, our layout, title, legend,
// pens and size, drawn turn about with ours. QCustomPlot's antialiased default follows. The floor is the
// same plot painting the points already reduced, with the same pens: what a
// redraw costs with nothing left to find. Readings are made as the live path
// makes them: whole milliseconds of a day number, values in hundredths.
// All timings are warm: each is the median of repeated redraws of one view;
// ours and the floor are drawn turn about and compared turn by turn.

#include "ChartGraph.h"
#include "ChartView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QSignalBlocker>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 753;
constexpr int Height = 537;
constexpr int Turns = 41; // redraws of ours and of the floor, turn about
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
    std::array<double, 7> v = {5 + 4 * std::sin(day) + 0.2 * noise,
                               25 + 2 * std::sin(day * 3),
                               12.5 + 10 * std::sin(day * 7) + noise,
                               12.5 + 8 * std::cos(day * 5) + noise,
                               -0.5,
                               5 + 4 * std::sin(day) + 0.1 * noise,
                               20 + 3 * std::cos(day) + 0.1 * noise};
    // The instrument sends hundredths (tenths for some).
    for (double &x : v)
        x = double(std::lround(x * 100)) / 100.0;
    return v;
}

// The day number of reading i, as the live path makes it from a clock time.
double timeOf(int i)
{
    const qint64 ms = qint64(i) * 1000;
    return Start + double(ms / 86400000) + double(ms % 86400000) / 86400000.0;
}


// Time-of-day labels on a day-number axis, as the chart has them.
class DayTicker : public QCPAxisTicker
{
protected:
    double getTickStep(const QCPRange &range) override
    {
        static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 7200, 14400};
        const double wanted = range.size() * 1440.0 / std::max(1, tickCount());
        for (double s : steps)
            if (wanted <= s * 1.5)
                return s / 1440.0;
        return 14400 / 1440.0;
    }
    QString getTickLabel(double tick, const QLocale &, QChar, int) override
    {
        const long minutes = std::lround((tick - std::floor(tick)) * 1440.0) % 1440;
        return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
};

// A QCustomPlot laid out as the chart: title row, legend row below, margins,
// turned time labels, unit label, the seven series with their pens.
void layOutLikeOurs(QCustomPlot &plot, const qvt::ChartView &chart)
{
    plot.resize(Width, Height);
    plot.setBackground(Qt::white);
    plot.plotLayout()->setMargins(QMargins(2, 2, 2, 2));
    plot.plotLayout()->insertRow(0);
    plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, chart.titleText()));
    plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new DayTicker));
    plot.xAxis->setTickLabelRotation(-90);
    plot.yAxis->setLabel(chart.plot()->yAxis->label());
    plot.legend->setVisible(true);
    plot.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot.legend->setIconSize(30, 12);
    plot.axisRect()->insetLayout()->take(plot.legend);
    plot.plotLayout()->addElement(2, 0, plot.legend);
    plot.plotLayout()->setRowStretchFactor(2, 0.001);
    plot.legend->setMargins(QMargins(6, 3, 6, 3));
    for (int i = 0; i < qvt::ChartView::SeriesCount; ++i) {
        QCPGraph *g = plot.addGraph();
        g->setName(chart.seriesTitle(i));
        g->setPen(chart.plot()->graph(i)->pen());
        g->setVisible(chart.isSeriesActive(i));
        if (!chart.isSeriesActive(i))
            continue;
        const qvt::SeriesStore &s = chart.series(i);
        QVector<QCPGraphData> data(qsizetype(s.size()));
        for (std::size_t k = 0; k < s.size(); ++k)
            data[qsizetype(k)] = QCPGraphData(s.x(k), s.y(k));
        g->data()->set(data, true);
    }
    plot.xAxis->setRange(chart.plot()->xAxis->range());
    plot.yAxis->setRange(chart.plot()->yAxis->range());
}

struct PixelDiff
{
    double differing = 0;  // % of the plot area's pixels that differ at all
    double displaced = 0;  // % of drawn line pixels with no like pixel within 1 px
};

// Our reduced drawing against every point drawn by QCustomPlot's own aliased
// polyline in the same plot (same layout, axes and pens).
PixelDiff compareWithEveryPoint(qvt::ChartView &chart, const QString &pngDir, int points)
{
    QCustomPlot *plot = chart.plot();
    chart.replotNow();
    const QImage ours = plot->toPixmap(Width, Height).toImage().convertToFormat(QImage::Format_RGB32);
    std::vector<QCPGraph *> refs;
    for (int i = 0; i < qvt::ChartView::SeriesCount; ++i) {
        if (!chart.isSeriesActive(i))
            continue;
        QCPGraph *g = plot->graph(i);
        const qvt::SeriesStore &s = chart.series(i);
        QVector<QCPGraphData> data(qsizetype(s.size()));
        for (std::size_t k = 0; k < s.size(); ++k)
            data[qsizetype(k)] = QCPGraphData(s.x(k), s.y(k));
        auto add = [&](const QPen &pen) {
            auto *ref = new QCPGraph(plot->xAxis, plot->yAxis);
            ref->setPen(pen);
            ref->setAntialiased(false);
            ref->setAdaptiveSampling(false);
            ref->data()->set(data, true);
            ref->removeFromLegend();
            refs.push_back(ref);
        };
        if (i == 2) { // the yellow line's darker rim
            QPen rim = g->pen();
            rim.setColor(QColor(150, 120, 0));
            rim.setWidthF(g->pen().widthF() + 2);
            add(rim);
        }
        add(g->pen());
        g->setVisible(false);
    }
    const QImage every = plot->toPixmap(Width, Height).toImage().convertToFormat(QImage::Format_RGB32);
    for (QCPGraph *ref : refs)
        plot->removeGraph(ref);
    for (int i = 0; i < qvt::ChartView::SeriesCount; ++i)
        plot->graph(i)->setVisible(chart.isSeriesActive(i));
    if (!pngDir.isEmpty()) {
        ours.save(QStringLiteral("%1/reduced-%2.png").arg(pngDir).arg(points));
        every.save(QStringLiteral("%1/every-point-%2.png").arg(pngDir).arg(points));
    }

    const QRect area = plot->axisRect()->rect();
    auto near = [](const QImage &img, int x, int y, QRgb c) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.rect().contains(x + dx, y + dy) && img.pixel(x + dx, y + dy) == c)
                    return true;
        return false;
    };
    long differing = 0, displaced = 0, drawn = 0;
    // Where they part: unmatched pixels of ours in red, of every point in blue.
    QImage where(ours.size(), QImage::Format_RGB32);
    where.fill(qRgb(255, 255, 255));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb a = ours.pixel(x, y), b = every.pixel(x, y);
            if (a != b)
                ++differing;
            if (b != qRgb(255, 255, 255) || a != qRgb(255, 255, 255)) {
                ++drawn;
                const bool oursAlone = !near(every, x, y, a), everyAlone = !near(ours, x, y, b);
                if (oursAlone || everyAlone)
                    ++displaced;
                where.setPixel(x, y, oursAlone ? qRgb(255, 0, 0) : everyAlone ? qRgb(0, 0, 255) : qRgb(210, 210, 210));
            }
        }
    }
    if (!pngDir.isEmpty())
        where.save(QStringLiteral("%1/unmatched-%2.png").arg(pngDir).arg(points));
    const double areaPixels = double(area.width()) * area.height();
    return {100.0 * differing / areaPixels, drawn ? 100.0 * displaced / drawn : 0.0};
}

struct Figures
{
    double ours = 0;
    double floor = 0;
    double ratio = 0;        // ours / floor, turn by turn
    double displaced = 0;
    double expert = 0;       // 0: not run
    double oursToExpert = 0; // turn by turn
};

Figures run(int points, const QString &pngDir, bool withPlain, bool withPixels)
{
    QRandomGenerator rng(1234);
    const char *name = points == 86400 ? "one day" : points == 604800 ? "one week" : points == 2592000 ? "one month" : "custom";
    std::printf("%d points per series (%s at one reading a second), %dx%d\n", points, name, Width, Height);

    qvt::ChartView chart;
    chart.resize(Width, Height);
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < points; ++i)
        chart.addCyclePoints(timeOf(i), reading(i, rng));
    const double fillNsPerCycle = double(fill.nsecsElapsed()) / points;
    chart.show();
    (void)QTest::qWaitForWindowExposed(&chart);
    QCoreApplication::processEvents();

    std::size_t bytes = 0;
    for (int s = 0; s < qvt::ChartView::SeriesCount; ++s)
        bytes += chart.series(s).memoryBytes();

    // QCustomPlot as an expert sets it up for speed, drawn turn about with ours.
    std::unique_ptr<QCustomPlot> expert;
    if (withPlain) {
        expert = std::make_unique<QCustomPlot>();
        layOutLikeOurs(*expert, chart);
        expert->setNotAntialiasedElements(QCP::aeAll);
        expert->setPlottingHint(QCP::phFastPolylines, true);
        expert->setPlottingHint(QCP::phCacheLabels, true);
        expert->show();
        (void)QTest::qWaitForWindowExposed(expert.get());
        expert->replot(QCustomPlot::rpImmediateRefresh);
    }

    chart.replotNow();
    // Ours, the floor and the expert QCustomPlot turn about, so a slow spell
    // of a shared machine falls on all alike; each ratio is the median of
    // each turn's own.
    std::vector<double> oursTimes, floorTimes, ratios, expertTimes, expertRatios;
    for (int k = 0; k < Turns; ++k) {
        const double o = medianMs(1, [&] { chart.replotNow(); });
        {
            // Signals blocked: the plot paints the points it holds, nothing is reduced again.
            QSignalBlocker quiet(chart.plot());
            const double f = medianMs(1, [&] { chart.plot()->replot(QCustomPlot::rpImmediateRefresh); });
            floorTimes.push_back(f);
            ratios.push_back(o / f);
        }
        oursTimes.push_back(o);
        if (expert) {
            const double e = medianMs(1, [&] { expert->replot(QCustomPlot::rpImmediateRefresh); });
            expertTimes.push_back(e);
            expertRatios.push_back(o / e);
        }
    }
    const double ours = median(oursTimes), floorMs = median(floorTimes), ratio = median(ratios);
    std::vector<qvt::SeriesStore::Point> reduced;
    const QCPRange xr = chart.plot()->xAxis->range();
    const int columns = chart.plot()->axisRect()->width();
    const double reduceMs = medianMs(21, [&] {
        for (int s : {0, 2, 3, 5, 6})
            chart.series(s).reduce(xr.lower, xr.upper, columns * qvt::ColumnGraph::SubColumns, reduced);
    });

    // The readout at 200 places across the span, and the statistics of the
    // whole span and of a zoomed hour.
    volatile double sink = 0;
    const double readoutMs = medianMs(5, [&] {
        for (int k = 0; k < 200; ++k)
            sink = sink + chart.readoutAt(xr.lower + (xr.upper - xr.lower) * k / 199).values.size();
    }) / 200;
    const double statsWholeMs = medianMs(21, [&] { sink = sink + chart.statistics(xr.lower, xr.upper).points; });
    const double mid = (xr.lower + xr.upper) / 2;
    const double statsHourMs = medianMs(21, [&] { sink = sink + chart.statistics(mid, mid + 1.0 / 24).points; });

    Figures figures;
    if (withPlain) {
        const double fast = median(expertTimes);
        figures.expert = fast;
        figures.oursToExpert = median(expertRatios);
        if (!pngDir.isEmpty())
            expert->savePng(QStringLiteral("%1/qcp-expert-%2.png").arg(pngDir).arg(points), Width, Height);
        expert.reset();

        QCustomPlot plain;
        layOutLikeOurs(plain, chart);
        plain.show();
        (void)QTest::qWaitForWindowExposed(&plain);
        plain.replot(QCustomPlot::rpImmediateRefresh);
        const double theirs = medianMs(5, [&] { plain.replot(QCustomPlot::rpImmediateRefresh); });
        std::printf("  QCustomPlot, expert setup (median of %d, turn about with ours): %9.3f ms  -> ours / expert %.2f, turn by turn "
                    "(goal: at most 1.0)\n",
                    Turns, fast, figures.oursToExpert);
        std::printf("  QCustomPlot, default antialiased (of 5):   %9.3f ms  -> ChartView %.1fx faster\n", theirs, theirs / ours);
    }
    std::printf("  ChartView replot (median of %d):           %9.3f ms\n", Turns, ours);
    std::printf("  floor: the reduced points painted alone:   %9.3f ms  -> ChartView at %.2fx the floor, turn by turn (goal: at most 1.3x)\n",
                floorMs, ratio);
    std::printf("  of which reducing five series:             %9.3f ms (%d columns, %d parts each)\n", reduceMs, columns,
                qvt::ColumnGraph::SubColumns);
    PixelDiff diff;
    if (withPixels) {
        diff = compareWithEveryPoint(chart, pngDir, points);
        std::printf("  reduced vs every point drawn: %.3f %% of plot pixels differ; %.3f %% of line pixels have no like pixel within 1 px\n",
                    diff.differing, diff.displaced);
    }
    std::printf("  cursor readout:                            %9.4f ms\n", readoutMs);
    std::printf("  statistics, whole span / one hour:         %9.4f ms / %.4f ms\n", statsWholeMs, statsHourMs);
    std::printf("  memory of the seven series:                %9.1f bytes per cycle (%.1f MB); floor 14 (7 x 16 bits), "
                "at %.2fx (goal: at most 20 bytes)\n",
                double(bytes) / points, bytes / 1048576.0, double(bytes) / points / 14.0);
    std::printf("  adding one cycle (seven points):           %9.1f ns\n", fillNsPerCycle);
    figures.ours = ours;
    figures.floor = floorMs;
    figures.ratio = ratio;
    figures.displaced = diff.displaced;
    return figures;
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
    // --pixels-only: no QCustomPlot of its own, for the picture comparison alone.
    // --timing-only: no QCustomPlot and no picture comparison, for the times alone.
    // --no-pixels: the times with the expert QCustomPlot, no picture comparison.
    const bool timingOnly = args.contains(QStringLiteral("--timing-only"));
    const bool plain = !args.contains(QStringLiteral("--pixels-only")) && !timingOnly;
    const bool pixels = !timingOnly && !args.contains(QStringLiteral("--no-pixels"));
    const Figures day = run(86400, pngDir, plain, pixels);
    // --day-only: the day alone, for a profiler.
    if (args.contains(QStringLiteral("--day-only")))
        return 0;
    const Figures week = run(604800, pngDir, plain, pixels);
    if (!args.contains(QStringLiteral("--no-month"))) {
        const Figures month = run(2592000, pngDir, plain, pixels);
        std::printf("month / day redraw: %.2fx (floor %.2fx; goal: at most 1.3x)\n", month.ours / day.ours,
                    month.floor / day.floor);
        std::printf("unmatched line pixels, month vs week: %.3f %% vs %.3f %% (goal: month no worse)\n",
                    month.displaced, week.displaced);
        // One line to collect over runs: ours / floor, ours / expert, month / day.
        std::printf("summary: ours/floor %.2f %.2f %.2f; ours/expert %.2f %.2f %.2f; ours ms %.2f %.2f %.2f; "
                    "expert ms %.2f %.2f %.2f; month/day %.2f\n",
                    day.ratio, week.ratio, month.ratio, day.oursToExpert, week.oursToExpert, month.oursToExpert,
                    day.ours, week.ours, month.ours, day.expert, week.expert, month.expert, month.ours / day.ours);
    }
    return 0;
}
