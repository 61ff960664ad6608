/*
 * Qt Test cases for the chart: the sorted point store with its extremes queries and pixel-column
 * reduction, the time-axis steps and labels, and the ChartView widget's drawing, readout,
 * statistics, CSV and picture export, dialogs and own-window mode. Helpers in the anonymous
 * namespace supply reference results (a brute-force extremes scan, a sortedness check), file read
 * and write, a small CSV reader and point builders, and the cases compare the code under test
 * against them. Each slot builds its own ChartView or SeriesStore, so cases share no chart state.
 * Process-wide settings are the exception: initTestCase fixes the default locale, csvReadsBack
 * sets and clears TZ, and the translation case restores the program texts in a destructor. Cases
 * that send mouse or key events first show the widget and wait for it to be exposed.
 */
#include "ChartTimeAxis.h"
#include "ChartView.h"
#include "ChartLooks.h"
#include "DayNumber.h"
#include "Language.h"
#include "ProgramTexts.h"
#include "SeriesStore.h"

#include <qcustomplot.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QFileInfo>
#include <QPointer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>
#include <QTest>

#include <algorithm>
#include <limits>

using qvt::ChartView;
using qvt::SeriesStore;

namespace {

// Reference result of a linear scan. valid stays false when the scanned range held no point, and
// the other fields then carry no meaning.
struct Brute
{
    bool valid = false;
    double min = 0, max = 0;
    // Indices of the first occurrence of each extreme, because later equal values are compared
    // strictly and never replace them.
    std::size_t minIndex = 0, maxIndex = 0;
};

// Scans [first, last) clipped to the store's size, so a last past the end is harmless. Example: y
// = 3, 1, 1, 5 gives min 1 at index 1, not 2, and max 5 at index 3.
Brute bruteExtremes(const SeriesStore &s, std::size_t first, std::size_t last)
{
    Brute b;
    for (std::size_t i = first; i < last && i < s.size(); ++i) {
        const double v = s.y(i);
        if (!b.valid) {
            // The first point seeds both extremes, and continue keeps it from being compared with
            // itself.
            b = {true, v, v, i, i};
            continue;
        }
        if (v < b.min) {
            b.min = v;
            b.minIndex = i;
        }
        if (v > b.max) {
            b.max = v;
            b.maxIndex = i;
        }
    }
    return b;
}

// True for zero or one point. Equal neighbouring x values count as sorted, since only a strictly
// smaller x fails.
bool isSortedByX(const SeriesStore &s)
{
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s.x(i) < s.x(i - 1))
            return false;
    return true;
}

// Succeeds only when the file opens and the whole array is written. A short write counts as a
// failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Returns an empty array when the file cannot be opened, so a missing file and an empty one look
// the same to callers.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// RFC 4180 as a reader sees it: quoted fields, doubled quotes, CR LF rows.
QList<QStringList> parseCsv(const QByteArray &bytes)
{
    // Decodes as UTF-8, so captions with the degree sign or Polish letters compare as whole
    // characters with the expected QStrings.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // While quoted is true, commas and line ends are field text until the closing quote.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character, and ++i skips the
            // second one.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // A last row without a closing CR LF is not returned. The row counts the cases compare
    // therefore hold only if every written row, the last included, ends with CR LF.
    return rows;
}

// Builds the seven values addCyclePoints takes. Indices 0 and 1 come from the arguments and index
// 4 is the optional szron value; indices 2, 3, 5 and 6 are fixed at 1, 2, 3 and 20, so the shown
// series have known bounds.
std::array<double, 7> cycle(double dewPoint, double radiator, double szron = 0)
{
    return {dewPoint, radiator, 1.0, 2.0, szron, 3.0, 20.0};
}

// Day number of a moment given as days after a fixed local midnight plus hours, minutes and
// seconds. addSecs lets the seconds carry, so at(0, 12, 0, 155) equals at(0, 12, 2, 35).
double at(int day, int h, int m, int s)
{
    return qvt::dayNumber(QDateTime(QDate(2024, 3, 1).addDays(day), QTime(0, 0)).addSecs(h * 3600 + m * 60 + s));
}

} // namespace

// Each private slot is one case, and Qt Test runs them in declaration order. A slot with a _data
// twin runs once per row the twin adds.
class TestChart : public QObject
{
    Q_OBJECT

private slots:
    // The C locale makes number text use a point as decimal separator in every case.
    // Locale-specific output is checked explicitly where it matters.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void englishCaptionsComeFromTheTranslations();

    void storeKeepsXOrderWhenClockGoesBack();
    void storeExtremesMatchBruteForce_data();
    void storeExtremesMatchBruteForce();
    void reduceKeepsColumnExtremes_data();
    void reduceKeepsColumnExtremes();
    void batchMergeMatchesOneByOne();

    void seriesLookAndLegend();
    void rangesIgnoreInactiveSeries();
    void runOverMidnight();
    void clearSeries1LeavesSeries2();
    void loadKeepsEveryLivePoint();
    void zoomHoldsViewUntilLive();
    void drawsReducedData();
    void reducedLineLooksLikeAllPoints_data();
    void reducedLineLooksLikeAllPoints();
    void redrawIsCoalescedAndOnlyWhileVisible();
    void readoutGivesNearestValues();
    void humidityInReadoutStatisticsAndExport();
    void statisticsMatchDirectComputation_data();
    void statisticsMatchDirectComputation();
    void gapBreaksTheLineButIsNoValue();
    void legendClickHidesSeries();
    void csvReadsBack();
    void picturesOpenInQtReaders();
    void timeAxisStepsFitEverySpan_data();
    void timeAxisStepsFitEverySpan();
    void timeAxisLabels();
    void spreadsheetCsvReadsBackInPolish();
    void exportProposesNameAndAsksSizeForPixelsOnly();
    void exportDialogsFitTheScreen();
    void statisticsPanelStandsBesidePlot();
    void chartWindowOpensAndReturns();
};

void TestChart::storeKeepsXOrderWhenClockGoesBack()
{
    SeriesStore s;
    // add returns the index at which the point landed. Appending in x order gives 0, 1 and 2.
    QCOMPARE(s.add(10, 1), std::size_t(0));
    QCOMPARE(s.add(11, 2), std::size_t(1));
    QCOMPARE(s.add(12, 3), std::size_t(2));
    QCOMPARE(s.add(10.5, 4), std::size_t(1)); // clock set back
    QCOMPARE(s.add(11, 5), std::size_t(3));   // after the existing 11
    // A point before all the others goes to index 0 and shifts every stored point up by one.
    QCOMPARE(s.add(9, 6), std::size_t(0));
    // Expected contents after the six adds: sorted by x, with the two x = 11 points kept in
    // insertion order, y 2 before y 5.
    const double xs[] = {9, 10, 10.5, 11, 11, 12};
    const double ys[] = {6, 1, 4, 2, 5, 3};
    QCOMPARE(s.size(), std::size_t(6));
    for (std::size_t i = 0; i < 6; ++i) {
        QCOMPARE(s.x(i), xs[i]);
        QCOMPARE(s.y(i), ys[i]);
    }
    // lowerBound is the first index whose x is not less than the key, and upperBound the first
    // whose x is greater. The x = 11 points are therefore indices 3 and 4, and a key past every
    // point gives size().
    QCOMPARE(s.lowerBound(11), std::size_t(3));
    QCOMPARE(s.upperBound(11), std::size_t(5));
    QCOMPARE(s.lowerBound(100), std::size_t(6));

    // Across chunk boundaries, and the index follows the shifted points.
    SeriesStore big;
    // Three full chunks and 17 more, so the data spans four chunks and the inserts below must
    // shift points across chunk boundaries.
    const std::size_t n = 3 * SeriesStore::ChunkSize + 17;
    for (std::size_t i = 0; i < n; ++i)
        big.add(1000 + double(i), double(i % 97));
    // x = 500 lies before every point and lands at index 0. The next add lands in the middle of
    // the third chunk's x range.
    big.add(500, -1);
    big.add(1000 + 2.5 * SeriesStore::ChunkSize, 1000);
    QCOMPARE(big.size(), n + 2);
    QVERIFY(isSortedByX(big));
    QCOMPARE(big.point(0).y, -1.0);
    // The extremes must follow the moved points: min -1 is now at index 0, and max 1000 must be
    // reported where the inserted point ended up.
    const SeriesStore::Extremes e = big.extremes(0, big.size());
    QCOMPARE(e.min, -1.0);
    QCOMPARE(e.minIndex, std::size_t(0));
    QCOMPARE(e.max, 1000.0);
    QCOMPARE(big.y(e.maxIndex), 1000.0);
    QCOMPARE(big.x(e.maxIndex), 1000 + 2.5 * SeriesStore::ChunkSize);

    // Points that cannot be drawn are refused and leave the extremes alone.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN y, an infinite y and a NaN x are all refused with npos. Neither the size nor the
    // minimum changes.
    QCOMPARE(big.add(2000, nan), SeriesStore::npos);
    QCOMPARE(big.add(2000, -inf), SeriesStore::npos);
    QCOMPARE(big.add(nan, 1), SeriesStore::npos);
    QCOMPARE(big.size(), n + 2);
    QCOMPARE(big.extremes(0, big.size()).min, -1.0);

    // After clear, an extremes query reports invalid even for a range past the end, and the store
    // accepts points again.
    big.clear();
    QCOMPARE(big.size(), std::size_t(0));
    QVERIFY(!big.extremes(0, 10).valid);
    big.add(1, 2);
    QCOMPARE(big.extremes(0, 1).max, 2.0);
}

