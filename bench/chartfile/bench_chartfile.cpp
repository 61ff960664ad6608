// Loads a measurement log of 1,000,000 lines into the chart five times in a
// row, as the window does (nothing cleared between loads, a day of live points
// present, the chart shown), and reports each load's time, the longest time
// the window's event loop was blocked, and the points and memory after it.
//
//   QT_QPA_PLATFORM=offscreen bench_chartfile [lines] [runs]

#include "ChartFileLoader.h"
#include "ChartFileReader.h"
#include "NumberTexts.h"

#include "ChartView.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <array>
#include <ctime>
#include <sys/resource.h>
#include <cstdio>
#include <vector>

using namespace qvt;

namespace {

// The log as the measurement cycle writes it: 11 TAB-separated fields, CR LF,
// one line a second, wandering readings.
QByteArray makeLog(int lines, const QLocale &locale)
{
    QByteArray log;
    log.reserve(qsizetype(lines) * 48);
    QTime time(14, 3, 27);
    for (int i = 1; i <= lines; ++i) {
        const int dewPoint = -250 + (i * 7919) % 3000 - 1500;
        const int humidity = 4512 + (i * 104729) % 2000 - 1000;
        const int ambient = 2215 + (i % 600) - 300;
        const int mirror = dewPoint + 2;
        const QString line = integerText(i) + u'\t' + timeOfDayText(time, locale) + u'\t'
                             + integerText(dewPoint) + u'\t' + integerText(humidity) + u'\t'
                             + integerText(ambient) + u'\t' + fixed2(dewPoint, locale) + u'\t'
                             + fixed2(humidity, locale) + u'\t' + fixed2(ambient, locale) + u'\t'
                             + fixed2(mirror, locale) + u'\t' + integerText(i % 256) + u'\t'
                             + integerText(0) + QStringLiteral("\r\n");
        log += line.toLatin1();
        time = time.addSecs(1);
    }
    return log;
}

double bareRead(const QString &path, qint64 *bytes)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -1;
    QByteArray buffer(ChartFileLoader::ChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    for (qint64 n; (n = file.read(buffer.data(), buffer.size())) > 0;)
        total += n;
    *bytes = total;
    return timer.nsecsElapsed() / 1e6;
}

struct LoadRun
{
    double ms = 0;
    double longestBlockMs = 0;   // longest time the event loop did not turn
    double longestHandlerMs = 0; // longest single call into the chart
    double beginMs = 0, longestBatchMs = 0, endMs = 0;
    double windowBusyMs = 0;
    double finishedMs = 0; // when the loader said it had finished
    double cpuMs = 0;      // of every thread, from start to shown
    long faults = 0;       // pages the process touched for the first time
    int batches = 0;
    qsizetype points1 = 0, points2 = 0;
    int dataLines = 0;
    QString message;
};

// CPU time of the whole process: the reader, the window and the builder.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The window's path: the chart (shown, so it redraws) takes each batch as
// MainWindow wires it; series are never cleared between loads.
LoadRun load(ChartView &chart, const QString &path, const QLocale &locale)
{
    LoadRun run;
    ChartFileLoader loader;
    QEventLoop loop;
    auto timed = [&](auto &&f) {
        QElapsedTimer t;
        t.start();
        f();
        const double ms = t.nsecsElapsed() / 1e6;
        run.longestHandlerMs = std::max(run.longestHandlerMs, ms);
        run.windowBusyMs += ms;
        return ms;
    };
    QElapsedTimer sinceStart;
    sinceStart.start();
    QObject::connect(&loader, &ChartFileLoader::pointsReady, &chart,
                     [&](const QVector<QPointF> &s1, const QVector<QPointF> &s2) {
                         run.longestBatchMs = std::max(run.longestBatchMs, timed([&] { chart.addLoadedPoints(s1, s2); }));
                         ++run.batches;
                     });
    QObject::connect(&loader, &ChartFileLoader::finished, &chart, [&](int lines, const QString &message) {
        run.finishedMs = sinceStart.nsecsElapsed() / 1e6;
        run.endMs = timed([&] { chart.endLoad(lines); });
        run.dataLines = lines;
        run.message = message;
        // The load ends when the chart shows it: the redraw that follows is
        // inside the measurement, and nothing after it.
        if (QCustomPlot *plot = chart.plot())
            QObject::connect(plot, &QCustomPlot::afterReplot, &loop, &QEventLoop::quit, Qt::SingleShotConnection);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit); // no redraw came
    });
    // A heartbeat: any gap between its ticks is time the window was blocked,
    // redraws included.
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QElapsedTimer sinceBeat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        run.longestBlockMs = std::max(run.longestBlockMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.restart();
    });
    QElapsedTimer timer;
    const double cpu0 = processCpuMs();
    const long faults0 = minorFaults();
    timer.start();
    sinceBeat.start();
    beat.start();
    run.beginMs = timed([&] {
        loader.cancel();
        chart.beginLoad();
        loader.start(path, locale);
    });
    loop.exec();
    run.longestBlockMs = std::max(run.longestBlockMs, sinceBeat.nsecsElapsed() / 1e6);
    run.ms = timer.nsecsElapsed() / 1e6;
    run.cpuMs = processCpuMs() - cpu0;
    run.faults = minorFaults() - faults0;
    run.points1 = qsizetype(chart.shownSeries(0).size());
    run.points2 = qsizetype(chart.shownSeries(1).size());
    return run;
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 / 1048576.0 : 0;
}

