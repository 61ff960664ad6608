#include "SeriesStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvt {

namespace {

constexpr std::int64_t MsPerDay = 86400000;

// The nearest whole number (a tie goes up): std::llround is a library call,
// made twice for every point stored. Its callers check the result exactly, so
// a tie, which never passes that check, may go either way.
inline std::int64_t roundedToInt(double v)
{
    return std::int64_t(std::floor(v + 0.5));
}

// x is a day number; the chart makes it as whole days plus milliseconds / 86400000.
double dayNumberOf(std::int64_t ms)
{
    std::int64_t day = ms / MsPerDay;
    std::int64_t rest = ms % MsPerDay;
    if (rest < 0) {
        --day;
        rest += MsPerDay;
    }
    return double(day) + double(rest) / 86400000.0;
}

// True when x is exactly what dayNumberOf makes of some whole millisecond.
bool millisecondsOf(double x, std::int64_t &ms)
{
    if (!(std::abs(x) < 1e9))
        return false;
    const double day = std::floor(x);
    ms = std::int64_t(day) * MsPerDay + roundedToInt((x - day) * 86400000.0);
    return dayNumberOf(ms) == x && !(x == 0 && std::signbit(x));
}

// True when y is exactly a 16-bit count of hundredths (tenths are, too).
bool hundredthsOf(double y, std::int16_t &q)
{
    if (!(std::abs(y) <= 327.67))
        return false;
    const std::int64_t v = roundedToInt(y * 100.0);
    q = std::int16_t(v);
    return double(q) / 100.0 == y && !(y == 0 && std::signbit(y));
}

// Lowest and highest of n >= 1 values; eight at a time where the processor can.
void minMax(const std::int16_t *q, std::size_t n, std::int16_t &min, std::int16_t &max)
{
    std::size_t i = 1;
    min = max = q[0];
#if defined(__SSE2__)
    if (n >= 16) {
        __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
        __m128i hi = lo;
        for (i = 8; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + i));
            lo = _mm_min_epi16(lo, v);
            hi = _mm_max_epi16(hi, v);
        }
        alignas(16) std::int16_t l[8], h[8];
        _mm_store_si128(reinterpret_cast<__m128i *>(l), lo);
        _mm_store_si128(reinterpret_cast<__m128i *>(h), hi);
        for (int k = 0; k < 8; ++k) {
            min = std::min(min, l[k]);
            max = std::max(max, h[k]);
        }
    }
#endif
    for (; i < n; ++i) {
        min = std::min(min, q[i]);
        max = std::max(max, q[i]);
    }
}

// Index of the first of the values equal to v, which is known to be there.
std::size_t findFirst(const std::int16_t *q, std::int16_t v)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi16(v);
    for (;; i += 8) {
        // May read up to 7 values past the match: chunks hold 8 spare ones.
        const int mask = _mm_movemask_epi8(
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + i)), want));
        if (mask)
            return i + std::size_t(__builtin_ctz(unsigned(mask))) / 2;
    }
#endif
    while (q[i] != v)
        ++i;
    return i;
}

} // namespace

SeriesStore::SeriesStore() = default;
SeriesStore::~SeriesStore() = default;
SeriesStore::SeriesStore(SeriesStore &&) noexcept = default;
SeriesStore &SeriesStore::operator=(SeriesStore &&) noexcept = default;

void SeriesStore::Moments::add(double v)
{
    ++count;
    const double delta = v - mean;
    mean += delta / double(count);
    m2 += delta * (v - mean);
}

void SeriesStore::Moments::merge(const Moments &o)
{
    if (o.count == 0)
        return;
    if (count == 0) {
        *this = o;
        return;
    }
    const double n = double(count + o.count);
    const double delta = o.mean - mean;
    mean += delta * double(o.count) / n;
    m2 += o.m2 + delta * delta * double(count) * double(o.count) / n;
    count += o.count;
}

double SeriesStore::Moments::stddev() const
{
    return count < 2 ? 0.0 : std::sqrt(std::max(0.0, m2 / double(count - 1)));
}

void SeriesStore::Level::resize(std::size_t n)
{
    const std::size_t wanted = (n + NodeBlock - 1) / NodeBlock;
    if (wanted < blocks.size())
        blocks.resize(wanted);
    while (blocks.size() < wanted)
        blocks.push_back(std::make_unique_for_overwrite<Node[]>(NodeBlock));
    count = n;
}

void SeriesStore::Level::freeBelow(std::size_t n)
{
    for (std::size_t b = 0; b < n / NodeBlock && b < blocks.size(); ++b)
        blocks[b].reset();
}

