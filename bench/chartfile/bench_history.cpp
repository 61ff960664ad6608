// The chart's history on connect: days of one instrument's companion log rows
// read back while the window runs, as the window does when measuring starts
// (an hour of live points present, the chart shown). Reports the time until
// the history is in, the longest single hand-over to the chart and the longest
// time the window's event loop was blocked.
//
//   QT_QPA_PLATFORM=offscreen bench_history [days]

#include "ChartView.h"
#include "CompanionCsv.h"
#include "DayNumber.h"
#include "HistoryLoader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace qvt;

namespace {

// CPU time of this thread: what a hand-over costs, without the time the
// scheduler gave to other processes of a busy machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int days = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    // One dated file per day, a row a second, as the program writes them.
    QTemporaryDir dir;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600);
    qint64 bytes = 0;
    for (int d = days; d >= 1; --d) {
        const QDateTime from = start.addDays(-d);
        QFile f(dir.filePath("jrt1." + from.toString("yyyyMMdd-HHmmss") + ".csv"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block = companionHeader();
        for (int i = 0; i < 86400; ++i) {
            Reading row;
            row.time = from.addSecs(i);
            row.sampleCount = i + 1;
            row.serial = 4660;
            row.telemetry.DewPoint = qint16(i % 2000 - 1000);
            row.telemetry.AmbientTemperature = 2215;
            block += companionRow(row);
            if (block.size() > (1 << 20)) {
                f.write(block);
                bytes += block.size();
                block.clear();
            }
        }
        f.write(block);
        bytes += block.size();
    }

    ChartView chart;
    for (int i = 0; i < 3600; ++i)
        chart.addCyclePoints(dayNumber(start.addSecs(i)), {1, 2, 3, 4, 5, 6, 7});
    chart.show();
    chart.replotNow();

    HistoryLoader loader;
    double longestCall = 0, longestCallCpu = 0, longestBlock = 0;
    int batches = 0, rows = -1;
    QObject::connect(&loader, &HistoryLoader::pointsReady, [&](const HistoryBatch &b) {
        QElapsedTimer t;
        t.start();
        const double cpu = threadCpuMs();
        chart.addHistory(b.series, b.restarts);
        longestCallCpu = std::max(longestCallCpu, threadCpuMs() - cpu);
        longestCall = std::max(longestCall, t.nsecsElapsed() / 1e6);
        ++batches;
    });
    QEventLoop loop;
    QObject::connect(&loader, &HistoryLoader::finished, [&](int n, const QString &) {
        rows = n;
        loop.quit();
    });
    // A heartbeat: any gap between its ticks is time the window was blocked.
    QElapsedTimer sinceBeat;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestBlock = std::max(longestBlock, sinceBeat.nsecsElapsed() / 1e6 - 5);
        sinceBeat.restart();
    });
    QElapsedTimer wall;
    wall.start();
    sinceBeat.start();
    beat.start();
    const double until = dayNumber(start.addSecs(3600));
    loader.start(dir.path(), 4660, until - days - 1, until);
    loop.exec();
    const double ms = wall.nsecsElapsed() / 1e6;
    chart.replotNow();
    std::printf("history: %d days, %.1f MB of companion log, %d rows taken (warm page cache)\n", days,
                bytes / 1048576.0, rows);
    std::printf("in the chart after %.0f ms, %d batches; longest hand-over %.1f ms (cpu %.1f ms); longest window "
                "block %.1f ms (goal: under 50 ms)\n",
                ms, batches, longestCall, longestCallCpu, longestBlock);
    return rows > 0 ? 0 : 1;
}