// A loaded file lands before the live points: the batch merge must give
// exactly what adding its points one by one gives, index included.
void TestChart::batchMergeMatchesOneByOne()
{
    SeriesStore one, many;
    // Both stores start with the same 5000 points, one per second from day 45000 on.
    for (int i = 0; i < 5000; ++i) {
        one.add(45000 + i / 86400.0, i % 13);
        many.add(45000 + i / 86400.0, i % 13);
    }
    std::vector<SeriesStore::Point> batch;
    // 7919 is coprime with 7000, so i * 7919 % 7000 visits each of 0..6999 once in scrambled
    // order. The batch is therefore unsorted, has distinct x from 0 to 6.999, and lies entirely
    // before the live points.
    for (int i = 0; i < 7000; ++i)
        batch.push_back({(i * 7919 % 7000) / 1000.0, double(i % 31) - 15});
    batch.push_back({45000, 99}); // equal x: after the existing point
    // The NaN point must be refused by both paths, leaving the sizes equal.
    batch.push_back({std::numeric_limits<double>::quiet_NaN(), 1});
    for (const auto &p : batch)
        one.add(p.x, p.y);
    // addMany must give the same order and values as the one-by-one adds above, including the
    // place of the equal-x point.
    many.addMany(batch.data(), batch.size());
    QCOMPARE(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        QCOMPARE(many.x(i), one.x(i));
        QCOMPARE(many.y(i), one.y(i));
    }
    // The ranges cover every point, a stretch inside the batch, and 6999..7003. The last one spans
    // the final batch point, the first live point and the y 99 point right after it.
    for (auto [a, b] : {std::pair<std::size_t, std::size_t>{0, one.size()}, {10, 6000}, {6999, 7003}}) {
        const auto e1 = one.extremes(a, b), e2 = many.extremes(a, b);
        QCOMPARE(e2.min, e1.min);
        QCOMPARE(e2.max, e1.max);
        QCOMPARE(e2.minIndex, e1.minIndex);
    }
    // After the last point: a plain append.
    const std::vector<SeriesStore::Point> later{{50000, 1}, {50001, 2}};
    many.addMany(later.data(), later.size());
    QCOMPARE(many.x(many.size() - 1), 50001.0);
}

void TestChart::storeExtremesMatchBruteForce_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("backSteps"); // points added before earlier ones
    QTest::addColumn<quint32>("seed");
    // Sizes 63 and 65 sit either side of 64, and the larger sizes follow the row names. Each row
    // has its own seed, so a failure can be repeated.
    QTest::newRow("empty") << 0 << 0 << 1u;
    QTest::newRow("one") << 1 << 0 << 2u;
    QTest::newRow("leaf-1") << 63 << 0 << 3u;
    QTest::newRow("leaf+1") << 65 << 0 << 4u;
    QTest::newRow("two levels") << 1500 << 0 << 5u;
    QTest::newRow("three levels") << 20000 << 0 << 6u;
    QTest::newRow("four levels, clock set back") << 300000 << 40 << 7u;
    QTest::newRow("small, many set back") << 3000 << 500 << 8u;
}

void TestChart::storeExtremesMatchBruteForce()
{
    QFETCH(int, size);
    QFETCH(int, backSteps);
    QFETCH(quint32, seed);
    // A fixed seed per row makes the random data and queries the same on every run.
    QRandomGenerator rng(seed);
    SeriesStore s;
    double x = 0;
    for (int i = 0; i < size; ++i) {
        // Integer values in a small band make ties, which must report the first one.
        const double y = double(rng.bounded(200)) - 100;
        // Once x has passed 10, a point goes to a random earlier x in [0, x) with probability
        // about backSteps/size; otherwise x advances by one. Example: size 3000 with backSteps 500
        // sends about one point in six back.
        if (backSteps > 0 && rng.bounded(quint32(size)) < quint32(backSteps) && x > 10) {
            s.add(rng.bounded(x), y);
        } else {
            x += 1;
            s.add(x, y);
        }
    }
    // Every point must be accepted, since all values are finite.
    QCOMPARE(s.size(), std::size_t(size));
    QVERIFY(isSortedByX(s));

    // check compares validity, both values and both indices with the brute-force scan, so ties
    // must resolve to the first index in both.
    auto check = [&](std::size_t a, std::size_t b) {
        const SeriesStore::Extremes e = s.extremes(a, b);
        const Brute w = bruteExtremes(s, a, b);
        QCOMPARE(e.valid, w.valid);
        if (!w.valid)
            return;
        QCOMPARE(e.min, w.min);
        QCOMPARE(e.max, w.max);
        QCOMPARE(e.minIndex, w.minIndex);
        QCOMPARE(e.maxIndex, w.maxIndex);
    };
    check(0, s.size());
    // An end past size() must be clipped the same way bruteExtremes clips it.
    check(0, s.size() + 5);
    for (int q = 0; q < 3000; ++q) {
        // a ranges over 0..size, so empty ranges at the very end are queried too. Odd q draws
        // lengths under 200, even q any length, and the end is clamped to size().
        const std::size_t a = rng.bounded(quint32(size + 1));
        // Mix of short and long ranges.
        const std::size_t len = q % 2 ? rng.bounded(200u) : rng.bounded(quint32(size + 1));
        check(a, std::min<std::size_t>(s.size(), a + len));
        // A QCOMPARE inside the lambda returns only from the lambda, so the loop checks
        // currentTestFailed itself, logs the failing range and stops.
        if (QTest::currentTestFailed()) {
            qWarning("range %zu..%zu", a, a + len);
            return;
        }
    }
    if (size > 0) {
        // extremesInX takes x bounds. Its reference is the index range
        // lowerBound(10.5)..upperBound(20), which covers x 11 to 20 when points sit on whole
        // numbers.
        const SeriesStore::Extremes e = s.extremesInX(10.5, 20);
        const Brute w = bruteExtremes(s, s.lowerBound(10.5), s.upperBound(20));
        QCOMPARE(e.valid, w.valid);
        if (w.valid) {
            QCOMPARE(e.min, w.min);
            QCOMPARE(e.max, w.max);
        }
    }
}

void TestChart::reduceKeepsColumnExtremes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("from"); // visible range as fractions of the data span
    QTest::addColumn<double>("to");
    QTest::newRow("dense, all") << 100000 << 753 << 0.0 << 1.0;
    QTest::newRow("dense, middle") << 100000 << 300 << 0.31 << 0.47;
    QTest::newRow("sparse") << 500 << 753 << 0.0 << 1.0;
    QTest::newRow("about one per column") << 800 << 753 << 0.1 << 0.9;
    // A single column must still keep its first, last, min and max point.
    QTest::newRow("one column") << 5000 << 1 << 0.0 << 1.0;
}

void TestChart::reduceKeepsColumnExtremes()
{
    QFETCH(int, size);
    QFETCH(int, columns);
    QFETCH(double, from);
    QFETCH(double, to);
    QRandomGenerator rng(42);
    SeriesStore s;
    double x = 0;
    for (int i = 0; i < size; ++i) {
        x += 0.5 + rng.generateDouble(); // uneven spacing, with gaps
        // About one point in a hundred follows a jump of 30, leaving empty columns when the range
        // is split finely.
        if (rng.bounded(100) == 0)
            x += 30;
        s.add(x, rng.generateDouble() * 100 - 50);
    }
    // from and to scale the last x, so 0.31..0.47 views a middle slice. Every x is above 0.5, so a
    // range starting at 0 has no neighbour before it.
    const double x0 = x * from, x1 = x * to;
    std::vector<SeriesStore::Point> out;
    // reduce fills out with the points to draw for the given number of equal-width columns between
    // x0 and x1.
    s.reduce(x0, x1, columns, out);

    // x must rise strictly, so a point that is, say, both first and min of a column appears only
    // once.
    for (std::size_t k = 1; k < out.size(); ++k)
        QVERIFY(out[k - 1].x < out[k].x);
    // At most four points per column plus one neighbour on each side. Example: 753 columns allow 4
    // * 753 + 2 = 3014 points.
    QVERIFY(out.size() <= std::size_t(4 * columns + 2));

    // Neighbours outside the range come along so the line reaches the edges.
    const std::size_t begin = s.lowerBound(x0), end = s.upperBound(x1);
    // The drawn line must start at the last point before x0 and end at the first point after x1
    // when these exist, so segments reach the plot edges.
    if (begin > 0)
        QCOMPARE(out.front().x, s.x(begin - 1));
    if (end < s.size())
        QCOMPARE(out.back().x, s.x(end));

    // Per column: first, last, min and max of all points are among the drawn ones.
    const double width = (x1 - x0) / columns;
    // Walks the points column by column. The last column's edge is infinity, so points at exactly
    // x1, which upperBound includes, fall into it.
    std::size_t i = begin;
    for (int c = 0; c < columns; ++c) {
        const double edge = c + 1 < columns ? x0 + width * (c + 1) : std::numeric_limits<double>::infinity();
        std::size_t j = i;
        while (j < end && s.x(j) < edge)
            ++j;
        // An empty column has nothing that must be drawn.
        if (j == i)
            continue;
        const Brute b = bruteExtremes(s, i, j);
        // The column's first and last points and the points holding its min and max must all be in
        // out.
        const double mustHave[] = {s.x(i), s.x(j - 1), s.x(b.minIndex), s.x(b.maxIndex)};
        for (double mx : mustHave) {
            const auto it = std::find_if(out.begin(), out.end(), [&](const SeriesStore::Point &p) { return p.x == mx; });
            QVERIFY2(it != out.end(), qPrintable(QStringLiteral("column %1").arg(c)));
            // The drawn y at that x must be the stored one. x values are unique here, so
            // lowerBound finds that very point.
            QCOMPARE(it->y, s.y(s.lowerBound(mx)));
        }
        i = j;
    }
}