double SeriesStore::xAt(std::size_t p) const
{
    const Chunk &c = *m_chunks[p / ChunkSize];
    const std::size_t off = p % ChunkSize;
    if (c.xs)
        return c.xs[off];
    auto r = c.runs.end() - 1;
    while (r->start > off)
        --r;
    return dayNumberOf(r->t0 + std::int64_t(r->step) * std::int64_t(off - r->start));
}

double SeriesStore::yAt(std::size_t p) const
{
    const Chunk &c = *m_chunks[p / ChunkSize];
    const std::size_t off = p % ChunkSize;
    return c.yd ? c.yd[off] : double(c.yq[off]) / 100.0;
}

std::size_t SeriesStore::nodeCount(std::size_t n, std::size_t span) const
{
    return std::min(span, end() - n * span);
}

void SeriesStore::pushBack(double x, double y)
{
    const std::size_t p = end();
    const std::size_t off = p % ChunkSize;
    if (off == 0) {
        auto c = std::make_unique<Chunk>();
        c->yq = std::make_unique<std::int16_t[]>(ChunkSize + 8);
        m_chunks.push_back(std::move(c));
        m_firstX.push_back(x);
    }
    Chunk &c = *m_chunks.back();

    std::int64_t ms = 0;
    bool timeStored = c.xs != nullptr;
    if (!timeStored && millisecondsOf(x, ms)) {
        if (!c.runs.empty()) {
            Run &r = c.runs.back();
            const std::size_t k = off - r.start;
            const std::int64_t step = ms - r.t0;
            if (k == 1 && step >= 0 && step <= std::numeric_limits<std::int32_t>::max()) {
                r.step = std::int32_t(step);
                timeStored = true;
            } else if (k > 1 && ms == r.t0 + std::int64_t(r.step) * std::int64_t(k)) {
                timeStored = true;
            }
        }
        // Many runs cost more than plain doubles.
        if (!timeStored && c.runs.size() < ChunkSize / 32) {
            c.runs.push_back({ms, 0, std::uint16_t(off)});
            timeStored = true;
        }
    }
    if (!timeStored || c.xs) {
        if (!c.xs) {
            auto xs = std::make_unique_for_overwrite<double[]>(ChunkSize);
            for (std::size_t i = 0; i < off; ++i)
                xs[i] = xAt(p - off + i);
            c.xs = std::move(xs);
            c.runs.clear();
            c.runs.shrink_to_fit();
        }
        c.xs[off] = x;
    }

    std::int16_t q = 0;
    if (!c.yd && hundredthsOf(y, q)) {
        c.yq[off] = q;
    } else {
        if (!c.yd) {
            c.yd = std::make_unique_for_overwrite<double[]>(ChunkSize);
            for (std::size_t i = 0; i < off; ++i)
                c.yd[i] = double(c.yq[i]) / 100.0;
            c.yq.reset();
        }
        c.yd[off] = y;
    }
    ++m_size;
}

void SeriesStore::truncate(std::size_t size)
{
    if (size >= m_size)
        return;
    if (size == 0) {
        clear();
        return;
    }
    m_size = size;
    const std::size_t pe = end();
    m_chunks.resize((pe + ChunkSize - 1) / ChunkSize);
    m_firstX.resize(m_chunks.size());
    if (const std::size_t off = pe % ChunkSize) {
        Chunk &c = *m_chunks.back();
        while (!c.runs.empty() && c.runs.back().start >= off)
            c.runs.pop_back();
    }
    for (std::size_t level = 0, span = LeafSize; level < m_levels.size(); ++level, span *= FanOut)
        m_levels[level].resize(std::min(m_levels[level].size(), (pe + span - 1) / span));
}

// Puts `points` (in x order) at index `from`, in place of what was there.
void SeriesStore::reinsert(std::size_t from, std::vector<Point> &points)
{
    truncate(from);
    for (const Point &pt : points)
        pushBack(pt.x, pt.y);
    rebuildIndexFrom(m_base + from);
}

std::size_t SeriesStore::add(double x, double y)
{
    // Such a point cannot be drawn, and one NaN would poison the min/max index.
    if (!std::isfinite(x) || !std::isfinite(y))
        return npos;
    if (m_size == 0 || x >= this->x(m_size - 1)) {
        pushBack(x, y);
        indexAppended(end() - 1);
        return m_size - 1;
    }
    // Earlier than the newest point: the tail is written again behind it.
    const std::size_t at = upperBound(x);
    std::vector<Point> tail;
    tail.reserve(m_size - at + 1);
    tail.push_back({x, y});
    for (std::size_t i = at; i < m_size; ++i)
        tail.push_back(point(i));
    reinsert(at, tail);
    return at;
}

