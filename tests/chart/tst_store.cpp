#include "SeriesStore.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <random>
#include <cmath>
#include <vector>

using qvt::SeriesStore;
using Point = SeriesStore::Point;

namespace {

// The store's contract kept the slow, obvious way: a vector in x order where a
// point of equal x goes after the ones already there.
struct Model
{
    std::vector<Point> points;

    void add(double x, double y)
    {
        const auto at = std::upper_bound(points.begin(), points.end(), x,
                                         [](double v, const Point &p) { return v < p.x; });
        points.insert(at, {x, y});
    }
    void addMany(const std::vector<Point> &batch)
    {
        std::vector<Point> sorted = batch;
        std::stable_sort(sorted.begin(), sorted.end(), [](const Point &a, const Point &b) { return a.x < b.x; });
        for (const Point &p : sorted)
            add(p.x, p.y);
    }
    void removeRange(std::size_t a, std::size_t b)
    {
        b = std::min(b, points.size());
        if (a < b)
            points.erase(points.begin() + std::ptrdiff_t(a), points.begin() + std::ptrdiff_t(b));
    }
};

// Compares the whole store with the model: every point, then min/max (with the
// first index holding each) and count/mean/spread over many ranges.
void compare(const SeriesStore &s, const Model &m, QRandomGenerator &rng, int queries)
{
    QCOMPARE(s.size(), m.points.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        QCOMPARE(s.x(i), m.points[i].x);
        QCOMPARE(s.y(i), m.points[i].y);
    }
    const std::size_t n = m.points.size();
    for (int q = 0; q <= queries; ++q) {
        std::size_t a = 0, b = n;
        if (q > 0) {
            a = rng.bounded(quint32(n + 1));
            b = std::min(n, a + (q % 2 ? rng.bounded(100u) : rng.bounded(quint32(n + 1))));
        }
        const SeriesStore::Extremes e = s.extremes(a, b);
        const SeriesStore::Moments mo = s.moments(a, b);
        QCOMPARE(e.valid, a < b);
        QCOMPARE(mo.count, b - a);
        if (a >= b)
            continue;
        std::size_t minAt = a, maxAt = a;
        double sum = 0;
        for (std::size_t i = a; i < b; ++i) {
            const double v = m.points[i].y;
            if (v < m.points[minAt].y)
                minAt = i;
            if (v > m.points[maxAt].y)
                maxAt = i;
            sum += v;
        }
        const double mean = sum / double(b - a);
        double sq = 0;
        for (std::size_t i = a; i < b; ++i)
            sq += (m.points[i].y - mean) * (m.points[i].y - mean);
        const QString where = QStringLiteral("range %1..%2 of %3").arg(a).arg(b).arg(n);
        QVERIFY2(e.min == m.points[minAt].y && e.minIndex == minAt, qPrintable(where));
        QVERIFY2(e.max == m.points[maxAt].y && e.maxIndex == maxAt, qPrintable(where));
        QVERIFY2(std::abs(mo.mean - mean) <= 1e-9 * std::max(1.0, std::abs(mean)), qPrintable(where));
        QVERIFY2(std::abs(mo.m2 - sq) <= 1e-7 * std::max(1.0, sq), qPrintable(where));
    }
}

// The reduction against the model: per pixel column (edges at x0 + k * width,
// a point on an edge going right), its first, lowest, highest and last point,
// or all of a column of four or fewer; the neighbours beyond the range too.
void compareReduce(const SeriesStore &s, const Model &m, QRandomGenerator &rng, int queries)
{
    const std::vector<Point> &p = m.points;
    if (p.empty())
        return;
    std::vector<Point> out;
    for (int q = 0; q < queries; ++q) {
        const double lo = p.front().x, hi = p.back().x, span = hi - lo;
        double x0 = lo + span * rng.generateDouble() * (q % 2 ? 0.5 : 0.0);
        double x1 = q % 3 ? hi : x0 + (hi - x0) * rng.generateDouble();
        const int columns = 1 + int(rng.bounded(q % 2 ? 40u : 1400u));
        if (q % 4 == 3) {
            // Whole-numbered edges, so on whole-numbered times some fall on a point.
            x0 = p[rng.bounded(quint32(p.size()))].x;
            x1 = x0 + columns * double(1 + rng.bounded(3u));
        }
        s.reduce(x0, x1, columns, out);
        std::vector<Point> want;
        auto firstAtLeast = [&](std::size_t from, double x) {
            while (from < p.size() && p[from].x < x)
                ++from;
            return from;
        };
        const std::size_t begin = firstAtLeast(0, x0);
        std::size_t end = begin;
        while (end < p.size() && p[end].x <= x1)
            ++end;
        if (begin > 0)
            want.push_back(p[begin - 1]);
        const double width = (x1 - x0) / columns;
        std::size_t a = begin;
        for (int c = 0; c < columns && a < end; ++c) {
            const std::size_t b = c + 1 < columns && width > 0 ? std::min(firstAtLeast(a, x0 + width * (c + 1)), end) : end;
            if (b - a <= 4) {
                for (std::size_t i = a; i < b; ++i)
                    want.push_back(p[i]);
            } else {
                std::size_t minAt = a, maxAt = a;
                for (std::size_t i = a; i < b; ++i) {
                    minAt = p[i].y < p[minAt].y ? i : minAt;
                    maxAt = p[i].y > p[maxAt].y ? i : maxAt;
                }
                std::size_t picks[4] = {a, minAt, maxAt, b - 1};
                std::sort(picks, picks + 4);
                for (int k = 0; k < 4; ++k)
                    if (k == 0 || picks[k] != picks[k - 1])
                        want.push_back(p[picks[k]]);
            }
            a = b;
        }
        if (end < p.size())
            want.push_back(p[end]);
        const QString where = QStringLiteral("reduce %1..%2 in %3 columns").arg(x0, 0, 'f', 9).arg(x1, 0, 'f', 9).arg(columns);
        QVERIFY2(out.size() == want.size(), qPrintable(where));
        for (std::size_t k = 0; k < out.size(); ++k)
            QVERIFY2(out[k].x == want[k].x && out[k].y == want[k].y, qPrintable(where + QStringLiteral(", point %1").arg(k)));
    }
}

} // namespace

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void outOfOrderInsertsKeepIndexExact_data();
    void outOfOrderInsertsKeepIndexExact();
    void randomMixMatchesModel_data();
    void randomMixMatchesModel();
    void valuesComeBackBitForBit_data();
    void valuesComeBackBitForBit();
    void oldestChunksLeaveWithoutMovingTheRest();
};