void TestChart::seriesLookAndLegend()
{
    ChartView chart;
    QCustomPlot *plot = chart.plot();
    QCOMPARE(plot->graphCount(), 8); // the seven, then the relative humidity
    // The default title is the Polish caption, and setTitleText replaces it.
    QCOMPARE(chart.titleText(), QStringLiteral("Wykres wilgotności i temperatury"));
    chart.setTitleText(QStringLiteral("Humidity and temperature chart"));
    QCOMPARE(chart.titleText(), QStringLiteral("Humidity and temperature chart"));

    // Expected look of the seven series in graph order: name, pen colour, pen width, and whether
    // each starts shown. Series 1 and 4 start hidden.
    const char *titles[] = {"°Cdp", "Radiator", "Rosa", "Moc", "Szron", "Lustro", "°C"};
    const QColor colours[] = {{255, 0, 0}, {0, 128, 0}, {255, 255, 0}, {128, 0, 64}, {0, 0, 0}, {255, 128, 64}, {0, 0, 255}};
    const int widths[] = {2, 1, 2, 1, 1, 2, 1};
    const bool active[] = {true, false, true, true, false, true, true};
    QStringList legend;
    // Every legend item must be a plottable item, and their names in order form the legend text.
    for (int i = 0; i < plot->legend->itemCount(); ++i) {
        auto *item = qobject_cast<QCPPlottableLegendItem *>(plot->legend->item(i));
        QVERIFY(item);
        legend << item->plottable()->name();
    }
    // Every series has an entry, so a hidden one can be clicked back on.
    QCOMPARE(legend, QStringList({"°Cdp", "Radiator", "Rosa", "Moc", "Szron", "Lustro", "°C", "Wilgotność względna [%]"}));
    // The short captions say in their tooltips what they are.
    QCOMPARE(ChartView::plainSeriesName(0), QStringLiteral("Punkt rosy [°C]"));
    QCOMPARE(ChartView::plainSeriesName(3), QStringLiteral("Moc Peltiera [jednostki przyrządu]"));
    QCOMPARE(ChartView::plainSeriesName(6), QStringLiteral("Temperatura otoczenia [°C]"));
    // The left axis names °C and jp while series 3 is shown; legendClickHidesSeries checks the
    // label without jp.
    QCOMPARE(plot->yAxis->label(), QStringLiteral("°C, jp"));
    for (int i = 0; i < 7; ++i) {
        QCPGraph *g = plot->graph(i);
        QCOMPARE(g->name(), QString::fromUtf8(titles[i]));
        QCOMPARE(g->pen().color(), colours[i]);
        QCOMPARE(g->pen().width(), widths[i]);
        // Graph visibility and isSeriesActive must agree for every series.
        QCOMPARE(g->visible(), active[i]);
        QCOMPARE(chart.isSeriesActive(i), active[i]);
        QCOMPARE(g->lineStyle(), QCPGraph::lsLine);
        QCOMPARE(g->scatterStyle().shape(), QCPScatterStyle::ssNone);
        QCOMPARE(g->valueAxis(), plot->yAxis);
    }
    // The relative humidity on a right-hand axis of its own, 0 to 100 %.
    QCPGraph *rh = chart.humidityGraph();
    // The humidity graph is the eighth graph and uses the right axis, whose range stays 0 to 100.
    QCOMPARE(rh, plot->graph(7));
    QCOMPARE(rh->valueAxis(), plot->yAxis2);
    QVERIFY(plot->yAxis2->visible());
    QCOMPARE(plot->yAxis2->label(), QStringLiteral("%"));
    QCOMPARE(plot->yAxis2->range(), QCPRange(0, 100));
    // The graph's data is checked after replotNow, and a single point passes through with its
    // value unchanged.
    chart.addHumidityPoint(at(0, 10, 0, 0), 52.25);
    chart.replotNow();
    QCOMPARE(rh->dataCount(), 1);
    QCOMPARE(rh->data()->at(0)->value, 52.25);
    // The default widget size is 753 by 537, the size that later cases set explicitly.
    QCOMPARE(chart.size(), QSize(753, 537));
}

void TestChart::rangesIgnoreInactiveSeries()
{
    ChartView chart;
    // A hidden point well before the others moves no axis either.
    chart.addPoint(4, at(0, 9, 0, 0), -40);
    // Radiator, series 1, is hidden too. Its 500 would otherwise stretch the y axis.
    chart.addPoint(1, at(0, 9, 0, 0), 500);
    // cycle gives the shown series 0, 2, 3, 5 and 6 the values 5..7, 1, 2, 3 and 20. The hidden
    // Radiator (90..99) and Szron (-0.5) must not count.
    chart.addCyclePoints(at(0, 10, 0, 0), cycle(5, 90, -0.5));
    chart.addCyclePoints(at(0, 10, 0, 1), cycle(6, 95, -0.5));
    chart.addCyclePoints(at(0, 10, 0, 2), cycle(7, 99, -0.5));
    chart.replotNow();
    const QCPRange xr = chart.plot()->xAxis->range();
    // The x range is exactly the shown data's span, with no padding, and ignores the hidden 09:00
    // points.
    QCOMPARE(xr.lower, at(0, 10, 0, 0));
    QCOMPARE(xr.upper, at(0, 10, 0, 2));
    // Active values span 1..20; the data fills 3 %..97 % of the height.
    const QCPRange yr = chart.plot()->yAxis->range();
    // Full height is span / 0.94 so that 3 % margins stay at each end. Example: 19 * 0.03 / 0.94 ≈
    // 0.606 below 1 and above 20.
    const double pad = 19 * 0.03 / 0.94;
    QVERIFY(qAbs(yr.lower - (1 - pad)) < 1e-9);
    QVERIFY(qAbs(yr.upper - (20 + pad)) < 1e-9);
    // The hidden series got their points all the same.
    QCOMPARE(chart.series(4).size(), std::size_t(4));
    QCOMPARE(chart.series(1).size(), std::size_t(4));
    QCOMPARE(chart.plot()->graph(1)->dataCount(), 0);
}

void TestChart::runOverMidnight()
{
    ChartView chart;
    double previous = -1;
    // 61 points, one per second from 30 s before midnight to 30 s after. Each day number must be
    // larger than the one before.
    for (int s = -30; s <= 30; ++s) {
        const QDateTime t = QDateTime(QDate(2024, 3, 2), QTime(0, 0)).addSecs(s);
        const double x = qvt::dayNumber(t);
        QVERIFY(x > previous);
        previous = x;
        // cycle(s, 0) puts s into series 0, so its values run from -30 to 30.
        chart.addCyclePoints(x, cycle(s, 0));
    }
    QVERIFY(isSortedByX(chart.series(0)));
    QCOMPARE(chart.series(0).size(), std::size_t(61));
    // The first and last points lie on different days, so their whole-day parts differ by one.
    QCOMPARE(std::floor(chart.series(0).x(60)) - std::floor(chart.series(0).x(0)), 1.0);

    // Labels run on from 23:xx to 00:xx.
    QVector<double> ticks, subTicks;
    QVector<QString> labels;
    // Asks the x axis ticker directly for ticks and labels over 23:50..00:10 of the next day, with
    // no drawing.
    chart.plot()->xAxis->ticker()->generate(QCPRange(at(0, 23, 50, 0), at(1, 0, 10, 0)), QLocale::c(),
                                            QLatin1Char('g'), 6, ticks, &subTicks, &labels);
    // The first tick of each day carries its date.
    QVERIFY2(labels.contains("23:50 01.03") && labels.contains("23:55") && labels.contains("00:00 02.03")
                 && labels.contains("00:05"),
             qPrintable(QStringList(labels.begin(), labels.end()).join('|')));
    // Midnight must be labelled as the new day's 00:00, never as 24:00 of the old day.
    QVERIFY(!labels.join(' ').contains("24:00"));
    chart.replotNow();
    // After a replot the tick labels are turned to vertical.
    QCOMPARE(chart.plot()->xAxis->tickLabelRotation(), -90.0);
}

void TestChart::clearSeries1LeavesSeries2()
{
    ChartView chart;
    for (int i = 0; i < 10; ++i)
        chart.addCyclePoints(at(0, 12, 0, i), cycle(i, 2 * i));
    // clearSeries(0) empties only series 0; the other six keep their ten points each.
    chart.clearSeries(0);
    QCOMPARE(chart.series(0).size(), std::size_t(0));
    QCOMPARE(chart.series(1).size(), std::size_t(10));
    QCOMPARE(chart.series(6).size(), std::size_t(10));
    chart.addPoint(0, 0.5, 1234); // a loaded file lands near the zero date
    QCOMPARE(chart.series(0).size(), std::size_t(1));
    chart.replotNow();
    // The new point is drawn even though it lies far before every other series' points.
    QCOMPARE(chart.plot()->graph(0)->dataCount(), 1);
}

// A load shows the file alone in series 1, as the load empties it, but the
// live points stay: Live (button, Home or Ctrl+L) shows every one of them.
void TestChart::loadKeepsEveryLivePoint()
{
    ChartView chart;
    // Shown and focused so that the Home and Ctrl+L key clicks below reach the plot.
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.activateWindow();
    chart.plot()->setFocus();
    // 156 cycle points, one per second. The seconds carry, so the last one is at 12:02:35, which
    // the live range checks expect.
    for (int i = 0; i < 156; ++i)
        chart.addCyclePoints(at(0, 12, 0, i), cycle(i % 9, 2 * i));
    chart.beginLoad();
    // The first list feeds loaded series 0 and the second loaded series 1, as the size checks
    // after the later loads show.
    chart.addLoadedPoints({{0.25, 1234}, {0.26, 1300}}, {{0.25, 4567}});
    chart.endLoad(2);
    chart.replotNow();
    // After the load, the x axis shows only the loaded span, 0.25 to 0.26.
    QCOMPARE(chart.plot()->xAxis->range().lower, 0.25);
    QCOMPARE(chart.plot()->xAxis->range().upper, 0.26);
    QCOMPARE(chart.plot()->graph(0)->dataCount(), 2); // the file's points only

    // Back to live by each of the three ways, and to the file again between.
    for (int way = 0; way < 3; ++way) {
        // Way 0 clicks the Live button, way 1 presses Home and way 2 presses Ctrl+L.
        if (way == 0)
            QTest::mouseClick(chart.findChild<QToolButton *>(QStringLiteral("LiveButton")), Qt::LeftButton);
        else
            QTest::keyClick(chart.plot(), way == 1 ? Qt::Key_Home : Qt::Key_L,
                            way == 1 ? Qt::NoModifier : Qt::ControlModifier);
        QVERIFY(chart.isBottomAxisAutomatic());
        chart.replotNow();
        // Series 0, 1 and 6 still hold all 156 live points; the load did not replace them.
        for (int i : {0, 1, 6})
            QCOMPARE(chart.series(i).size(), std::size_t(156));
        QCOMPARE(chart.plot()->xAxis->range().lower, at(0, 12, 0, 0));
        QCOMPARE(chart.plot()->xAxis->range().upper, at(0, 12, 2, 35));
        QCOMPARE(chart.plot()->graph(0)->dataCount(), 156);
        // Statistics over the live span count every live point of series 0 and none of the loaded
        // ones.
        QCOMPARE(chart.statistics(at(0, 12, 0, 0), at(0, 12, 2, 35)).series.front().count, std::size_t(156));

        // The loaded span stays viewable until the next load.
        auto *loaded = chart.findChild<QToolButton *>(QStringLiteral("LoadedButton"));
        QVERIFY(loaded && loaded->isVisible());
        // The LoadedButton switches back to the loaded span, so the next pass starts again from
        // the file view. shownSeries then holds only the two loaded points.
        QTest::mouseClick(loaded, Qt::LeftButton);
        QVERIFY(chart.isLoadedShown());
        chart.replotNow();
        QCOMPARE(chart.plot()->xAxis->range().upper, 0.26);
        QCOMPARE(chart.shownSeries(0).size(), std::size_t(2));
        // The range 0..1 covers the first day counter, which holds both loaded points.
        QCOMPARE(chart.statistics(0, 1).series.front().count, std::size_t(2));
    }
    // A second load replaces the first; live points still all there.
    chart.beginLoad();
    // A load without points for series 1 leaves loaded series 1 empty instead of keeping the
    // previous load's point.
    chart.addLoadedPoints({{0.5, 7}}, {});
    chart.endLoad(1);
    QCOMPARE(chart.loadedSeries(0).size(), std::size_t(1));
    QCOMPARE(chart.loadedSeries(1).size(), std::size_t(0));
    QCOMPARE(chart.series(0).size(), std::size_t(156));
    QCOMPARE(chart.series(1).size(), std::size_t(156));

    // A load started again before its end (another file chosen): nothing of
    // the abandoned one stays; a point that is no number is skipped.
    chart.beginLoad();
    chart.addLoadedPoints({{0.6, 1}, {0.61, 2}}, {{0.6, 3}});
    // Calling beginLoad again before endLoad discards the 0.6 and 0.61 points already handed in.
    chart.beginLoad();
    // The NaN point is refused, so only x = 0.7 remains.
    chart.addLoadedPoints({{0.7, 4}, {qQNaN(), 5}}, {});
    chart.endLoad(2);
    QCOMPARE(chart.loadedSeries(0).size(), std::size_t(1));
    QCOMPARE(chart.loadedSeries(0).x(0), 0.7);
    QCOMPARE(chart.loadedSeries(1).size(), std::size_t(0));

    // Many more batches than are ever queued: every point arrives, in order.
    chart.beginLoad();
    // 40 batches of 1000 points with x rising across batches, so all 40000 must arrive in order.
    // Series 1 values 50 - i % 5 have a minimum of 46.
    for (int b = 0; b < 40; ++b) {
        QVector<QPointF> s1, s2;
        for (int i = 0; i < 1000; ++i) {
            s1.append(QPointF(0.1 + (b * 1000 + i) / 86400.0, i % 7));
            s2.append(QPointF(0.1 + (b * 1000 + i) / 86400.0, 50 - i % 5));
        }
        chart.addLoadedPoints(s1, s2);
    }
    chart.endLoad(40000);
    QCOMPARE(chart.loadedSeries(0).size(), std::size_t(40000));
    QCOMPARE(chart.loadedSeries(1).size(), std::size_t(40000));
    QCOMPARE(chart.loadedSeries(0).x(39999), 0.1 + 39999 / 86400.0);
    QCOMPARE(chart.loadedSeries(1).extremes(0, 40000).min, 46.0);
    chart.replotNow();
    // The view jumps to the loaded span and ends at its last point, while live series 0 keeps its
    // 156 points.
    QCOMPARE(chart.plot()->xAxis->range().upper, 0.1 + 39999 / 86400.0);
    QCOMPARE(chart.series(0).size(), std::size_t(156));
}