// CPU time of this thread: the machine is shared, wall time alone varies.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(3, atoi(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QLocale locale(QLocale::Polish, QLocale::Poland);

    QTemporaryDir dir;
    const QString path = dir.filePath("jrt1.txt");
    {
        const QByteArray log = makeLog(lines, locale);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    qint64 bytes = 0;
    bareRead(path, &bytes); // into the page cache: loads are warm

    std::vector<double> reads, parses, parseCpu;
    QFile whole(path);
    whole.open(QIODevice::ReadOnly);
    const QByteArray content = whole.readAll();
    for (int r = 0; r < runs; ++r) {
        reads.push_back(bareRead(path, &bytes));
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        // The loader's work without the file and the window.
        ChartFileParser parser(locale);
        for (qsizetype at = 0; at < content.size(); at += ChartFileLoader::ChunkBytes) {
            parser.feed(QByteArrayView(content).sliced(
                at, std::min<qsizetype>(ChartFileLoader::ChunkBytes, content.size() - at)));
            parser.takeSeries1();
            parser.takeSeries2();
        }
        parser.finish();
        parseCpu.push_back(threadCpuMs() - cpu0);
        parses.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("file: %d lines, %.1f MB (the measurement log's own shape)\n", lines, bytes / 1e6);
    std::printf("bare read (%d KiB chunks):   median %8.1f ms\n", ChartFileLoader::ChunkBytes / 1024, median(reads));
    std::printf("parse in memory:            median %8.1f ms  (cpu median %.1f ms)\n", median(parses), median(parseCpu));

    // The chart as the window has it: a day of live readings, shown.
    ChartView chart;
    for (int i = 0; i < 86400; ++i)
        chart.addCyclePoints(46368.0 + double(i * 1000) / 86400000.0, {10, 25, 1, 2, 0, 3, 20});
    chart.show();
    chart.replotNow();
    const double rssBefore = rssMb();
    std::printf("chart: 86400 live points per series, shown %dx%d; RSS before loading %.0f MB\n", chart.width(),
                chart.height(), rssBefore);
    std::printf("load  wall ms (finished at)  cpu ms  page faults  longest block ms  longest call ms (begin/batch/end)  window busy ms  batches  series1  series2  RSS MB\n");
    double worst = 0;
    std::vector<double> walls;
    double rssAfter = rssBefore;
    for (int r = 1; r <= runs; ++r) {
        const LoadRun run = load(chart, path, locale);
        if (!run.message.isEmpty()) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(run.message));
            return 1;
        }
        worst = std::max(worst, run.longestBlockMs);
        walls.push_back(run.ms);
        rssAfter = rssMb();
        std::printf("%4d %8.1f (%5.1f) %7.1f %12ld %17.1f %16.1f (%.1f/%.1f/%.1f) %15.1f %8d %8lld %8lld %7.0f\n", r, run.ms, run.finishedMs, run.cpuMs, run.faults,
                    run.longestBlockMs, run.longestHandlerMs, run.beginMs, run.longestBatchMs, run.endMs,
                    run.windowBusyMs, run.batches, qlonglong(run.points1),
                    qlonglong(run.points2), rssMb());
    }
    // The floor: what no load can skip, reading the file and parsing it.
    const double floorMs = median(reads) + median(parses);
    std::printf("load wall, median of %d: %.1f ms; floor (bare read + parse) %.1f ms -> %.1fx the floor "
                "(goals for 1 M lines: at most 250 ms, at most 1.5x the floor)\n",
                runs, median(walls), floorMs, median(walls) / floorMs);
    std::printf("longest block of the window over all loads: %.1f ms (goal: under 50 ms)\n", worst);
    std::printf("RSS after the loads: %.1f bytes per loaded line (goal: at most 20)\n",
                (rssAfter - rssBefore) * 1048576.0 / lines);
    // Building the two stores from the parsed batches, alone: the load
    // builder's share, done beside the reading. After the loads, so its
    // memory does not flatter their RSS.
    std::vector<double> builds;
    {
        std::vector<std::pair<QVector<QPointF>, QVector<QPointF>>> batches;
        ChartFileParser parser(locale);
        for (qsizetype at = 0; at < content.size(); at += ChartFileLoader::ChunkBytes) {
            parser.feed(QByteArrayView(content).sliced(
                at, std::min<qsizetype>(ChartFileLoader::ChunkBytes, content.size() - at)));
            if (parser.pendingPoints() >= ChartFileLoader::BatchPoints)
                batches.emplace_back(parser.takeSeries1(), parser.takeSeries2());
        }
        parser.finish();
        batches.emplace_back(parser.takeSeries1(), parser.takeSeries2());
        for (int r = 0; r < runs; ++r) {
            const double cpu0 = threadCpuMs();
            std::array<SeriesStore, 2> stores;
            std::vector<SeriesStore::Point> batch;
            for (const auto &[s1, s2] : batches) {
                for (int i = 0; i < 2; ++i) {
                    const QVector<QPointF> &src = i == 0 ? s1 : s2;
                    batch.clear();
                    for (const QPointF &p : src)
                        batch.push_back({p.x(), p.y()});
                    stores[std::size_t(i)].addMany(batch.data(), batch.size());
                }
            }
            builds.push_back(threadCpuMs() - cpu0);
        }
    }
    std::printf("build the two stores alone: cpu median %.1f ms (the builder's thread, beside the reading)\n",
                median(builds));
    return 0;
}
