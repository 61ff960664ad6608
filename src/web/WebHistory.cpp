/*
 * Holds three aligned series of chart values keyed by UTC day number and serves any time window as
 * a compact JSON chart payload. Every add writes the same x to all three SeriesStore objects, so
 * index i means one reading in each, and trims whole chunks older than KeepMs. json finds the
 * window in the lead series. It then either sends the points raw or reduces each pixel column to
 * its lowest and highest point, putting nulls where the readings stop.
 */
#include "WebHistory.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace qvt::web {

namespace {

// The epoch as a day number (30 December 1899 is day 0).
constexpr double EpochDay = 25569.0;
constexpr double MsPerDay = 86400000.0;

// ms 0 gives day 25569.0 and one day later gives 25570.0; msOf rounds back to whole milliseconds.
double dayOf(qint64 ms) { return EpochDay + double(ms) / MsPerDay; }
qint64 msOf(double day) { return qint64(std::llround((day - EpochDay) * MsPerDay)); }

void appendNumber(QByteArray &out, double v)
{
    // NaN and infinity have no JSON form, so they go out as null.
    if (std::isfinite(v))
        out += QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
    else
        out += "null";
}

} // namespace

void WebHistory::add(const Reading &r)
{
    if (!r.time.isValid())
        return;
    // Entries 0, 5 and 6 of the reading fill series 0, 1 and 2, in that order.
    add(r.time.toMSecsSinceEpoch(), {r.values[0], r.values[5], r.values[6]});
}

void WebHistory::add(qint64 utcMs, const std::array<double, 3> &values)
{
    // The three series share their indices: a value one of them would refuse is refused by all.
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); }))
        return;
    for (std::size_t s = 0; s < m_series.size(); ++s)
        m_series[s].add(dayOf(utcMs), values[s]);
    // Whole chunks only, in O(1): a little more than the span stays.
    const std::size_t first = m_series[0].lowerBound(dayOf(utcMs - KeepMs));
    // Nothing is dropped until at least a chunk's worth of points lies before the cutoff.
    if (first >= SeriesStore::ChunkSize)
        for (SeriesStore &s : m_series)
            s.dropOldest(first);
}

void WebHistory::addEarlier(const std::vector<qint64> &utcMs, const std::vector<std::array<double, 3>> &values)
{
    // The cutoff is KeepMs before the wall clock's now, not before the newest point held.
    const qint64 keepFrom = QDateTime::currentMSecsSinceEpoch() - KeepMs;
    for (std::size_t s = 0; s < m_series.size(); ++s) {
        std::vector<SeriesStore::Point> points;
        points.reserve(utcMs.size());
        // A row with any non-finite value is left out of all three series, which keeps the indices
        // aligned. The shorter of the two vectors sets the count.
        for (std::size_t i = 0; i < utcMs.size() && i < values.size(); ++i)
            if (utcMs[i] >= keepFrom && std::all_of(values[i].begin(), values[i].end(), [](double v) { return std::isfinite(v); }))
                points.push_back({dayOf(utcMs[i]), values[i][s]});
        m_series[s].addMany(points.data(), points.size());
    }
}

QByteArray WebHistory::json(qint64 fromMs, qint64 toMs, int columns) const
{
    columns = std::clamp(columns, 1, 10000);
    // An empty or reversed window is widened to 1 ms.
    if (toMs <= fromMs)
        toMs = fromMs + 1;
    const SeriesStore &lead = m_series[0];
    const double x0 = dayOf(fromMs);
    const double x1 = dayOf(toMs);
    const std::size_t first = lead.lowerBound(x0);
    const std::size_t last = lead.upperBound(x1);

    // Rows of the output: a time and each series' value at it.
    struct Row
    {
        double day;
        std::array<double, 3> v;
    };
    std::vector<Row> rows;
    auto pointRow = [&](std::size_t i) {
        Row r{lead.x(i), {}};
        for (std::size_t s = 0; s < m_series.size(); ++s)
            r.v[s] = m_series[s].y(i);
        return r;
    };
    const double width = (x1 - x0) / columns;
    // Example: 1200 points for 800 columns are sent raw, while 2000 points would be reduced.
    if (last - first <= std::size_t(2 * columns)) {
        for (std::size_t i = first; i < last; ++i)
            rows.push_back(pointRow(i));
    } else {
        rows.reserve(std::size_t(2 * columns));
        std::size_t begin = first;
        for (int c = 0; c < columns && begin < last; ++c) {
            // The last column runs to last, so rounding in width cannot lose the final points. An
            // empty column is skipped without moving begin.
            const std::size_t end = c + 1 == columns ? last : std::min(last, lead.lowerBound(x0 + width * (c + 1)));
            if (end <= begin)
                continue;
            // Two rows a column: at the times of the lead series' lowest and
            // highest points, in their order; every series gives its own
            // extreme at the same place in the column's order.
            const SeriesStore::Extremes e = lead.extremes(begin, end);
            const std::size_t a = std::min(e.minIndex, e.maxIndex);
            const std::size_t b = std::max(e.minIndex, e.maxIndex);
            Row ra{lead.x(a), {}}, rb{lead.x(b), {}};
            for (std::size_t s = 0; s < m_series.size(); ++s) {
                // The other series keep the lead's row times, so their extremes may come from
                // other instants within the same column.
                const SeriesStore::Extremes es = s == 0 ? e : m_series[s].extremes(begin, end);
                const bool minFirst = es.minIndex <= es.maxIndex;
                ra.v[s] = minFirst ? es.min : es.max;
                rb.v[s] = minFirst ? es.max : es.min;
            }
            rows.push_back(ra);
            // A column gives one row only when its min and max are the same point, as in a column
            // holding one point.
            if (b != a)
                rows.push_back(rb);
            begin = end;
        }
    }

    QByteArray t, v[3];
    // Example: one hour at 600 columns gives a width of 6 s, so a step over 18 s breaks the line.
    // At 6000 columns three widths are only 1.8 s, so the 10 s floor applies.
    const double breakDays = std::max(3 * width, 10000.0 / MsPerDay);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool gap = i > 0 && rows[i].day - rows[i - 1].day > breakDays;
        if (gap) { // a null between the two ends the line there
            // The null row sits 1 ms after the previous row's time.
            t += QByteArray::number(double(msOf(rows[i - 1].day) + 1) / 1000.0, 'f', 3) + ',';
            for (QByteArray &s : v)
                s += "null,";
        }
        t += QByteArray::number(double(msOf(rows[i].day)) / 1000.0, 'f', 3) + ',';
        for (std::size_t s = 0; s < 3; ++s) {
            appendNumber(v[s], rows[i].v[s]);
            v[s] += ',';
        }
    }
    // chop removes the trailing comma; with no rows it does nothing and the arrays stay empty.
    t.chop(1);
    for (QByteArray &s : v)
        s.chop(1);
    // points is the raw count of points in the window, not the number of rows sent.
    QByteArray out = "{\"from\":" + QByteArray::number(double(fromMs) / 1000.0, 'f', 3) + ",\"to\":"
        + QByteArray::number(double(toMs) / 1000.0, 'f', 3) + ",\"points\":" + QByteArray::number(qulonglong(last - first))
        + ",\"series\":[";
    for (std::size_t s = 0; s < Keys.size(); ++s)
        out += (s ? ",\"" : "\"") + QByteArray(Keys[s]) + '"';
    out += "],\"t\":[" + t + "],\"v\":[[" + v[0] + "],[" + v[1] + "],[" + v[2] + "]]}";
    return out;
}

} // namespace qvt::web