void TestChart::zoomHoldsViewUntilLive()
{
    ChartView chart;
    // 600 points, one per second from 08:00:00. Series 0 is 0 for the first 300 and 50 afterwards,
    // so the first half holds only small values.
    for (int i = 0; i < 600; ++i) {
        auto y = cycle(i < 300 ? 0 : 50, 0);
        y[6] = 1; // keep the other series out of the way
        y[2] = y[3] = y[5] = 1;
        chart.addCyclePoints(at(0, 8, 0, i), y);
    }
    chart.replotNow();
    // The automatic span ends at the last point, 08:09:59.
    QCOMPARE(chart.plot()->xAxis->range().upper, at(0, 8, 9, 59));

    // The operator zooms into the first half.
    chart.plot()->xAxis->setRange(at(0, 8, 1, 0), at(0, 8, 3, 0));
    // Setting the range by hand turns the automatic bottom axis off.
    QVERIFY(!chart.isBottomAxisAutomatic());
    // A new point of 100 outside the zoom must move neither x nor y. Inside the zoom the shown
    // values are only 0 and 1.
    chart.addCyclePoints(at(0, 8, 10, 0), cycle(100, 0));
    chart.replotNow();
    QCOMPARE(chart.plot()->xAxis->range().lower, at(0, 8, 1, 0));
    QCOMPARE(chart.plot()->xAxis->range().upper, at(0, 8, 3, 0));
    QVERIFY(chart.plot()->yAxis->range().upper < 2); // fits the visible data only

    // Double-click returns to the span that follows new points.
    QTest::mouseDClick(chart.plot(), Qt::LeftButton, {}, QPoint(300, 200));
    QVERIFY(chart.isBottomAxisAutomatic());
    chart.replotNow();
    QCOMPARE(chart.plot()->xAxis->range().upper, at(0, 8, 10, 0));
    QVERIFY(chart.plot()->yAxis->range().upper > 100);

    chart.plot()->xAxis->setRange(at(0, 8, 1, 0), at(0, 8, 3, 0));
    QVERIFY(!chart.isBottomAxisAutomatic());
    auto *live = chart.findChild<QToolButton *>(QStringLiteral("LiveButton"));
    QVERIFY(live);
    live->click();
    QVERIFY(chart.isBottomAxisAutomatic());

    // Home needs keyboard focus in a shown window, hence the show, wait and focus before the key
    // click.
    chart.plot()->xAxis->setRange(at(0, 8, 1, 0), at(0, 8, 3, 0));
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.activateWindow();
    chart.plot()->setFocus();
    QTest::keyClick(chart.plot(), Qt::Key_Home);
    QVERIFY(chart.isBottomAxisAutomatic());
}

void TestChart::drawsReducedData()
{
    ChartView chart;
    QRandomGenerator rng(7);
    // 50000 one-second points. Series 6 is 20 everywhere except a single 35 at index 31234.
    for (int i = 0; i < 50000; ++i)
        chart.addCyclePoints(at(0, 0, 0, 0) + i / 86400.0,
                             {rng.generateDouble() * 10, 0, 1, 2, 0, 3, i == 31234 ? 35.0 : 20.0});
    chart.replotNow();
    // The axis rect width in pixels is the number of columns the data is reduced to.
    const int width = chart.plot()->axisRect()->width();
    QVERIFY(width > 500);
    QCPGraph *g = chart.plot()->graph(6);
    // At most four points per pixel column plus two neighbours.
    QVERIFY(g->dataCount() <= 4 * width + 2);
    bool found = false;
    // The lone spike must survive the reduction, so the graph's value range is exactly 20 to 35
    // and the y axis contains 35.
    const QCPRange vr = g->getValueRange(found);
    QVERIFY(found);
    QCOMPARE(vr.upper, 35.0);
    QCOMPARE(vr.lower, 20.0);
    QVERIFY(chart.plot()->yAxis->range().contains(35.0));
}

void TestChart::reducedLineLooksLikeAllPoints_data()
{
    QTest::addColumn<int>("series");
    QTest::addColumn<int>("points");
    // Series 6 has a 1-pixel pen and series 0 a 2-pixel pen, as seriesLookAndLegend checks. The
    // sparse row has fewer points than pixel columns.
    QTest::newRow("width 1, dense") << 6 << 40000;
    QTest::newRow("width 2, dense") << 0 << 40000;
    QTest::newRow("width 1, sparse") << 6 << 400;
}

// The chart draws a few points per pixel column; the picture must match the one
// QCustomPlot draws from every point with the same pen.
void TestChart::reducedLineLooksLikeAllPoints()
{
    QFETCH(int, series);
    QFETCH(int, points);
    ChartView chart;
    QRandomGenerator rng(99);
    double y = 10;
    QVector<double> keys, values;
    // A random walk with rare jumps of 8, spread evenly over 30000 seconds whatever the point
    // count.
    for (int i = 0; i < points; ++i) {
        y += rng.generateDouble() - 0.5;
        if (rng.bounded(500) == 0)
            y += 8; // spikes
        const double x = at(0, 6, 0, 0) + i * (30000.0 / points) / 86400.0;
        chart.addPoint(series, x, y);
        keys << x;
        values << y;
    }
    chart.replotNow();
    // Picture with the chart's own reduced graph.
    const QImage reduced = chart.plot()->toPixmap().toImage();

    QCPGraph *ours = chart.plot()->graph(series);
    // A second graph on the same axes and with the same pen gets every point. Antialiasing is off
    // so its line pixels keep the exact pen colour the comparison looks for, and QCustomPlot's
    // adaptive sampling is off so nothing else thins the data.
    QCPGraph *all = chart.plot()->addGraph(ours->keyAxis(), ours->valueAxis());
    all->setPen(ours->pen());
    all->setAntialiased(false);
    all->setAdaptiveSampling(false);
    all->setData(keys, values, true);
    // With the extra graph out of the legend and the reduced graph hidden, the two pictures differ
    // only in which graph draws the line.
    all->removeFromLegend();
    ours->setVisible(false);
    chart.replotNow();
    const QImage full = chart.plot()->toPixmap().toImage();
    QCOMPARE(reduced.size(), full.size());

    // Line pixels of one picture with no line pixel of the other within one pixel:
    // rounding the reduced points to pixels may move a segment by one.
    const QRgb colour = ours->pen().color().rgb();
    // strays counts pen-coloured pixels of a that have no pen-coloured pixel in the 3x3
    // neighbourhood in b. The outer one-pixel border is skipped so every neighbour lies inside the
    // image, and lineCount receives a's line-pixel total.
    auto strays = [&](const QImage &a, const QImage &b, int *lineCount) {
        int count = 0, line = 0;
        for (int py = 1; py + 1 < a.height(); ++py)
            for (int px = 1; px + 1 < a.width(); ++px) {
                if (a.pixel(px, py) != colour)
                    continue;
                ++line;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = b.pixel(px + dx, py + dy) == colour;
                count += !near;
            }
        *lineCount = line;
        return count;
    };
    int lineFull = 0, lineReduced = 0;
    const int missing = strays(full, reduced, &lineFull);
    const int extra = strays(reduced, full, &lineReduced);
    // The full line must have enough pixels for the ratio check to mean something.
    QVERIFY(lineFull > 1000);
    // At most one line pixel in 200 may be missing or extra. Example: 2000 line pixels allow 10
    // strays each way.
    QVERIFY2(missing * 200 <= lineFull && extra * 200 <= lineReduced,
             qPrintable(QStringLiteral("%1 of %2 line pixels missing, %3 of %4 extra")
                            .arg(missing).arg(lineFull).arg(extra).arg(lineReduced)));
}

