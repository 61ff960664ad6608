#include "ChartView.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using qvt::ChartView;

namespace {

double timeOf(qint64 second)
{
    const qint64 ms = second * 1000;
    return 45352 + double(ms / 86400000) + double(ms % 86400000) / 86400000.0;
}

std::array<double, ChartView::SeriesCount> valuesOf(qint64 second)
{
    const double v = double(second % 5000) / 100.0;
    return {v, -v, v / 2, 1, v, 0.5, v};
}

} // namespace

class TestStoreLimit : public QObject
{
    Q_OBJECT

private slots:
    void oldestPointsLeaveAtTheLimit();
    void noLimitKeepsEveryPoint();
};

// Over the limit the oldest cycles go from all seven series alike, with one
// signal per trim; the newest cycles and the order of the rest stay whole.
void TestStoreLimit::oldestPointsLeaveAtTheLimit()
{
    ChartView chart;
    QCOMPARE(chart.memoryLimit(), std::size_t(1) << 30);
    const std::size_t limit = 2u << 20;
    chart.setMemoryLimit(limit);
    QSignalSpy trims(&chart, &ChartView::trimmed);
    const qint64 cycles = 3 * 86400;
    for (qint64 i = 0; i < cycles; ++i)
        chart.addCyclePoints(timeOf(i), valuesOf(i));
    QVERIFY(trims.count() >= 1);
    QVERIFY(!trims.first().at(0).toString().isEmpty());
    QVERIFY(trims.first().at(1).toString().startsWith(QStringLiteral("from=")));
    // Checked once per 1024 cycles, so it may be over by that much and a chunk per series.
    QVERIFY2(chart.memoryBytes() <= limit + 7 * (1024 * 20 + 8 * 4096), qPrintable(QString::number(chart.memoryBytes())));
    const qvt::SeriesStore &first = chart.series(0);
    QVERIFY(first.size() < std::size_t(cycles));
    const qint64 kept = qint64(first.size());
    for (int s = 0; s < ChartView::SeriesCount; ++s) {
        const qvt::SeriesStore &series = chart.series(s);
        QCOMPARE(series.size(), first.size());
        QCOMPARE(series.x(0), timeOf(cycles - kept));
        QCOMPARE(series.x(series.size() - 1), timeOf(cycles - 1));
        QCOMPARE(series.y(series.size() - 1), valuesOf(cycles - 1)[std::size_t(s)]);
        QCOMPARE(series.y(0), valuesOf(cycles - kept)[std::size_t(s)]);
    }
}

void TestStoreLimit::noLimitKeepsEveryPoint()
{
    ChartView chart;
    chart.setMemoryLimit(0);
    QSignalSpy trims(&chart, &ChartView::trimmed);
    for (qint64 i = 0; i < 100000; ++i)
        chart.addCyclePoints(timeOf(i), valuesOf(i));
    QCOMPARE(trims.count(), 0);
    QCOMPARE(chart.series(6).size(), std::size_t(100000));
}

QTEST_MAIN(TestStoreLimit)
#include "tst_store_limit.moc"