// Each case builds a store that then takes points before its newest one, at
// places that matter to the index: a leaf edge, a chunk edge, the very front,
// a tie with an existing x, a new extreme hidden in the middle.
void TestStore::outOfOrderInsertsKeepIndexExact_data()
{
    QTest::addColumn<int>("inOrder");           // points 1, 2, ... with y = i % 50
    QTest::addColumn<QList<double>>("lateX");   // then these, one by one
    QTest::addColumn<QList<double>>("lateY");
    const double leaf = double(SeriesStore::LeafSize), chunk = double(SeriesStore::ChunkSize);
    QTest::newRow("front of one leaf") << 10 << QList<double>{0.5} << QList<double>{-7.0};
    QTest::newRow("new max at a leaf edge") << 200 << QList<double>{leaf + 0.5} << QList<double>{999.0};
    QTest::newRow("new min at a chunk edge") << 5000 << QList<double>{chunk - 0.5, chunk + 0.5}
                                             << QList<double>{-999.0, -998.0};
    QTest::newRow("tie with an existing x") << 100 << QList<double>{50.0, 50.0} << QList<double>{-5.0, 500.0};
    QTest::newRow("grows a level") << int(leaf * SeriesStore::FanOut) << QList<double>{3.5, 4.5}
                                   << QList<double>{77.0, -77.0};
    QTest::newRow("clock back an hour, many") << 7200
                                              << [] { QList<double> l; for (int i = 0; i < 300; ++i) l << 3600.5 + i; return l; }()
                                              << [] { QList<double> l; for (int i = 0; i < 300; ++i) l << (i % 7) * 30.0 - 100; return l; }();
}