void SeriesStore::addMany(const Point *points, std::size_t count)
{
    bool plainAppend = count > 0 && (m_size == 0 || points[0].x >= x(m_size - 1));
    for (std::size_t i = 0; plainAppend && i < count; ++i) {
        plainAppend = std::isfinite(points[i].x) && std::isfinite(points[i].y)
            && (i == 0 || points[i].x >= points[i - 1].x);
    }
    if (plainAppend) {
        appendIndexed(points, count);
        return;
    }
    std::vector<Point> batch;
    batch.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (std::isfinite(points[i].x) && std::isfinite(points[i].y))
            batch.push_back(points[i]);
    }
    if (batch.empty())
        return;
    const auto byX = [](const Point &a, const Point &b) { return a.x < b.x; };
    std::stable_sort(batch.begin(), batch.end(), byX);
    if (m_size == 0 || batch.front().x >= x(m_size - 1)) {
        appendIndexed(batch.data(), batch.size());
        return;
    }
    const std::size_t from = upperBound(batch.front().x);
    std::vector<Point> tail;
    tail.reserve(m_size - from);
    for (std::size_t i = from; i < m_size; ++i)
        tail.push_back(point(i));
    std::vector<Point> merged;
    merged.reserve(tail.size() + batch.size());
    std::merge(tail.begin(), tail.end(), batch.begin(), batch.end(), std::back_inserter(merged), byX);
    tail = {};
    reinsert(from, merged);
}

// Many points after the last: the tree is built once over the new leaves,
// not updated level by level for each point.
void SeriesStore::appendIndexed(const Point *points, std::size_t count)
{
    if (count < LeafSize) {
        for (std::size_t i = 0; i < count; ++i) {
            pushBack(points[i].x, points[i].y);
            indexAppended(end() - 1);
        }
        return;
    }
    const std::size_t first = end();
    for (std::size_t i = 0; i < count; ++i)
        pushBack(points[i].x, points[i].y);
    rebuildIndexFrom(first);
}

void SeriesStore::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_firstX.clear();
    m_firstX.shrink_to_fit();
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_size = 0;
    m_base = 0;
}

void SeriesStore::indexAppended(std::size_t p)
{
    const double v = yAt(p);
    std::size_t span = LeafSize;
    for (std::size_t level = 0;; ++level, span *= FanOut) {
        if (level == m_levels.size())
            m_levels.emplace_back();
        Level &nodes = m_levels[level];
        const std::size_t n = p / span;
        const auto off = std::uint32_t(p - n * span);
        if (n == nodes.size()) {
            nodes.resize(n + 1);
            nodes[n] = {v, v, off, off, v, 0.0};
        } else {
            Node &node = nodes[n];
            if (v < node.min) {
                node.min = v;
                node.minOffset = off;
            }
            if (v > node.max) {
                node.max = v;
                node.maxOffset = off;
            }
            const double delta = v - node.mean;
            node.mean += delta / double(off + 1);
            node.m2 += delta * (v - node.mean);
        }
        if (nodes.size() == 1)
            break;
        if (level + 1 == m_levels.size()) {
            // This level just got its second node: a new top covers both.
            Extremes e;
            Moments m;
            for (std::size_t k = 0; k < nodes.size(); ++k) {
                if (!nodes.blocks[k / NodeBlock])
                    continue;
                mergeNode(nodes[k], k * span, e);
                m.merge({nodeCount(k, span), nodes[k].mean, nodes[k].m2});
            }
            Level top;
            top.resize(1);
            top[0] = {e.min, e.max, std::uint32_t(e.minIndex), std::uint32_t(e.maxIndex), m.mean, m.m2};
            m_levels.push_back(std::move(top));
            break;
        }
    }
}