void TestChart::redrawIsCoalescedAndOnlyWhileVisible()
{
    ChartView chart;
    QCoreApplication::processEvents(); // the plot's own first replot
    // Counts beforeReplot emissions, one per actual redraw.
    QSignalSpy replots(chart.plot(), &QCustomPlot::beforeReplot);
    for (int i = 0; i < 100; ++i)
        chart.addCyclePoints(at(0, 12, 0, i), cycle(i, 0));
    QCoreApplication::processEvents();
    QCOMPARE(replots.count(), 0); // hidden: nothing drawn

    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    // Showing the window brings the first redraw, and the wait lets any pending one finish before
    // the spy is cleared.
    QTRY_VERIFY(replots.count() > 0);
    QTest::qWait(50);
    replots.clear();
    // 900 more points are added in one go without returning to the event loop.
    for (int i = 100; i < 1000; ++i)
        chart.addCyclePoints(at(0, 12, 0, 0) + i / 86400.0, cycle(i, 0));
    QCOMPARE(replots.count(), 0); // adding only marks the chart dirty
    // Once the event loop runs, the 900 adds lead to exactly one redraw, and no further one
    // follows within 50 ms.
    QTRY_COMPARE(replots.count(), 1);
    QTest::qWait(50);
    QCOMPARE(replots.count(), 1);
    // The drawn span reaches the last added point.
    QCOMPARE(chart.plot()->xAxis->range().upper, at(0, 12, 0, 0) + 999 / 86400.0);
}