void TestStore::outOfOrderInsertsKeepIndexExact()
{
    QFETCH(int, inOrder);
    QFETCH(QList<double>, lateX);
    QFETCH(QList<double>, lateY);
    SeriesStore s;
    Model m;
    for (int i = 1; i <= inOrder; ++i) {
        s.add(i, i % 50);
        m.add(i, i % 50);
    }
    QRandomGenerator rng{quint32(inOrder)};
    for (qsizetype k = 0; k < lateX.size(); ++k) {
        s.add(lateX[k], lateY[k]);
        m.add(lateX[k], lateY[k]);
    }
    compare(s, m, rng, 400);
    // Appending after out-of-order inserts goes on from a sound index.
    for (int i = 1; i <= 3 * int(SeriesStore::LeafSize); ++i) {
        s.add(inOrder + i, -(i % 11));
        m.add(inOrder + i, -(i % 11));
    }
    compare(s, m, rng, 400);
}

// Random operations as the chart makes them: live appends, points after a
// clock step back, loaded batches before or among the live ones, and a load
// taken out again; after each round the store equals the model.
void TestStore::randomMixMatchesModel_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("rounds");
    QTest::newRow("small, many rounds") << 1u << 120;
    QTest::newRow("medium") << 2u << 40;
    QTest::newRow("large") << 3u << 12;
}

void TestStore::randomMixMatchesModel()
{
    QFETCH(quint32, seed);
    QFETCH(int, rounds);
    QRandomGenerator rng(seed);
    SeriesStore s;
    Model m;
    double now = 1000;
    const int scale = rounds >= 100 ? 20 : rounds >= 40 ? 400 : 6000;
    for (int r = 0; r < rounds; ++r) {
        const int kind = rng.bounded(7);
        const int count = 1 + rng.bounded(quint32(scale));
        // Few distinct values: ties must give the first index.
        auto value = [&] { return double(rng.bounded(64)) - 32; };
        if (kind <= 1) { // live readings
            for (int i = 0; i < count; ++i) {
                now += 1;
                const double y = value();
                s.add(now, y);
                m.add(now, y);
            }
        } else if (kind == 2) { // clock set back: inserts among earlier points
            double x = now - rng.bounded(quint32(count + 5));
            for (int i = 0; i < count; ++i) {
                x += 1;
                const double y = value();
                s.add(x, y);
                m.add(x, y);
            }
            now = std::max(now, x);
        } else if (kind == 3 || kind == 4) { // a batch, unsorted, anywhere up to now
            std::vector<Point> batch;
            for (int i = 0; i < count; ++i)
                batch.push_back({double(rng.bounded(quint32(now + 1))) + (kind == 4 ? 0.5 : 0.0), value()});
            s.addMany(batch.data(), batch.size());
            m.addMany(batch);
        } else if (kind == 6) { // a file's batch after the last point, in order or not
            std::vector<Point> batch;
            for (int i = 0; i < count; ++i)
                batch.push_back({now + 1 + i, value()});
            if (rng.bounded(2))
                std::shuffle(batch.begin(), batch.end(), std::mt19937(rng.generate()));
            now += count;
            s.addMany(batch.data(), batch.size());
            m.addMany(batch);
        } else if (!m.points.empty()) { // a range taken out
            const std::size_t a = rng.bounded(quint32(m.points.size()));
            const std::size_t b = a + rng.bounded(quint32(std::min<std::size_t>(m.points.size() - a, count) + 1));
            s.removeRange(a, b);
            m.removeRange(a, b);
        }
        compare(s, m, rng, 60);
        compareReduce(s, m, rng, 8);
        if (QTest::currentTestFailed()) {
            qWarning("round %d, kind %d, count %d", r, kind, count);
            return;
        }
    }
}