void SeriesStore::rebuildIndexFrom(std::size_t firstPoint)
{
    if (m_size == 0) {
        m_levels.clear();
        return;
    }
    if (m_levels.empty())
        m_levels.emplace_back();
    const std::size_t pe = end();
    // Leaves from the one holding firstPoint on.
    std::size_t from = firstPoint / LeafSize;
    {
        Level &leaves = m_levels[0];
        leaves.resize((pe + LeafSize - 1) / LeafSize);
        for (std::size_t n = from; n < leaves.size(); ++n) {
            Extremes e;
            Moments m;
            const std::size_t a = n * LeafSize, b = std::min(pe, a + LeafSize);
            scanPoints(a, b, e);
            scanMoments(a, b, m);
            leaves[n] = {e.min, e.max, std::uint32_t(e.minIndex - a), std::uint32_t(e.maxIndex - a), m.mean, m.m2};
        }
    }
    // Upper levels until one node covers everything. Children whose points all
    // went are skipped: a node that lost some is never asked.
    std::size_t level = 0, span = LeafSize;
    while (m_levels[level].size() > 1) {
        if (level + 1 == m_levels.size())
            m_levels.emplace_back();
        const Level &below = m_levels[level];
        Level &nodes = m_levels[level + 1];
        nodes.resize((below.size() + FanOut - 1) / FanOut);
        from /= FanOut;
        for (std::size_t n = from; n < nodes.size(); ++n) {
            Extremes e;
            Moments m;
            const std::size_t endChild = std::min(below.size(), (n + 1) * FanOut);
            for (std::size_t k = n * FanOut; k < endChild; ++k) {
                if ((k + 1) * span <= m_base)
                    continue;
                mergeNode(below[k], k * span, e);
                m.merge({nodeCount(k, span), below[k].mean, below[k].m2});
            }
            const std::size_t start = n * span * FanOut;
            nodes[n] = {e.min, e.max, std::uint32_t(e.minIndex - start), std::uint32_t(e.maxIndex - start),
                        m.mean, m.m2};
        }
        ++level;
        span *= FanOut;
    }
    m_levels.resize(level + 1);
}

void SeriesStore::scanPoints(std::size_t first, std::size_t last, Extremes &acc, bool wantMin, bool wantMax) const
{
    while (first < last) {
        const Chunk &c = *m_chunks[first / ChunkSize];
        const std::size_t base = first - first % ChunkSize;
        const std::size_t stop = std::min(last, base + ChunkSize);
        if (c.yd) {
            std::size_t i = first;
            if (!acc.valid) {
                acc = {true, c.yd[i - base], c.yd[i - base], i, i};
                ++i;
            }
            double min = acc.min, max = acc.max;
            for (; i < stop; ++i) {
                const double v = c.yd[i - base];
                if (v < min) {
                    min = v;
                    acc.minIndex = i;
                }
                if (v > max) {
                    max = v;
                    acc.maxIndex = i;
                }
            }
            acc.min = min;
            acc.max = max;
        } else {
            // Whole numbers compare faster than doubles, and without tracking
            // indices the loop runs in vector registers; the first index of
            // each extreme is looked up after.
            const std::int16_t *q = c.yq.get() - base;
            std::int16_t min, max;
            minMax(q + first, stop - first, min, max);
            const std::size_t minAt = wantMin ? first + findFirst(q + first, min) : first;
            const std::size_t maxAt = wantMax ? first + findFirst(q + first, max) : first;
            const double lo = double(min) / 100.0, hi = double(max) / 100.0;
            if (!acc.valid) {
                acc = {true, lo, hi, minAt, maxAt};
            } else {
                if (lo < acc.min) {
                    acc.min = lo;
                    acc.minIndex = minAt;
                }
                if (hi > acc.max) {
                    acc.max = hi;
                    acc.maxIndex = maxAt;
                }
            }
        }
        first = stop;
    }
}

void SeriesStore::scanMoments(std::size_t first, std::size_t last, Moments &acc) const
{
    if (first >= last)
        return;
    // Two passes over a short run: the mean, then the squared deviations.
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += yAt(i);
    Moments part;
    part.count = last - first;
    part.mean = sum / double(part.count);
    for (std::size_t i = first; i < last; ++i) {
        const double d = yAt(i) - part.mean;
        part.m2 += d * d;
    }
    acc.merge(part);
}

SeriesStore::Moments SeriesStore::moments(std::size_t first, std::size_t last) const
{
    Moments acc;
    last = std::min(last, m_size);
    if (first >= last)
        return acc;
    first += m_base;
    last += m_base;
    std::size_t a = (first + LeafSize - 1) / LeafSize;
    std::size_t b = last / LeafSize;
    if (a >= b) {
        scanMoments(first, last, acc);
        return acc;
    }
    scanMoments(first, a * LeafSize, acc);
    scanMoments(b * LeafSize, last, acc);
    std::size_t span = LeafSize;
    for (std::size_t level = 0; a < b; ++level, span *= FanOut) {
        const Level &nodes = m_levels[level];
        auto add = [&](std::size_t k) { acc.merge({nodeCount(k, span), nodes[k].mean, nodes[k].m2}); };
        const std::size_t pa = (a + FanOut - 1) / FanOut;
        const std::size_t pb = b / FanOut;
        if (level + 1 >= m_levels.size() || pa >= pb) {
            for (std::size_t k = a; k < b; ++k)
                add(k);
            break;
        }
        for (std::size_t k = a; k < pa * FanOut; ++k)
            add(k);
        for (std::size_t k = pb * FanOut; k < b; ++k)
            add(k);
        a = pa;
        b = pb;
    }
    return acc;
}

