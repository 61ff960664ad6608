#include "ChartView.h"
#include "SeriesStore.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <set>

using qvt::ChartView;
using qvt::SeriesStore;

namespace {

// Local date and time as a chart day number, from literal dates.
double at(int y, int mo, int d, int h, int m, double s)
{
    return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + m * 60 + s) / 86400.0;
}

std::array<double, 7> values(double dewPoint)
{
    return {dewPoint, 30, 1, 2, 0, 3, 20};
}

// The drawn line of a graph as pieces: runs of points between NaN breaks.
std::vector<std::vector<double>> pieces(QCPGraph *g)
{
    std::vector<std::vector<double>> out(1);
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
        if (std::isnan(it->value)) {
            if (!out.back().empty())
                out.emplace_back();
            continue;
        }
        out.back().push_back(it->key);
    }
    if (out.back().empty())
        out.pop_back();
    return out;
}

std::set<double> keysOf(const SeriesStore &s)
{
    std::set<double> keys;
    for (std::size_t i = 0; i < s.size(); ++i)
        keys.insert(s.x(i));
    return keys;
}

QCPGraph *secondGraph(ChartView &chart, int series)
{
    // Graphs after the seven series' own and the humidity's are the second passes, made when needed.
    QCustomPlot *plot = chart.plot();
    for (int i = 8; i < plot->graphCount(); ++i)
        if (plot->graph(i)->pen() == plot->graph(series)->pen() && plot->graph(i)->dataCount() > 0)
            return plot->graph(i);
    return nullptr;
}

} // namespace

class TestChartSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A zone with summer time, whatever the machine's.
        qputenv("TZ", "Europe/Warsaw");
        QLocale::setDefault(QLocale::c());
    }

    void clockBackAndForwardDrawsNoFalseLine();
    void endOfSummerTimeKeepsBothHours();
    void historyBeforeLiveCountsLikeLive();
};

// An hour measured, the clock set back an hour, measured on past the first
// hour, then set forward an hour: each drawn line runs forward through one
// pass of readings only; the step forward breaks the line.
void TestChartSteps::clockBackAndForwardDrawsNoFalseLine()
{
    ChartView chart;
    double t = at(2026, 12, 12, 10, 0, 0);
    const double second = 1.0 / 86400;
    for (int i = 0; i < 3600; ++i)
        chart.addCyclePoints(t + i * second, values(std::sin(i * 0.01)));
    const double firstEnd = t + 3599 * second;
    // Set back an hour: the next reading is stamped 10:00:00.5.
    chart.addBreak(t + 0.5 * second);
    for (int i = 0; i < 5400; ++i)
        chart.addCyclePoints(t + (i + 0.5) * second, values(10 + std::cos(i * 0.01)));
    // The second pass is the readings from 10:00:00.5 to 10:59:58.5; from
    // 10:59:59.5 on they are past the first hour and go on its line.
    QCOMPARE(chart.secondPass(0).size(), std::size_t(3599));
    QCOMPARE(chart.series(0).size(), std::size_t(3600 + 1801));
    QCOMPARE(chart.series(6).size(), std::size_t(3600 + 1801));
    // Forward an hour: 12:30:00 follows 11:29:59.5.
    const double jump = at(2026, 12, 12, 12, 30, 0);
    chart.addBreak(jump);
    for (int i = 0; i < 60; ++i)
        chart.addCyclePoints(jump + i * second, values(-5));

    chart.resize(1500, 600);
    chart.replotNow();
    const std::set<double> first = keysOf(chart.series(0)), other = keysOf(chart.secondPass(0));
    QCPGraph *main = chart.plot()->graph(0);
    QCPGraph *overlay = secondGraph(chart, 0);
    QVERIFY(overlay);
    QCOMPARE(chart.plot()->legend->itemCount(), 8); // one entry serves both passes (and the humidity's)
    // Every drawn point belongs to the pass its line draws.
    for (const auto &piece : pieces(main))
        for (double x : piece)
            QVERIFY2(first.count(x), qPrintable(QString::number(x, 'f', 8)));
    for (const auto &piece : pieces(overlay))
        for (double x : piece)
            QVERIFY(other.count(x));
    // The first pass's line: one piece up to the forward step, one after it.
    const auto mainPieces = pieces(main);
    QCOMPARE(int(mainPieces.size()), 2);
    QVERIFY(mainPieces[0].back() < jump && mainPieces[1].front() == jump);
    QVERIFY(mainPieces[0].front() == t && firstEnd < mainPieces[0].back());
    QCOMPARE(int(pieces(overlay).size()), 1);

    // Both passes count in the statistics: 3600 + 1801 + 60 + 3599 readings.
    const ChartView::RangeStatistics st = chart.statistics(t, jump + 1);
    QCOMPARE(st.series.front().count, std::size_t(9060));
    QCOMPARE(st.series.front().max, 11.0);
    // The readout within the doubled hour gives both passes' values.
    const ChartView::Readout r = chart.readoutAt(t + 600 * second);
    QVERIFY(r.values.front().valid && r.values.front().second);
    QCOMPARE(r.values.front().secondY, 10 + std::cos(599 * 0.01));

    // Back an hour for two minutes, then forward again, no call needed: the
    // first pass goes on after the step forward without a line across it.
    ChartView quick;
    for (int i = 0; i < 120; ++i)
        quick.addCyclePoints(t + i * second, values(1));
    for (int i = 0; i < 120; ++i)
        quick.addCyclePoints(t - 3600 * second + (120 + i) * second, values(2));
    for (int i = 0; i < 60; ++i)
        quick.addCyclePoints(t + (240 + i) * second, values(3));
    quick.replotNow();
    QCOMPARE(quick.secondPass(0).size(), std::size_t(120));
    const auto quickPieces = pieces(quick.plot()->graph(0));
    QCOMPARE(int(quickPieces.size()), 2);
    QCOMPARE(quickPieces[0].back(), t + 119 * second);
    QCOMPARE(quickPieces[1].front(), t + 240 * second);
}

