// Loads a measurement log of 1,000,000 lines into the chart's first two series
// and sets the time against a bare read of the same file in the same run.
//
//   bench_chartfile [lines] [runs]

#include "ChartFileLoader.h"
#include "ChartFileReader.h"
#include "NumberTexts.h"

#ifdef QVT_HAVE_SERIES_STORE
#include "SeriesStore.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>

#include <algorithm>
#include <ctime>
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
    double longestBatchMs = 0;
    double windowBusyMs = 0;
    int batches = 0;
    qsizetype points1 = 0, points2 = 0;
    int dataLines = 0;
    QString message;
};

// What the window does: empty series 1, add every batch, stop at finished.
LoadRun load(const QString &path, const QLocale &locale)
{
#ifdef QVT_HAVE_SERIES_STORE
    static SeriesStore series1, series2;
    series1.clear();
    // As the window does: each batch is merged into the series in one pass.
    static std::vector<SeriesStore::Point> batch;
    auto addBatch = [](SeriesStore &s, const QVector<QPointF> &pts) {
        batch.clear();
        batch.reserve(std::size_t(pts.size()));
        for (const QPointF &p : pts)
            batch.push_back({p.x(), p.y()});
        s.addMany(batch.data(), batch.size());
    };
    auto add1 = [&](const QVector<QPointF> &v) { addBatch(series1, v); };
    auto add2 = [&](const QVector<QPointF> &v) { addBatch(series2, v); };
    auto count1 = [] { return qsizetype(series1.size()); };
    auto count2 = [] { return qsizetype(series2.size()); };
    series2.clear(); // the real chart keeps them; cleared here so runs compare
#else
    static std::vector<QPointF> series1, series2;
    series1.clear();
    series2.clear();
    auto add1 = [](const QVector<QPointF> &v) { series1.insert(series1.end(), v.begin(), v.end()); };
    auto add2 = [](const QVector<QPointF> &v) { series2.insert(series2.end(), v.begin(), v.end()); };
    auto count1 = [] { return qsizetype(series1.size()); };
    auto count2 = [] { return qsizetype(series2.size()); };
#endif
    LoadRun run;
    ChartFileLoader loader;
    QEventLoop loop;
    QObject::connect(&loader, &ChartFileLoader::pointsReady,
                     [&](const QVector<QPointF> &s1, const QVector<QPointF> &s2) {
                         QElapsedTimer batch;
                         batch.start();
                         add1(s1);
                         add2(s2);
                         const double ms = batch.nsecsElapsed() / 1e6;
                         run.longestBatchMs = std::max(run.longestBatchMs, ms);
                         run.windowBusyMs += ms;
                         ++run.batches;
                     });
    QObject::connect(&loader, &ChartFileLoader::finished, [&](int lines, const QString &message) {
        run.dataLines = lines;
        run.message = message;
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    loader.start(path, locale);
    loop.exec();
    run.ms = timer.nsecsElapsed() / 1e6;
    run.points1 = count1();
    run.points2 = count2();
    return run;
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
    QCoreApplication app(argc, argv);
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
    bareRead(path, &bytes); // into the page cache

    std::vector<double> reads, parses, parseCpu, loads, busy;
    LoadRun last;
    double longestBatch = 0;
    QFile whole(path);
    whole.open(QIODevice::ReadOnly);
    const QByteArray content = whole.readAll();
    for (int r = 0; r < runs; ++r) {
        reads.push_back(bareRead(path, &bytes));
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        // The loader's work without the file and the window: chunk by chunk,
        // each batch taken and dropped.
        ChartFileParser parser(locale);
        qsizetype parsedPoints = 0;
        for (qsizetype at = 0; at < content.size(); at += ChartFileLoader::ChunkBytes) {
            parser.feed(QByteArrayView(content).sliced(
                at, std::min<qsizetype>(ChartFileLoader::ChunkBytes, content.size() - at)));
            parsedPoints += parser.takeSeries1().size();
            parser.takeSeries2();
        }
        parser.finish();
        parsedPoints += parser.takeSeries1().size();
        parseCpu.push_back(threadCpuMs() - cpu0);
        parses.push_back(t.nsecsElapsed() / 1e6);
        last = load(path, locale);
        loads.push_back(last.ms);
        busy.push_back(last.windowBusyMs);
        longestBatch = std::max(longestBatch, last.longestBatchMs);
        if (!last.message.isEmpty() || parsedPoints != last.points1) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(last.message));
            return 1;
        }
    }

    const double read = median(reads), load = median(loads);
    std::printf("file: %d lines, %.1f MB, %s\n", lines, bytes / 1e6,
#ifdef QVT_HAVE_SERIES_STORE
                "points added to qvt::SeriesStore"
#else
                "points added to std::vector"
#endif
    );
    std::printf("bare read (%d KiB chunks):   median %8.1f ms  best %8.1f ms\n",
                ChartFileLoader::ChunkBytes / 1024, read, *std::min_element(reads.begin(), reads.end()));
    std::printf("parse in memory:            median %8.1f ms  best %8.1f ms  (cpu median %.1f ms)\n",
                median(parses), *std::min_element(parses.begin(), parses.end()), median(parseCpu));
    std::printf("whole load into the chart:  median %8.1f ms  best %8.1f ms  (%d runs)\n", load,
                *std::min_element(loads.begin(), loads.end()), runs);
    std::printf("  of it adding points on the window thread: median %.1f ms\n", median(busy));
    std::printf("load / bare read:           %.1fx\n", load / read);
    std::printf("points: series 1 %lld, series 2 %lld, data lines %d, batches %d\n",
                qlonglong(last.points1), qlonglong(last.points2), last.dataLines, last.batches);
    std::printf("longest batch on the window thread: %.1f ms\n", longestBatch);
    return 0;
}