std::size_t SeriesStore::nearest(double value) const
{
    if (m_size == 0 || !std::isfinite(value))
        return m_size == 0 ? npos : 0;
    const std::size_t hi = lowerBound(value);
    if (hi == 0)
        return 0;
    if (hi == m_size)
        return m_size - 1;
    // Of equal x values the first counts.
    const std::size_t lo = lowerBound(x(hi - 1));
    return value - x(hi - 1) <= x(hi) - value ? lo : hi;
}

std::size_t SeriesStore::dropOldest(std::size_t count)
{
    if (count >= m_size) {
        const std::size_t n = m_size;
        clear();
        return n;
    }
    // m_base stays a whole number of chunks, so chunks and leaves still line up.
    const std::size_t chunks = count / ChunkSize;
    if (chunks == 0)
        return 0;
    for (std::size_t k = 0; k < chunks; ++k)
        m_chunks[m_base / ChunkSize + k].reset();
    const std::size_t n = chunks * ChunkSize;
    m_base += n;
    m_size -= n;
    for (std::size_t level = 0, span = LeafSize; level < m_levels.size(); ++level, span *= FanOut)
        m_levels[level].freeBelow(m_base / span);
    return n;
}

void SeriesStore::removeRange(std::size_t first, std::size_t last)
{
    last = std::min(last, m_size);
    if (first >= last)
        return;
    if (first == 0) {
        last -= dropOldest(last);
        if (last == 0)
            return;
    }
    std::vector<Point> tail;
    tail.reserve(m_size - last);
    for (std::size_t i = last; i < m_size; ++i)
        tail.push_back(point(i));
    reinsert(first, tail);
}