// Times and values come back exactly as given, whether the store could keep
// them compactly (whole milliseconds, hundredths) or not, and when one chunk
// holds both kinds.
void TestStore::valuesComeBackBitForBit_data()
{
    QTest::addColumn<QList<double>>("xs");
    QTest::addColumn<QList<double>>("ys");
    const double day = 45352;
    QList<double> secondsX, hundredthsY, oddX, oddY, mixedX, mixedY;
    for (int i = 0; i < 5000; ++i) {
        secondsX << day + double((i * 1000) % 86400000) / 86400000.0;
        hundredthsY << double(i % 6000 - 3000) / 100.0;
        oddX << day + i / 86400.0 + 1e-9 * (i % 3);
        oddY << std::sin(i) * 500;
        // Out of step in the middle of a chunk: a gap, a value too large, a third.
        mixedX << (i == 2500 ? day + 0.7 : day + double(i * 1000 + (i > 2500 ? 60000 : 0)) / 86400000.0)
                      + (i == 2000 ? 1e-10 : 0.0);
        mixedY << (i == 3000 ? 400.0 : i == 3001 ? 1.0 / 3 : i == 3002 ? -0.0 : double(i % 100) / 10.0);
    }
    // A gap makes a second run; a reading a millisecond off makes a third.
    QList<double> gapX = secondsX.mid(0, 10);
    gapX[5] += 3600.0 / 86400;
    for (qsizetype i = 6; i < gapX.size(); ++i)
        gapX[i] = gapX[5] + double(i - 5) / 86400 + (i == 8 ? 0.001 / 86400 : 0.0);
    std::sort(mixedX.begin(), mixedX.end());
    QTest::newRow("live: seconds and hundredths") << secondsX << hundredthsY;
    QTest::newRow("neither fits") << oddX << oddY;
    QTest::newRow("both in one chunk") << mixedX << mixedY;
    QTest::newRow("gap and a late reading") << gapX << hundredthsY.mid(0, 10);
    QTest::newRow("before 1900, across midnight") << QList<double>{-2.5, -1.0 / 86400, 0.0, 1.0 / 86400, 1.0}
                                                  << QList<double>{327.67, -327.67, 327.68, 0.01, 0.0};
}

void TestStore::valuesComeBackBitForBit()
{
    QFETCH(QList<double>, xs);
    QFETCH(QList<double>, ys);
    SeriesStore s;
    for (qsizetype i = 0; i < xs.size(); ++i)
        s.add(xs[i], ys[i]);
    QCOMPARE(s.size(), std::size_t(xs.size()));
    for (qsizetype i = 0; i < xs.size(); ++i) {
        const auto at = std::size_t(i);
        QVERIFY2(s.x(at) == xs[i] && std::signbit(s.y(at)) == std::signbit(ys[i]) && s.y(at) == ys[i],
                 qPrintable(QStringLiteral("point %1").arg(i)));
        QCOMPARE(s.lowerBound(xs[i]), std::size_t(std::lower_bound(xs.begin(), xs.end(), xs[i]) - xs.begin()));
        QCOMPARE(s.upperBound(xs[i]), std::size_t(std::upper_bound(xs.begin(), xs.end(), xs[i]) - xs.begin()));
    }
    QRandomGenerator rng(7);
    Model m;
    for (qsizetype i = 0; i < xs.size(); ++i)
        m.points.push_back({xs[i], ys[i]});
    compare(s, m, rng, 200);
}

// A long run trimmed at the front: whole chunks go, the rest keeps its
// indices, extremes and statistics, and grows on as before.
void TestStore::oldestChunksLeaveWithoutMovingTheRest()
{
    SeriesStore s;
    Model m;
    const std::size_t n = 20 * SeriesStore::ChunkSize + 100;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 45000 + double(i * 1000) / 86400000.0;
        const double y = double(int(i * 7919 % 20001) - 10000) / 100.0;
        s.add(x, y);
        m.points.push_back({x, y});
    }
    const std::size_t before = s.memoryBytes();
    QCOMPARE(s.dropOldest(SeriesStore::ChunkSize - 1), std::size_t(0));
    QCOMPARE(s.dropOldest(3 * SeriesStore::ChunkSize + 5), 3 * SeriesStore::ChunkSize);
    m.removeRange(0, 3 * SeriesStore::ChunkSize);
    QVERIFY(s.memoryBytes() < before);
    QRandomGenerator rng(11);
    compare(s, m, rng, 300);
    compareReduce(s, m, rng, 20);
    // Out of order after a trim, then a removal at the front, then appends.
    s.add(m.points[5000].x, 999);
    m.add(m.points[5000].x, 999);
    s.removeRange(0, 2 * SeriesStore::ChunkSize + 3);
    m.removeRange(0, 2 * SeriesStore::ChunkSize + 3);
    for (std::size_t i = 0; i < 3 * SeriesStore::ChunkSize; ++i) {
        const double x = 46000 + double(i) / 86400.0;
        s.add(x, -double(i % 300));
        m.add(x, -double(i % 300));
    }
    compare(s, m, rng, 300);
    compareReduce(s, m, rng, 20);
    QCOMPARE(s.dropOldest(s.size() + 1), m.points.size());
    QVERIFY(s.isEmpty());
    s.add(1, 1);
    QCOMPARE(s.x(0), 1.0);
}

QTEST_APPLESS_MAIN(TestStore)
#include "tst_store.moc"