// 25 October 2026, 03:00 summer time becomes 02:00 winter time in Warsaw:
// the local times 02:00-03:00 come twice. The second hour is drawn apart and
// the readout shows both offsets.
void TestChartSteps::endOfSummerTimeKeepsBothHours()
{
    ChartView chart;
    const double second = 1.0 / 86400;
    const double two = at(2026, 10, 25, 2, 0, 0);
    for (int i = -1800; i < 3600; ++i) // 01:30 to 02:59:59 summer time
        chart.addCyclePoints(two + i * second, values(1));
    for (int i = 0; i < 5400; ++i) // 02:00 to 03:29:59 winter time
        chart.addCyclePoints(two + i * second, values(2));
    QCOMPARE(chart.secondPass(0).size(), std::size_t(3600));
    QCOMPARE(chart.series(0).size(), std::size_t(5400 + 1800));
    for (std::size_t i = 0; i < chart.secondPass(0).size(); ++i)
        QCOMPARE(chart.secondPass(0).y(i), 2.0);

    const ChartView::Readout r = chart.readoutAt(two + 1800 * second);
    QCOMPARE(r.values.front().y, 1.0);
    QCOMPARE(r.values.front().secondY, 2.0);
    const QString text = chart.readoutText(r);
    QVERIFY2(text.contains(QStringLiteral("UTC+02:00 / UTC+01:00")), qPrintable(text));
    QVERIFY2(chart.readoutText(chart.readoutAt(two + 4000 * second)).contains(QStringLiteral("UTC+01:00")), "");
    QVERIFY(!chart.readoutText(chart.readoutAt(two + 4000 * second)).contains(QStringLiteral("UTC+02:00")));
}

// Readings of the previous run arrive after live ones have started: they take
// their place before them, a break marks the restart, and they count for the
// statistics and the readout.
void TestChartSteps::historyBeforeLiveCountsLikeLive()
{
    ChartView chart;
    const double second = 1.0 / 86400;
    const double restart = at(2026, 12, 12, 11, 0, 0);
    chart.addBreak(restart);
    for (int i = 0; i < 10; ++i)
        chart.addCyclePoints(restart + (i + 1) * second, values(5));
    std::array<QVector<QPointF>, 7> history;
    const double earlier = at(2026, 12, 12, 9, 0, 0);
    for (int i = 0; i < 3600; ++i)
        for (int s = 0; s < 7; ++s)
            history[std::size_t(s)] << QPointF(earlier + i * second, s == 0 ? -1.0 : 0.5);
    chart.addHistory(history, {});
    QCOMPARE(chart.series(0).size(), std::size_t(3610));
    QCOMPARE(chart.secondPass(0).size(), std::size_t(0)); // history is no clock step
    QCOMPARE(chart.series(0).x(0), earlier);

    chart.resize(1000, 500);
    chart.replotNow();
    // The automatic span covers the history and the live points.
    QCOMPARE(chart.plot()->xAxis->range().lower, earlier);
    const auto drawn = pieces(chart.plot()->graph(0));
    QCOMPARE(int(drawn.size()), 2); // the restart breaks the line
    QVERIFY(drawn[0].back() < restart && drawn[1].front() > restart);

    const ChartView::RangeStatistics st = chart.statistics(earlier, restart + 1);
    QCOMPARE(st.series.front().count, std::size_t(3610));
    QCOMPARE(st.series.front().min, -1.0);
    QCOMPARE(chart.readoutAt(earlier + 100 * second).values.front().y, -1.0);
    // In the break there is no value.
    QVERIFY(!chart.readoutAt(restart - 60 * second).values.front().valid);

    // The next live cycle is no step back, though history lies before it.
    chart.addCyclePoints(restart + 20 * second, values(6));
    QCOMPARE(chart.secondPass(0).size(), std::size_t(0));
}

QTEST_MAIN(TestChartSteps)
#include "tst_chart_steps.moc"