void SeriesStore::removePoints(std::vector<Point> points)
{
    if (points.empty() || m_size == 0)
        return;
    std::sort(points.begin(), points.end(),
              [](const Point &a, const Point &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<bool> used(points.size(), false);
    const std::size_t firstChanged = lowerBound(points[0].x);
    std::vector<Point> kept;
    kept.reserve(m_size - firstChanged);
    std::size_t k = 0;
    for (std::size_t read = firstChanged; read < m_size; ++read) {
        const Point p = point(read);
        while (k < points.size() && points[k].x < p.x)
            ++k;
        // Points of equal x are stored in the order they came, not by y.
        bool drop = false;
        for (std::size_t j = k; j < points.size() && points[j].x == p.x; ++j) {
            if (!used[j] && points[j].y == p.y) {
                used[j] = drop = true;
                break;
            }
        }
        if (!drop)
            kept.push_back(p);
    }
    if (kept.size() == m_size - firstChanged)
        return;
    reinsert(firstChanged, kept);
}

// Nodes are merged in index order, so the strict comparisons keep the first
// occurrence of a tie.
inline void SeriesStore::mergeNode(const Node &n, std::size_t start, Extremes &acc)
{
    if (!acc.valid) {
        acc = {true, n.min, n.max, start + n.minOffset, start + n.maxOffset};
        return;
    }
    if (n.min < acc.min) {
        acc.min = n.min;
        acc.minIndex = start + n.minOffset;
    }
    if (n.max > acc.max) {
        acc.max = n.max;
        acc.maxIndex = start + n.maxOffset;
    }
}

// Takes in the extremes of points that all come after those of acc.
inline void SeriesStore::mergeLater(const Extremes &later, Extremes &acc)
{
    if (!later.valid)
        return;
    if (!acc.valid) {
        acc = later;
        return;
    }
    if (later.min < acc.min) {
        acc.min = later.min;
        acc.minIndex = later.minIndex;
    }
    if (later.max > acc.max) {
        acc.max = later.max;
        acc.maxIndex = later.maxIndex;
    }
}

SeriesStore::Extremes SeriesStore::extremes(std::size_t first, std::size_t last) const
{
    Extremes acc;
    last = std::min(last, m_size);
    if (first >= last)
        return acc;
    first += m_base;
    last += m_base;
    std::size_t a = (first + LeafSize - 1) / LeafSize; // first whole leaf
    std::size_t b = last / LeafSize;                    // end of whole leaves
    if (a >= b) {
        scanPoints(first, last, acc);
    } else {
        // Walk up from the leaves; the parts at either end that do not fill a
        // whole parent are taken at the current level. Right-hand parts are
        // kept apart and merged last, innermost first, to keep index order.
        // The points in the part-leaves at either end are read only when
        // their leaf's own extremes could beat those of the whole leaves
        // between: on a long range they seldom can, and reading them is most
        // of the cost of a pixel column.
        const std::size_t headEnd = a * LeafSize, tailStart = b * LeafSize;
        const std::size_t headLeaf = a - 1, tailLeaf = b;
        Extremes left;
        // One right-hand piece per level; 2^64 points need fewer than 16.
        Extremes rights[18];
        std::size_t rightCount = 0;
        std::size_t level = 0, span = LeafSize;
        while (a < b) {
            const Level &nodes = m_levels[level];
            const std::size_t pa = (a + FanOut - 1) / FanOut;
            const std::size_t pb = b / FanOut;
            if (level + 1 >= m_levels.size() || pa >= pb) {
                for (std::size_t k = a; k < b; ++k)
                    mergeNode(nodes[k], k * span, left);
                break;
            }
            for (std::size_t k = a; k < pa * FanOut; ++k)
                mergeNode(nodes[k], k * span, left);
            Extremes r;
            for (std::size_t k = pb * FanOut; k < b; ++k)
                mergeNode(nodes[k], k * span, r);
            rights[rightCount++] = r;
            a = pa;
            b = pb;
            ++level;
            span *= FanOut;
        }
        // The whole leaves' extremes, then the part-leaves around them.
        Extremes mid = left;
        for (const Extremes *it = rights + rightCount; it-- != rights;)
            mergeLater(*it, mid);
        // A part-leaf is read only for an extreme that might win and whose
        // first place in the leaf lies outside the part.
        auto part = [&](std::size_t leaf, std::size_t from, std::size_t to, bool needMin, bool needMax,
                        Extremes &out) {
            const Node &n = m_levels[0][leaf];
            const std::size_t start = leaf * LeafSize;
            const std::size_t minAt = start + n.minOffset, maxAt = start + n.maxOffset;
            needMin = needMin && n.min <= mid.min;
            needMax = needMax && n.max >= mid.max;
            if (!needMin && !needMax)
                return;
            constexpr double inf = std::numeric_limits<double>::infinity();
            out = {true, needMin ? n.min : inf, needMax ? n.max : -inf, minAt, maxAt};
            // Only an extreme whose place in the leaf lies outside the part is
            // looked for among the part's points, and only its place is found.
            const bool scanMin = needMin && (minAt < from || minAt >= to);
            const bool scanMax = needMax && (maxAt < from || maxAt >= to);
            if (scanMin || scanMax) {
                Extremes e;
                scanPoints(from, to, e, scanMin, scanMax);
                if (scanMin) {
                    out.min = e.min;
                    out.minIndex = e.minIndex;
                }
                if (scanMax) {
                    out.max = e.max;
                    out.maxIndex = e.maxIndex;
                }
            }
        };
        Extremes head, tail;
        // Earlier points win ties, so the head is wanted for an equal value,
        // the tail only for a better one.
        if (first < headEnd)
            part(headLeaf, first, headEnd, true, true, head);
        if (tailStart < last) {
            const Node &n = m_levels[0][tailLeaf];
            part(tailLeaf, tailStart, last, n.min < mid.min, n.max > mid.max, tail);
        }
        acc = head;
        mergeLater(mid, acc);
        mergeLater(tail, acc);
    }
    acc.minIndex -= m_base;
    acc.maxIndex -= m_base;
    return acc;
}

SeriesStore::Extremes SeriesStore::extremesInX(double x0, double x1) const
{
    return extremes(lowerBound(x0), upperBound(x1));
}

// First index whose x is >= value (after == false) or > value (after == true).
// The chunk is found by its first point, then the run within it, and only then
// are points compared one by one.
std::size_t SeriesStore::searchX(double value, bool after, std::size_t from) const
{
    auto beyond = [&](double x) { return after ? x > value : x >= value; };
    const std::size_t pe = end();
    std::size_t lo = m_base, hi = pe;
    // Chunks: the first whose first point is beyond value, less one.
    const std::size_t firstChunk = (m_base + from) / ChunkSize;
    std::size_t cl = firstChunk, ch = m_chunks.size();
    while (cl < ch) {
        const std::size_t mid = cl + (ch - cl) / 2;
        if (beyond(m_firstX[mid]))
            ch = mid;
        else
            cl = mid + 1;
    }
    if (cl == firstChunk)
        return from;
    const std::size_t chunk = cl - 1;
    lo = std::max(m_base + from, chunk * ChunkSize);
    hi = std::min(pe, (chunk + 1) * ChunkSize);
    const Chunk &c = *m_chunks[chunk];
    if (!c.xs && !c.runs.empty()) {
        // Runs: the last one starting at or before value, then its step.
        const std::size_t base = chunk * ChunkSize;
        std::size_t r = c.runs.size();
        while (r > 1 && beyond(xAt(base + c.runs[r - 1].start)))
            --r;
        const Run &run = c.runs[r - 1];
        const std::size_t runFirst = base + run.start;
        const std::size_t runEnd = r < c.runs.size() ? base + c.runs[r].start : hi;
        lo = std::max(lo, runFirst);
        hi = std::min(hi, runEnd);
        if (run.step > 0 && hi - lo > 4) {
            // Guess from the time, then narrow to the neighbours.
            const double k = (value * 86400000.0 - double(run.t0)) / double(run.step);
            const double guess = std::clamp(std::floor(k), 0.0, double(hi - runFirst));
            const std::size_t g = runFirst + std::size_t(guess);
            const std::size_t gl = g >= 2 ? std::max(lo, g - 2) : lo;
            const std::size_t gh = std::min(hi, g + 3);
            if (gl > lo && !beyond(xAt(gl - 1)) && (gh == hi || beyond(xAt(gh)))) {
                lo = gl;
                hi = gh;
            } else if (gl > lo && !beyond(xAt(gl - 1))) {
                lo = gl;
            } else if (gh < hi && beyond(xAt(gh))) {
                hi = gh;
            }
        }
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (!beyond(xAt(mid)))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - m_base;
}

// The first index from `from` on whose x is >= value, worked out from the
// times of the evenly spaced run holding `from` when value falls inside it.
// A pixel column's edge usually does: this spares the search its chunk and
// run look-ups, most of a long column's cost after its extremes.
bool SeriesStore::edgeInRun(double value, std::size_t from, std::size_t &at) const
{
    // The next runs are tried too: a long column often ends in the next chunk.
    for (int tries = 0; tries < 3; ++tries) {
        const std::size_t p = from + m_base;
        if (p >= end())
            return false;
        const std::size_t chunk = p / ChunkSize;
        const Chunk &c = *m_chunks[chunk];
        if (c.xs)
            return false;
        const std::size_t base = chunk * ChunkSize, off = p - base;
        std::size_t r = c.runs.size() - 1;
        while (c.runs[r].start > off)
            --r;
        const Run &run = c.runs[r];
        const std::size_t next = r + 1 < c.runs.size() ? std::size_t(c.runs[r + 1].start) : ChunkSize;
        const std::size_t length = std::min(next, end() - base) - run.start;
        auto xOf = [&](std::size_t k) { return dayNumberOf(run.t0 + std::int64_t(run.step) * std::int64_t(k)); };
        if (xOf(length - 1) < value) {
            from = base + run.start + length - m_base;
            continue;
        }
        const std::size_t first = off - run.start;
        std::size_t k = first;
        if (run.step > 0) {
            const double guess = std::ceil((value * 86400000.0 - double(run.t0)) / double(run.step));
            k = std::size_t(std::clamp(guess, double(first), double(length - 1)));
            while (k > first && xOf(k - 1) >= value)
                --k;
        }
        while (xOf(k) < value)
            ++k;
        at = base + run.start + k - m_base;
        return true;
    }
    return false;
}

void SeriesStore::prefetchLeafOf(std::size_t i, std::size_t from) const
{
    const std::size_t p = i + m_base;
    const std::size_t leaf = p / LeafSize;
    const Chunk &c = *m_chunks[p / ChunkSize];
    const std::size_t off = leaf * LeafSize % ChunkSize;
    const char *values = c.yq ? reinterpret_cast<const char *>(c.yq.get() + off)
                              : reinterpret_cast<const char *>(c.yd.get() + off);
    const std::size_t bytes = LeafSize * (c.yq ? sizeof(std::int16_t) : sizeof(double));
    for (std::size_t k = 0; k < bytes; k += 64)
        __builtin_prefetch(values + k);
    // The leaves the column's walk reads: those up to a whole node of the
    // level above at either end (above them it reads only a few nodes).
    if (m_levels.empty() || leaf >= m_levels[0].size())
        return;
    const std::size_t first = (from + m_base) / LeafSize;
    auto fetch = [&](std::size_t a, std::size_t b) {
        for (std::size_t n = a; n <= b; n += 64 / sizeof(Node) + 1)
            __builtin_prefetch(&m_levels[0][n]);
        __builtin_prefetch(&m_levels[0][b]);
    };
    if (leaf - first <= 2 * FanOut) {
        fetch(first, leaf);
    } else {
        fetch(first, first + FanOut);
        fetch(leaf - FanOut, leaf);
    }
}

std::size_t SeriesStore::lowerBound(double value) const
{
    return m_size == 0 ? 0 : searchX(value, false, 0);
}

std::size_t SeriesStore::upperBound(double value) const
{
    return m_size == 0 ? 0 : searchX(value, true, 0);
}

void SeriesStore::reduce(double x0, double x1, int columns, std::vector<Point> &out,
                         const std::vector<std::size_t> &cuts) const
{
    out.clear();
    if (m_size == 0 || !(x0 <= x1))
        return;
    columns = std::max(columns, 1);
    const std::size_t begin = lowerBound(x0);
    const std::size_t end = upperBound(x1);

    // Points go out in index order; crossing a cut puts a NaN point first.
    auto nextCut = cuts.begin();
    bool emitted = false;
    std::size_t lastIndex = 0;
    auto emit = [&](std::size_t i) {
        if (emitted) {
            while (nextCut != cuts.end() && *nextCut <= lastIndex)
                ++nextCut;
            if (nextCut != cuts.end() && *nextCut <= i)
                out.push_back({x(i), std::numeric_limits<double>::quiet_NaN()});
        }
        out.push_back(point(i));
        emitted = true;
        lastIndex = i;
    };
    // First, lowest, highest and last point of [a, b), which holds no cut inside.
    auto emitPiece = [&](std::size_t a, std::size_t b) {
        if (b - a <= 4) {
            for (std::size_t i = a; i < b; ++i)
                emit(i);
            return;
        }
        const Extremes e = extremes(a, b);
        std::size_t picks[4] = {a, e.minIndex, e.maxIndex, b - 1};
        std::sort(picks, picks + 4);
        for (int k = 0; k < 4; ++k)
            if (k == 0 || picks[k] != picks[k - 1])
                emit(picks[k]);
    };

    if (begin > 0)
        emit(begin - 1);
    auto cutAt = std::upper_bound(cuts.begin(), cuts.end(), begin);
    const double width = (x1 - x0) / columns;
    // Column c ends where column c + 1 begins; columns go left to right, so the
    // search starts at the column's start.
    auto edgeAfter = [&](int c, std::size_t from) {
        std::size_t b = end;
        if (c + 1 < columns && width > 0) {
            const double edge = x0 + width * (c + 1);
            if (!edgeInRun(edge, from, b))
                b = searchX(edge, false, from);
            b = std::min(b, end);
        }
        return b;
    };
    std::size_t a = begin;
    std::size_t b = edgeAfter(0, a);
    for (int c = 0; c < columns && a < end; ++c) {
        // The next column's end is found a column early and its leaf asked for
        // from memory: the points around an edge are read for both columns
        // beside it, and on a long span they are seldom still in the cache.
        const std::size_t nextB = b < end ? edgeAfter(c + 1, b) : end;
        if (nextB < end)
            prefetchLeafOf(nextB, b);
        // A cut inside the column splits it, so each side keeps its own ends.
        std::size_t from = a;
        while (cutAt != cuts.end() && *cutAt <= from)
            ++cutAt;
        while (cutAt != cuts.end() && *cutAt < b) {
            emitPiece(from, *cutAt);
            from = *cutAt;
            ++cutAt;
        }
        if (from < b)
            emitPiece(from, b);
        a = b;
        b = nextB;
    }
    if (end < m_size)
        emit(end);
}

std::size_t SeriesStore::memoryBytes() const
{
    std::size_t bytes = m_chunks.capacity() * sizeof(std::unique_ptr<Chunk>)
                        + m_levels.capacity() * sizeof(Level);
    for (const auto &c : m_chunks) {
        if (!c)
            continue;
        bytes += sizeof(Chunk) + c->runs.capacity() * sizeof(Run);
        if (c->xs)
            bytes += ChunkSize * sizeof(double);
        bytes += c->yd ? ChunkSize * sizeof(double) : (ChunkSize + 8) * sizeof(std::int16_t);
    }
    for (const Level &level : m_levels) {
        bytes += level.blocks.capacity() * sizeof(std::unique_ptr<Node[]>);
        for (const auto &b : level.blocks)
            bytes += b ? NodeBlock * sizeof(Node) : 0;
    }
    return bytes;
}

} // namespace qvt