// Known points, a hidden series and a gap: the readout's time, nearest values
// (the earlier one on a tie) and no value inside an outage.
void TestChart::readoutGivesNearestValues()
{
    ChartView chart;
    const double t0 = at(0, 10, 0, 0);
    const double s = 1.0 / 86400;
    chart.addPoint(0, t0, 1.5);
    chart.addPoint(0, t0 + 10 * s, 2.5);
    chart.addPoint(0, t0 + 20 * s, 3.5);
    chart.addPoint(6, t0 + 5 * s, 20.25);
    chart.addPoint(1, t0, 99); // Radiator: hidden, not in the readout
    chart.addPoint(0, t0 + 100 * s, 7.0);
    // The gap lies between the points at +20 s and +100 s, so cursor times between them get no
    // value for series 0.
    chart.addGap(t0 + 50 * s);

    // Per case: the cursor x, then series 0's validity, y and source x, then series 6's validity
    // and y.
    struct Case { double x; bool valid1; double y1; double x1; bool valid7; double y7; };
    const Case cases[] = {
        {t0 - 60 * s, true, 1.5, t0, true, 20.25},              // before all: the first
        {t0 + 4 * s, true, 1.5, t0, true, 20.25},
        {t0 + 5 * s, true, 1.5, t0, true, 20.25},               // tie: the earlier
        {t0 + 6 * s, true, 2.5, t0 + 10 * s, true, 20.25},
        {t0 + 19 * s, true, 3.5, t0 + 20 * s, true, 20.25},
        {t0 + 30 * s, false, 0, 0, true, 20.25},                // inside the outage
        {t0 + 200 * s, true, 7.0, t0 + 100 * s, true, 20.25},   // after all: the last
    };
    for (const Case &c : cases) {
        const ChartView::Readout r = chart.readoutAt(c.x);
        // Five values, one per shown series (0, 2, 3, 5, 6) in series order. The hidden Radiator
        // and Szron are left out.
        QCOMPARE(int(r.values.size()), 5);
        QCOMPARE(r.values[0].series, 0);
        QCOMPARE(r.values[4].series, 6);
        QCOMPARE(r.values[0].valid, c.valid1);
        if (c.valid1) {
            QCOMPARE(r.values[0].y, c.y1);
            QCOMPARE(r.values[0].x, c.x1);
        }
        QCOMPARE(r.values[4].valid, c.valid7);
        // Series 6 has a single point at +5 s, so every cursor position reads 20.25.
        QCOMPARE(r.values[4].y, c.y7);
        QVERIFY(!r.values[1].valid); // Rosa has no points
    }
    // A fraction of 0.4 s does not change the shown second.
    QCOMPARE(ChartView::dateTimeText(at(0, 10, 0, 7) + 0.4 / 86400), QStringLiteral("2024-03-01 10:00:07"));
    // A value near zero is a day counter: 2.5 is shown as day 2 at noon.
    QCOMPARE(ChartView::dateTimeText(2 + 0.5), QStringLiteral("dzień 2, 12:00:00"));

    // The box under the mouse shows it.
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.replotNow();
    // Places the mouse at the pixel of the +10 s point, vertically centred in the axis rect. The
    // event is sent straight to the plot, so no real cursor is needed.
    const int px = int(chart.plot()->xAxis->coordToPixel(t0 + 10 * s));
    const QPoint pos(px, chart.plot()->axisRect()->center().y());
    QMouseEvent move(QEvent::MouseMove, pos, chart.plot()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(chart.plot(), &move);
    auto *box = chart.findChild<QLabel *>(QStringLiteral("CursorReadout"));
    QVERIFY(box);
    // QTRY waits because the box may appear only after the event loop runs.
    QTRY_VERIFY(box->isVisible());
    QVERIFY2(box->text().contains(QStringLiteral("10:00:10")), qPrintable(box->text()));
    // Either decimal separator is accepted, with two decimals.
    QVERIFY2(box->text().contains(QStringLiteral("°Cdp: 2,50")) || box->text().contains(QStringLiteral("°Cdp: 2.50")),
             qPrintable(box->text()));
}

// The relative humidity is a series like the others where values are read:
// the readout, the statistics, the CSV export; drawn reduced per pixel column.
void TestChart::humidityInReadoutStatisticsAndExport()
{
    ChartView chart;
    // 600 pixels wide, so the 8 * 600 bound below means a few points per pixel column.
    chart.resize(600, 400);
    const double t0 = at(0, 10, 0, 0);
    const double s = 1.0 / 86400;
    // 100000 seconds of points. Humidity is 60 at even i and 40 at odd i.
    for (int i = 0; i < 100000; ++i) {
        chart.addCyclePoints(t0 + i * s, cycle(5, 90, -0.5));
        chart.addHumidityPoint(t0 + i * s, i % 2 ? 40.0 : 60.0);
    }
    chart.replotNow();
    // A day's worth drawn as at most a few points per pixel column, the extremes kept.
    QVERIFY2(chart.humidityGraph()->dataCount() < 8 * 600, qPrintable(QString::number(chart.humidityGraph()->dataCount())));
    double lo = 100, hi = 0;
    for (auto it = chart.humidityGraph()->data()->constBegin(); it != chart.humidityGraph()->data()->constEnd(); ++it) {
        lo = std::min(lo, it->value);
        hi = std::max(hi, it->value);
    }
    QCOMPARE(lo, 40.0);
    QCOMPARE(hi, 60.0);

    // At +3 s (odd i) humidity reads 40, and it is the last value of the readout, after the other
    // series.
    const ChartView::Readout r = chart.readoutAt(t0 + 3 * s);
    QCOMPARE(r.values.back().series, int(ChartView::HumiditySeries));
    QVERIFY(r.values.back().valid);
    QCOMPARE(r.values.back().y, 40.0);
    QVERIFY2(chart.readoutText(r).contains(QRegularExpression(QStringLiteral("Wilgotność względna: 40[.,]00 %"))), qPrintable(chart.readoutText(r)));

    // Ten points from +0 to +9 s, five at 60 and five at 40, give a mean of 50.
    const ChartView::RangeStatistics st = chart.statistics(t0, t0 + 9 * s);
    QCOMPARE(st.series.back().series, int(ChartView::HumiditySeries));
    QCOMPARE(st.series.back().count, std::size_t(10));
    QCOMPARE(st.series.back().mean, 50.0);

    QTemporaryDir dir;
    QString error;
    QVERIFY2(chart.saveCsv(dir.filePath("rh.csv"), false, &error), qPrintable(error));
    QFile f(dir.filePath("rh.csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Row 1 is the point at i = 0, so 60, then 40. There are 100000 data rows plus the header.
    const QList<QStringList> rows = parseCsv(f.readAll());
    QCOMPARE(rows[0].last(), QStringLiteral("Wilgotność względna [%]"));
    QCOMPARE(rows[1].last(), QStringLiteral("60"));
    QCOMPARE(rows[2].last(), QStringLiteral("40"));
    QCOMPARE(rows.size(), 100001);
}

void TestChart::statisticsMatchDirectComputation_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("from"); // in seconds from the first point
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("gaps");
    QTest::newRow("many points, gaps, inner range") << 20000 << 1234.5 << 17777.0 << 5;
    QTest::newRow("whole series") << 5000 << -10.0 << 1e6 << 0;
    // A single point inside ±1 s.
    QTest::newRow("single point") << 1 << -1.0 << 1.0 << 0;
    // Points sit on whole seconds, so 41.5..42.5 holds only the point at 42.
    QTest::newRow("one point in range") << 100 << 41.5 << 42.5 << 1;
    // 41.2..41.8 lies between two points.
    QTest::newRow("no points in range") << 100 << 41.2 << 41.8 << 0;
    QTest::newRow("range before all") << 100 << -50.0 << -1.0 << 0;
}

void TestChart::statisticsMatchDirectComputation()
{
    QFETCH(int, points);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, gaps);
    ChartView chart;
    const double t0 = at(0, 0, 0, 0), s = 1.0 / 86400;
    // The seed is the point count, so each row is repeatable.
    QRandomGenerator rng(points);
    for (int i = 0; i < points; ++i) {
        // Readings around a large offset: a naive sum of squares would lose the spread.
        chart.addCyclePoints(t0 + i * s, {1000 + rng.generateDouble(), 5, 12.5 + 10 * std::sin(i * 0.01), -3,
                                          0, rng.bounded(100) * 0.25, 20});
        // A gap half a second after every (points/gaps + 1)th point, offset 7, so no reading is
        // dropped. Example: 20000 points and 5 gaps put gaps after i = 7, 4008, 8009, 12010 and
        // 16011.
        if (gaps && i % (points / gaps + 1) == 7)
            chart.addGap(t0 + (i + 0.5) * s);
    }
    chart.setSeriesActive(3, false); // hidden: left out
    const ChartView::RangeStatistics st = chart.statistics(t0 + from * s, t0 + to * s);
    // Four series remain: 0, 2, 5 and 6. Series 1 and 4 start hidden, and 3 was just hidden.
    QCOMPARE(int(st.series.size()), 4);
    std::size_t total = 0;
    for (const ChartView::SeriesStatistics &got : st.series) {
        QVERIFY(got.series != 3 && got.series != 1 && got.series != 4);
        const SeriesStore &series = chart.series(got.series);
        std::vector<double> v;
        // Reference values from the stored points inside the closed range, both ends included.
        for (std::size_t i = 0; i < series.size(); ++i)
            if (series.x(i) >= t0 + from * s && series.x(i) <= t0 + to * s)
                v.push_back(series.y(i));
        QCOMPARE(got.count, v.size());
        total += v.size();
        if (v.empty())
            continue;
        double sum = 0;
        for (double y : v)
            sum += y;
        // A two-pass mean and sample deviation (divisor n - 1, 0 for one point) serve as the
        // reference.
        const double mean = sum / double(v.size());
        double sq = 0;
        for (double y : v)
            sq += (y - mean) * (y - mean);
        const double sd = v.size() > 1 ? std::sqrt(sq / double(v.size() - 1)) : 0.0;
        QCOMPARE(got.min, *std::min_element(v.begin(), v.end()));
        QCOMPARE(got.max, *std::max_element(v.begin(), v.end()));
        // Relative tolerance of 1e-9, used as an absolute one when the magnitude is below 1.
        QVERIFY2(std::abs(got.mean - mean) <= 1e-9 * std::max(1.0, std::abs(mean)),
                 qPrintable(QString::number(got.mean - mean)));
        QVERIFY2(std::abs(got.stddev - sd) <= 1e-9 * std::max(1.0, sd), qPrintable(QString::number(got.stddev - sd)));
    }
    // points is the total over the shown series.
    QCOMPARE(st.points, total);

    // The panel shows the visible range's figures and follows a zoom.
    chart.setStatisticsShown(true);
    // Zooming to the same range must make the panel list the same total.
    chart.plot()->xAxis->setRange(t0 + from * s, t0 + to * s);
    chart.replotNow();
    auto *panel = chart.findChild<QLabel *>(QStringLiteral("StatisticsPanel"));
    QVERIFY(panel && !panel->isHidden());
    QVERIFY2(panel->text().contains(QString::number(total)), qPrintable(panel->text()));
    chart.setStatisticsShown(false);
    QVERIFY(panel->isHidden());
}

// The port was lost: the line breaks there, with any reduction, and the gap
// changes neither the values nor the statistics.
void TestChart::gapBreaksTheLineButIsNoValue()
{
    // A small count drawn point by point and a large one that is reduced per column.
    for (int points : {40, 40000}) {
        ChartView chart;
        const double t0 = at(0, 9, 0, 0), s = 1.0 / 86400;
        for (int i = 0; i < points; ++i) {
            // The reading at points/2 is skipped and a gap placed half a second before it, so the
            // line must break between points/2 - 1 and points/2 + 1.
            if (i == points / 2) {
                chart.addGap(t0 + (i - 0.5) * s);
                continue; // the missing reading
            }
            // Series 0 alternates between 15 and 5.
            chart.addCyclePoints(t0 + i * s, cycle(i % 2 ? 5 : 15, 0));
        }
        const ChartView::RangeStatistics before = chart.statistics(t0, t0 + points * s);
        chart.replotNow();
        QCPGraph *g = chart.plot()->graph(0);
        int breaks = 0;
        double beforeBreak = 0, afterBreak = 0;
        // A NaN value in the graph data marks a break. Its neighbours must be the points on either
        // side of the outage.
        for (int k = 0; k < g->dataCount(); ++k) {
            if (std::isnan(g->data()->at(k)->value)) {
                ++breaks;
                beforeBreak = g->data()->at(k - 1)->key;
                afterBreak = g->data()->at(k + 1)->key;
            }
        }
        QCOMPARE(breaks, 1);
        QCOMPARE(beforeBreak, t0 + (points / 2 - 1) * s);
        QCOMPARE(afterBreak, t0 + (points / 2 + 1) * s);
        // Statistics count points - 1 readings, and the gap adds no value, so the min stays 5.
        QCOMPARE(before.series[0].count, std::size_t(points - 1));
        QCOMPARE(before.series[0].min, 5.0);

        // Drawn: the pixel column in the middle of a wide outage stays white.
        if (points == 40) {
            chart.resize(753, 537);
            const QImage image = chart.plot()->toPixmap(753, 537).toImage();
            // The pixel at the missing reading's time and at y = 10 must be background white.
            const int x = int(chart.plot()->xAxis->coordToPixel(t0 + (points / 2) * s));
            const int y = int(chart.plot()->yAxis->coordToPixel(10));
            QCOMPARE(image.pixelColor(x, y), QColor(Qt::white));
            // At 5.5 s the segment from 5 to 15 crosses y = 10 and must show series 0's red.
            const int x2 = int(chart.plot()->xAxis->coordToPixel(t0 + 5.5 * s));
            QCOMPARE(image.pixelColor(x2, y), QColor(255, 0, 0)); // a segment without a gap is drawn
        }
    }
}

void TestChart::legendClickHidesSeries()
{
    ChartView chart;
    // Moc, series 3, is 500, far above the rest, so hiding it must shrink the y axis.
    for (int i = 0; i < 100; ++i)
        chart.addCyclePoints(at(0, 9, 0, i), {1, 2, 3, 500, 5, 6, 7});
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.replotNow();
    QVERIFY(chart.plot()->yAxis->range().upper > 500);
    QCPAbstractLegendItem *moc = chart.plot()->legend->itemWithPlottable(chart.plot()->graph(3));
    QVERIFY(moc);
    // Clicks the centre of Moc's legend entry. The window was shown and replotted, so the legend
    // items have laid-out rects.
    QTest::mouseClick(chart.plot(), Qt::LeftButton, {}, moc->rect().center());
    QVERIFY(!chart.isSeriesActive(3));
    QVERIFY(!chart.plot()->graph(3)->visible());
    chart.replotNow();
    QVERIFY(chart.plot()->yAxis->range().upper < 10); // out of the range
    // The visible statistics leave out the hidden series.
    for (const auto &st : chart.visibleStatistics().series)
        QVERIFY(st.series != 3);

    // Radiator starts hidden; its entry turns it on, and the axis names its unit.
    chart.setSeriesActive(2, false);
    chart.setSeriesActive(3, false);
    chart.setSeriesActive(4, false);
    QCOMPARE(chart.plot()->yAxis->label(), QStringLiteral("°C"));
    chart.setSeriesActive(3, true);
    QCOMPARE(chart.plot()->yAxis->label(), QStringLiteral("°C, jp"));
    QCPAbstractLegendItem *radiator = chart.plot()->legend->itemWithPlottable(chart.plot()->graph(1));
    // Clicking Radiator's entry turns a hidden series on, just as a click turns a shown one off.
    QTest::mouseClick(chart.plot(), Qt::LeftButton, {}, radiator->rect().center());
    QVERIFY(chart.isSeriesActive(1));
}

void TestChart::csvReadsBack()
{
    // TZ fixes the local zone so the offsets in the time strings are known. It is unset at the end
    // of the case.
    qputenv("TZ", "Europe/Warsaw");
    ChartView chart;
    // Winter (+01:00) and summer (+02:00) local times, a loaded-style point only in series 1.
    const double winter = qvt::dayNumber(QDateTime(QDate(2024, 1, 15), QTime(10, 0, 0)));
    const double summer = qvt::dayNumber(QDateTime(QDate(2024, 7, 15), QTime(10, 0, 0, 250)));
    chart.addCyclePoints(winter, {-2.5, 21.25, 25.5, 0.1, -0.5, 1e-7, 20.0});
    // One second later, only series 0 gets a point, so that row has empty cells for the others.
    chart.addPoint(0, winter + 1.0 / 86400, 12.34);
    chart.addCyclePoints(summer, {11.76, 22, 3, 4, 5, 6, 7});

    QTemporaryDir dir;
    const QString path = dir.filePath("all.csv");
    QString error;
    QVERIFY2(chart.saveCsv(path, false, &error), qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QStringList> rows = parseCsv(f.readAll());
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows[0], QStringList({"Czas", "°Cdp [°C]", "Radiator [°C]", "Rosa [jp]", "Moc [jp]", "Szron [jp]",
                                   "Lustro [°C]", "°C [°C]"}));
    // Times are written as ISO 8601 with milliseconds and the local offset.
    QCOMPARE(rows[1][0], QStringLiteral("2024-01-15T10:00:00.000+01:00"));
    // Values appear in short text that reads back: 20.0 becomes 20 and 1e-7 becomes 1e-07.
    QCOMPARE(rows[1].mid(1), QStringList({"-2.5", "21.25", "25.5", "0.1", "-0.5", "1e-07", "20"}));
    QCOMPARE(rows[2], QStringList({"2024-01-15T10:00:01.000+01:00", "12.34", "", "", "", "", "", ""}));
    QCOMPARE(rows[3][0], QStringLiteral("2024-07-15T10:00:00.250+02:00"));
    QCOMPARE(rows[3][1].toDouble(), 11.76);

    // Visible range: shown series over the span on screen.
    chart.plot()->xAxis->setRange(winter - 0.001, winter + 0.001);
    const QString visible = dir.filePath("visible.csv");
    QVERIFY(chart.saveCsv(visible, true, &error));
    QFile v(visible);
    QVERIFY(v.open(QIODevice::ReadOnly));
    const QList<QStringList> vrows = parseCsv(v.readAll());
    QCOMPARE(vrows.size(), 3);
    // Time plus the five shown series.
    QCOMPARE(vrows[0].size(), 6); // Radiator and Szron are hidden
    QCOMPARE(vrows[2][1], QStringLiteral("12.34"));

    // The menu's path: an existing file is replaced only after a yes.
    QVERIFY(writeBytes(visible, "keep me"));
    bool asked = false, answer = false;
    // Injected dialogs in order: the file chooser returns the path, no size dialog is given, the
    // confirmation records that it asked and replies with answer, and any error message fails the
    // case.
    chart.setDialogs({[&](const QString &, const QString &, const QString &, QString *) { return visible; }, {},
                      [&](const QString &) { asked = true; return answer; },
                      [&](const QString &m) { QFAIL(qPrintable(m)); }});
    chart.exportCsv(true);
    QVERIFY(asked);
    QCOMPARE(readBytes(visible), QByteArray("keep me"));
    answer = true;
    chart.exportCsv(true);
    QVERIFY(readBytes(visible).startsWith("Czas,"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary left behind
    qunsetenv("TZ");
}

void TestChart::picturesOpenInQtReaders()
{
    ChartView chart;
    for (int i = 0; i < 3000; ++i)
        chart.addCyclePoints(at(0, 9, 0, i), cycle(std::sin(i * 0.01) * 5, 0));
    QTemporaryDir dir;
    QString error;
    // The format follows the suffix. The SVG must parse in Qt's renderer with the requested size
    // as its viewBox.
    QVERIFY2(chart.savePicture(dir.filePath("c.svg"), QSize(800, 500), &error), qPrintable(error));
    QSvgRenderer svg(dir.filePath("c.svg"));
    QVERIFY(svg.isValid());
    QCOMPARE(svg.viewBox(), QRect(0, 0, 800, 500));
    // The file must contain a polyline or path element, so the line is stored as vector shapes.
    QVERIFY(readBytes(dir.filePath("c.svg")).contains("<polyline") || readBytes(dir.filePath("c.svg")).contains("<path"));

    QVERIFY2(chart.savePicture(dir.filePath("c.pdf"), QSize(800, 500), &error), qPrintable(error));
    const QByteArray pdf = readBytes(dir.filePath("c.pdf"));
    // A PDF must start with its header and end with the end-of-file marker.
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.size() > 2000);
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));

    QVERIFY2(chart.savePicture(dir.filePath("c.png"), QSize(1200, 700), &error), qPrintable(error));
    const QImage png(dir.filePath("c.png"));
    QCOMPARE(png.size(), QSize(1200, 700));

    // An unknown suffix and a missing folder both fail, with a message for the suffix. The file
    // count shows nothing was written for either.
    QVERIFY(!chart.savePicture(dir.filePath("c.gif"), QSize(100, 100), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!chart.savePicture(dir.filePath("no/such/dir/c.png"), QSize(100, 100), &error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

void TestChart::timeAxisStepsFitEverySpan_data()
{
    using qvt::TimeStep;
    QTest::addColumn<double>("spanSeconds");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("count");
    // Seconds per minute, hour and day.
    const double m = 60, h = 3600, d = 86400;
    struct Row { const char *name; double span; TimeStep::Unit unit; int count; };
    // Expected step for each span. Examples: 10 s uses 2-second steps, 5 min uses 1-minute steps
    // and 1 year uses 2-month steps.
    const Row rows[] = {
        {"10 s", 10, TimeStep::Second, 2},        {"30 s", 30, TimeStep::Second, 5},
        {"1 min", m, TimeStep::Second, 10},       {"2 min", 2 * m, TimeStep::Second, 15},
        {"5 min", 5 * m, TimeStep::Minute, 1},   {"10 min", 10 * m, TimeStep::Minute, 2},
        {"1 h", h, TimeStep::Minute, 10},         {"2 h", 2 * h, TimeStep::Minute, 15},
        {"4 h", 4 * h, TimeStep::Minute, 30},     {"8 h", 8 * h, TimeStep::Hour, 1},
        {"12 h", 12 * h, TimeStep::Hour, 2},      {"1 day", d, TimeStep::Hour, 3},
        {"2 days", 2 * d, TimeStep::Hour, 6},     {"4 days", 4 * d, TimeStep::Hour, 12},
        {"1 week", 7 * d, TimeStep::Day, 1},      {"2 weeks", 14 * d, TimeStep::Day, 2},
        {"4 weeks", 28 * d, TimeStep::Day, 3},    {"6 weeks", 42 * d, TimeStep::Week, 1},
        {"3 months", 91 * d, TimeStep::Week, 2},  {"6 months", 182 * d, TimeStep::Month, 1},
        {"1 year", 365 * d, TimeStep::Month, 2},
    };
    for (const Row &r : rows)
        QTest::newRow(r.name) << r.span << int(r.unit) << r.count;
}

void TestChart::timeAxisStepsFitEverySpan()
{
    QFETCH(double, spanSeconds);
    QFETCH(int, unit);
    QFETCH(int, count);
    // Spans are converted to days, the chart's x unit.
    const double span = spanSeconds / 86400;
    const qvt::TimeStep step = qvt::timeStepFor(span);
    QCOMPARE(int(step.unit), unit);
    QCOMPARE(step.count, count);
    // 4 to 10 ticks wherever the span starts, on round times.
    for (double start : {at(0, 0, 0, 0), at(0, 9, 17, 23) + 0.37 / 86400, at(40, 23, 59, 59)}) {
        const std::vector<double> ticks = qvt::timeTicks(start, start + span, step);
        // Between 4 and 10 ticks inclusive, all inside the span.
        QVERIFY2(ticks.size() >= 4 && ticks.size() <= 10,
                 qPrintable(QStringLiteral("%1 ticks from %2").arg(ticks.size()).arg(start)));
        for (double t : ticks) {
            QVERIFY(t >= start && t <= start + span);
            const QDateTime dt = qvt::chartlooks::localDateTime(t);
            // Ticks fall on whole minutes unless the unit is seconds, on midnights from days up,
            // on day-of-week 1 (Monday in Qt) for weeks and on the first of the month for months.
            if (step.unit != qvt::TimeStep::Second)
                QCOMPARE(dt.time().second(), 0);
            if (step.unit >= qvt::TimeStep::Day)
                QCOMPARE(dt.time(), QTime(0, 0));
            if (step.unit == qvt::TimeStep::Week)
                QCOMPARE(dt.date().dayOfWeek(), 1);
            if (step.unit == qvt::TimeStep::Month)
                QCOMPARE(dt.date().day(), 1);
        }
    }
}

void TestChart::timeAxisLabels()
{
    using qvt::TimeStep;
    ChartView chart;
    // Gets the labels the ticker makes for a range, with no sub-ticks requested.
    auto labelsOf = [&](double lo, double hi) {
        QVector<double> ticks;
        QVector<QString> labels;
        chart.plot()->xAxis->ticker()->generate(QCPRange(lo, hi), QLocale::c(), QLatin1Char('g'), 6, ticks, nullptr,
                                                &labels);
        return QStringList(labels.begin(), labels.end());
    };
    // Seconds only below a minute's step; the date on the first tick of a day.
    QCOMPARE(labelsOf(at(0, 10, 0, 0), at(0, 10, 0, 40)),
             QStringList({"10:00:00 01.03", "10:00:05", "10:00:10", "10:00:15", "10:00:20", "10:00:25", "10:00:30",
                          "10:00:35", "10:00:40"}));
    const QStringList hour = labelsOf(at(0, 10, 0, 0), at(0, 11, 0, 0));
    QCOMPARE(hour.first(), QStringLiteral("10:00 01.03"));
    QCOMPARE(hour.mid(1, 2), QStringList({"10:10", "10:20"}));
    // A week starts with the full date, then gives day and month only.
    const QStringList week = labelsOf(at(0, 0, 0, 0), at(7, 0, 0, 0));
    QCOMPARE(week.first(), QStringLiteral("01.03.2024"));
    QCOMPARE(week.at(1), QStringLiteral("02.03"));
    // A loaded file's day counter stays a counter.
    QCOMPARE(qvt::timeTickLabel(3.5, {TimeStep::Hour, 1}, true, ":"), QStringLiteral("12:00 dzień 3"));
}

void TestChart::spreadsheetCsvReadsBackInPolish()
{
    const QLocale polish(QLocale::Polish, QLocale::Poland);
    ChartView chart;
    const double t = at(0, 10, 0, 0);
    chart.addCyclePoints(t, {-2.5, 21.25, 1234.5, 0.1, -0.5, 1e-7, 20.0});
    QTemporaryDir dir;
    const QString path = dir.filePath("excel.csv");
    QString error;
    // The spreadsheet dialect for the Polish locale puts semicolons between cells and writes
    // numbers in Polish form; they are read back with the same locale.
    QVERIFY2(chart.saveCsv(path, false, qvt::CsvDialect::spreadsheet(polish), &error), qPrintable(error));
    QByteArray bytes = readBytes(path);
    // The dialect starts the file with three prefix bytes, which are removed before the lines are
    // split.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    bytes.remove(0, 3);
    const QList<QByteArray> lines = bytes.split('\n');
    QVERIFY(lines.at(0).contains("°Cdp [°C];Radiator [°C]"));
    // trimmed drops the line end, leaving the time plus seven cells.
    const QList<QByteArray> cells = lines.at(1).trimmed().split(';');
    QCOMPARE(cells.size(), 8);
    const double expected[] = {-2.5, 21.25, 1234.5, 0.1, -0.5, 1e-7, 20.0};
    for (int i = 0; i < 7; ++i) {
        bool ok = false;
        const double v = polish.toDouble(QString::fromUtf8(cells.at(i + 1)), &ok);
        QVERIFY2(ok, cells.at(i + 1).constData());
        QCOMPARE(v, expected[i]);
    }
}

void TestChart::exportProposesNameAndAsksSizeForPixelsOnly()
{
    ChartView chart;
    chart.addCyclePoints(at(0, 10, 0, 0), cycle(1, 2));
    QTemporaryDir dir;
    // A fixed moment keeps the proposed name predictable.
    const QDateTime now(QDate(2026, 12, 13), QTime(6, 5, 4));
    // Without an export folder the proposal lies in the current directory. The name holds the
    // prefix, the moment as digits and the suffix.
    QCOMPARE(chart.proposedFileName("pdf", now), QDir(QDir::currentPath()).filePath("qvt-20261213-060504.pdf"));
    chart.setExportFolder(dir.path());
    chart.setInstrumentSerial("1234");
    // With a folder and an instrument serial, both go into the proposal.
    QCOMPARE(chart.proposedFileName("png", now), dir.filePath("qvt-1234-20261213-060504.png"));

    QString offered, answer;
    int sizeAsked = 0;
    bool vectorOffered = false;
    // The fake file chooser records the proposed path and whether SVG and PDF are offered, then
    // returns answer. The size dialog counts its calls and replies 300 by 200.
    chart.setDialogs({[&](const QString &, const QString &filters, const QString &proposed, QString *) {
                          offered = proposed;
                          vectorOffered = filters.contains("*.svg") && filters.contains("*.pdf");
                          return answer;
                      },
                      [&](QSize) -> std::optional<QSize> { ++sizeAsked; return QSize(300, 200); }, {},
                      [&](const QString &m) { QFAIL(qPrintable(m)); }});
    // Vector formats are saved without asking for a size.
    for (const char *suffix : {"pdf", "svg"}) {
        answer = dir.filePath(QStringLiteral("v.") + suffix);
        chart.exportPicture();
        QVERIFY(QFileInfo::exists(answer));
    }
    QCOMPARE(sizeAsked, 0);
    QVERIFY(vectorOffered);
    // The proposal defaults to PNG in the export folder, with the serial in the name.
    QVERIFY2(offered.startsWith(dir.filePath("qvt-1234-")) && offered.endsWith(".png"), qPrintable(offered));
    answer = dir.filePath("p.png");
    chart.exportPicture();
    // A PNG asks for a size once and uses the answered size.
    QCOMPARE(sizeAsked, 1);
    QCOMPARE(QImage(answer).size(), QSize(300, 200));
    // Done is said, with the file, on a passing notice (no box to click).
    QSignalSpy exported(&chart, &ChartView::exported);
    answer = dir.filePath("q.png");
    chart.exportPicture();
    QCOMPARE(exported.size(), 1);
    QCOMPARE(exported.at(0).at(0).toString(), answer);
    auto *notice = chart.findChild<QLabel *>(QStringLiteral("ChartNotice"));
    QVERIFY(notice && !notice->isHidden());
    QCOMPARE(notice->text(), QStringLiteral("Zapisano: ") + QDir::toNativeSeparators(answer));
    auto *fade = notice->findChild<QTimer *>(QStringLiteral("ChartNoticeTimer"));
    QVERIFY(fade && fade->isActive());
    // Shortens the timer so the case does not wait for its normal time.
    fade->setInterval(10);
    fade->start();
    QTRY_VERIFY(notice->isHidden());

    // The spreadsheet filter chooses the dialect.
    chart.setDialogs({[&](const QString &, const QString &filters, const QString &proposed, QString *filter) {
                          offered = proposed;
                          *filter = filters.split(";;").at(1);
                          return dir.filePath("data");
                      },
                      {}, {}, [&](const QString &m) { QFAIL(qPrintable(m)); }});
    chart.exportCsv(false);
    QVERIFY(offered.endsWith(".csv"));
    QVERIFY(readBytes(dir.filePath("data.csv")).startsWith("\xEF\xBB\xBF"));
}

// The real dialogs: each fits the screen and offers the proposed name.
void TestChart::exportDialogsFitTheScreen()
{
    ChartView chart;
    QTemporaryDir dir;
    chart.setExportFolder(dir.path());
    chart.addCyclePoints(at(0, 10, 0, 0), cycle(1, 2));
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const QRect screen = chart.screen()->availableGeometry();
    QStringList seen;
    // Polled while the modal dialogs block. It records each dialog's class and size, flags one
    // wider than the screen that does not fit, notes the file dialog's proposed name, then closes
    // the dialog.
    auto inspect = [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        seen << QStringLiteral("%1 %2x%3").arg(dialog->metaObject()->className()).arg(dialog->width()).arg(dialog->height());
        if (!screen.contains(dialog->frameGeometry()) && dialog->width() > screen.width())
            seen << QStringLiteral("too large");
        if (auto *files = qobject_cast<QFileDialog *>(dialog))
            seen << QFileInfo(files->selectedFiles().value(0)).fileName();
        dialog->close();
    };
    QTimer timer;
    // The timer fires inside the dialogs' own event loops, which is how the blocking exportPicture
    // and exportCsv calls get to return.
    connect(&timer, &QTimer::timeout, this, inspect);
    timer.start(50);
    chart.exportPicture();
    chart.exportCsv(true);
    timer.stop();
    QCOMPARE(seen.count(QStringLiteral("too large")), 0);
    // Two file dialogs, one per export. No serial is set, so the names have no serial part.
    QCOMPARE(seen.filter(QRegularExpression("^QFileDialog ")).size(), 2);
    QVERIFY2(seen.filter(QRegularExpression("^qvt-\\d{8}-\\d{6}\\.png$")).size() == 1, qPrintable(seen.join('|')));
    QVERIFY2(seen.filter(QRegularExpression("^qvt-\\d{8}-\\d{6}\\.csv$")).size() == 1, qPrintable(seen.join('|')));
}

void TestChart::statisticsPanelStandsBesidePlot()
{
    ChartView chart;
    chart.resize(753, 537);
    for (int i = 0; i < 100; ++i)
        chart.addCyclePoints(at(0, 10, 0, i), cycle(i, 0));
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.setStatisticsShown(true);
    chart.replotNow();
    auto *panel = chart.findChild<QLabel *>(QStringLiteral("StatisticsPanel"));
    // QTRY because the layout settles after the panel is shown.
    QTRY_VERIFY(panel->width() > 50 && chart.plot()->width() < chart.width());
    QVERIFY(!panel->geometry().intersects(chart.plot()->geometry()));
    // Plot and panel share the chart's width exactly.
    QCOMPARE(chart.plot()->width() + panel->width(), chart.width());
    // The Live button stays on the plot, not on the panel.
    auto *live = chart.findChild<QToolButton *>(QStringLiteral("LiveButton"));
    // The Live button lies inside the plot's geometry.
    QVERIFY(chart.plot()->geometry().contains(live->geometry()));
    QVERIFY(!live->autoRaise());
    chart.setStatisticsShown(false);
    QCOMPARE(chart.plot()->width(), chart.width());
}

void TestChart::chartWindowOpensAndReturns()
{
    QWidget page;
    page.resize(785, 593);
    // The chart is a child of a larger page.
    auto *chart = new ChartView(&page);
    chart->setGeometry(0, 0, 753, 537);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int i = 0; i < 50; ++i)
        chart->addCyclePoints(at(0, 10, 0, i), cycle(i, 0));

    // A double click on the plot opens it; the page keeps its size.
    QTest::mouseDClick(chart->plot(), Qt::LeftButton, {}, QPoint(300, 200));
    QTRY_VERIFY(chart->isInOwnWindow());
    QWidget *window = chart->ownWindow();
    QVERIFY(window->isWindow() && window->isVisible());
    QCOMPARE(chart->window(), window);
    QCOMPARE(page.size(), QSize(785, 593));
    // A maximum width above 5000 means the window is not fixed to the chart's size.
    QVERIFY(window->maximumSize().width() > 5000); // resizable
    QTRY_VERIFY(chart->width() >= 753 && chart->height() >= 537);
    // Still live: a new point lands in the same chart.
    chart->addCyclePoints(at(0, 10, 1, 0), cycle(99, 0));
    // 51 points: the 50 earlier ones plus this one.
    QCOMPARE(chart->series(0).size(), std::size_t(51));
    // Its own window: a double click is Live again, not another window.
    chart->plot()->xAxis->setRange(at(0, 10, 0, 0), at(0, 10, 0, 10));
    QTest::mouseDClick(chart->plot(), Qt::LeftButton, {}, QPoint(300, 200));
    QVERIFY(chart->isBottomAxisAutomatic());
    QCOMPARE(chart->ownWindow(), window);

    // Closing the window returns the chart to its place.
    QPointer<QWidget> gone = window;
    window->close();
    QVERIFY(!chart->isInOwnWindow());
    QCOMPARE(chart->parentWidget(), &page);
    QCOMPARE(chart->geometry(), QRect(0, 0, 753, 537));
    QVERIFY(chart->isVisible());
    QTRY_VERIFY(gone.isNull());

    // The menu's command (F11) opens it and brings it back.
    QAction *own = nullptr;
    // Finds the action by object name among the chart's actions. It must carry F11 and toggle both
    // ways.
    for (QAction *a : chart->actions())
        if (a->objectName() == QLatin1String("OwnWindowAction"))
            own = a;
    QVERIFY(own && own->isEnabled());
    QCOMPARE(own->shortcut(), QKeySequence(Qt::Key_F11));
    own->trigger();
    QVERIFY(chart->isInOwnWindow());
    QVERIFY(QTest::qWaitForWindowExposed(chart->ownWindow()));
    own->trigger();
    QVERIFY(!chart->isInOwnWindow());
    QCOMPARE(chart->parentWidget(), &page);
}

void TestChart::englishCaptionsComeFromTheTranslations()
{
    // The destructor runs even when a check fails and the case returns early, so the later cases
    // always get their program texts reset.
    struct Restore
    {
        ~Restore()
        {
            // The other cases run without the translator, as before this one.
            qvt::EnglishTexts = false;
            qvt::installProgramTexts();
            qvt::EnglishTexts = qvt::BuiltEnglish;
        }
    } restore;
    // Action captions in the order chart.actions() returns them, Polish first, then English.
    const QStringList polish = {QString::fromUtf8("Zapisz obraz wykresu…"), "Kopiuj obraz",
                                QString::fromUtf8("Zapisz widoczne dane (CSV)…"),
                                QString::fromUtf8("Zapisz wszystkie dane (CSV)…"), "Statystyka widocznego zakresu",
                                "Live", "Wykres w osobnym oknie"};
    const QStringList english = {QString::fromUtf8("Save chart picture…"), "Copy picture",
                                 QString::fromUtf8("Save visible data (CSV)…"), QString::fromUtf8("Save all data (CSV)…"),
                                 "Statistics of the visible range", "Live", "Chart in its own window"};
    // The texts are installed before each ChartView is built, and the captions are read from that
    // new chart.
    for (bool inEnglish : {false, true}) {
        qvt::EnglishTexts = inEnglish;
        QVERIFY(qvt::installProgramTexts());
        ChartView chart;
        QStringList captions;
        for (QAction *a : chart.actions())
            captions << a->text();
        QCOMPARE(captions, inEnglish ? english : polish);
        QCOMPARE(qvt::chartlooks::dayText(5), inEnglish ? QStringLiteral("day 5") : QString::fromUtf8("dzień 5"));
        QCOMPARE(chart.seriesUnit(2), inEnglish ? QStringLiteral("units") : QStringLiteral("jp"));
    }
}

// Creates the QApplication that the widget cases need and runs every slot.
QTEST_MAIN(TestChart)
#include "tst_chart.moc"
