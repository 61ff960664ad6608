#include "SeriesStore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qvt {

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

SeriesStore::Node SeriesStore::makeNode(const Extremes &e, const Moments &m)
{
    return {e.min, e.max, static_cast<std::uint32_t>(e.minIndex), static_cast<std::uint32_t>(e.maxIndex),
            static_cast<std::uint32_t>(m.count), m.mean, m.m2};
}

SeriesStore::Point SeriesStore::point(std::size_t i) const
{
    const Chunk &c = chunkOf(i);
    return {c.x[i % ChunkSize], c.y[i % ChunkSize]};
}

void SeriesStore::pushBack(double x, double y)
{
    if (m_size == m_chunks.size() * ChunkSize)
        m_chunks.push_back(std::make_unique_for_overwrite<Chunk>());
    Chunk &c = chunkOf(m_size);
    c.x[m_size % ChunkSize] = x;
    c.y[m_size % ChunkSize] = y;
    ++m_size;
}

std::size_t SeriesStore::add(double x, double y)
{
    // Such a point cannot be drawn, and one NaN would poison the min/max index.
    if (!std::isfinite(x) || !std::isfinite(y))
        return npos;
    if (m_size == 0 || x >= this->x(m_size - 1)) {
        pushBack(x, y);
        indexAppended(m_size - 1);
        return m_size - 1;
    }
    // Earlier than the newest point: shift the tail up by one.
    const std::size_t at = upperBound(x);
    pushBack(0, 0);
    for (std::size_t i = m_size - 1; i > at; --i) {
        const Point p = point(i - 1);
        Chunk &c = chunkOf(i);
        c.x[i % ChunkSize] = p.x;
        c.y[i % ChunkSize] = p.y;
    }
    Chunk &c = chunkOf(at);
    c.x[at % ChunkSize] = x;
    c.y[at % ChunkSize] = y;
    rebuildIndexFrom(at);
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
        for (std::size_t i = 0; i < count; ++i) {
            pushBack(points[i].x, points[i].y);
            indexAppended(m_size - 1);
        }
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
        for (const Point &p : batch) {
            pushBack(p.x, p.y);
            indexAppended(m_size - 1);
        }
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
    const std::size_t oldSize = m_size;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const std::size_t at = from + i;
        if (at >= oldSize) {
            pushBack(merged[i].x, merged[i].y);
        } else {
            Chunk &c = chunkOf(at);
            c.x[at % ChunkSize] = merged[i].x;
            c.y[at % ChunkSize] = merged[i].y;
        }
    }
    rebuildIndexFrom(from);
}

void SeriesStore::clear()
{
    m_chunks.clear();
    m_chunks.shrink_to_fit();
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_size = 0;
}

void SeriesStore::indexAppended(std::size_t i)
{
    const double v = y(i);
    const auto idx = static_cast<std::uint32_t>(i);
    std::size_t span = LeafSize;
    for (std::size_t level = 0;; ++level, span *= FanOut) {
        if (level == m_levels.size())
            m_levels.emplace_back();
        std::vector<Node> &nodes = m_levels[level];
        const std::size_t n = i / span;
        if (n == nodes.size()) {
            nodes.push_back({v, v, idx, idx, 1, v, 0.0});
        } else {
            Node &node = nodes[n];
            if (v < node.min) {
                node.min = v;
                node.minIndex = idx;
            }
            if (v > node.max) {
                node.max = v;
                node.maxIndex = idx;
            }
            ++node.count;
            const double delta = v - node.mean;
            node.mean += delta / double(node.count);
            node.m2 += delta * (v - node.mean);
        }
        if (nodes.size() == 1)
            break;
        if (level + 1 == m_levels.size()) {
            // This level just got its second node: a new top covers both.
            Extremes e;
            Moments m;
            for (const Node &node : nodes) {
                mergeNode(node, e);
                m.merge({node.count, node.mean, node.m2});
            }
            m_levels.push_back({makeNode(e, m)});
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
    // Leaves from the one holding firstPoint on.
    std::size_t from = firstPoint / LeafSize;
    {
        std::vector<Node> &leaves = m_levels[0];
        leaves.resize((m_size + LeafSize - 1) / LeafSize);
        for (std::size_t n = from; n < leaves.size(); ++n) {
            Extremes e;
            Moments m;
            scanPoints(n * LeafSize, std::min(m_size, (n + 1) * LeafSize), e);
            scanMoments(n * LeafSize, std::min(m_size, (n + 1) * LeafSize), m);
            leaves[n] = makeNode(e, m);
        }
    }
    // Upper levels until one node covers everything.
    std::size_t level = 0;
    while (m_levels[level].size() > 1) {
        if (level + 1 == m_levels.size())
            m_levels.emplace_back();
        const std::vector<Node> &below = m_levels[level];
        std::vector<Node> &nodes = m_levels[level + 1];
        nodes.resize((below.size() + FanOut - 1) / FanOut);
        from /= FanOut;
        for (std::size_t n = from; n < nodes.size(); ++n) {
            Extremes e;
            Moments m;
            const std::size_t end = std::min(below.size(), (n + 1) * FanOut);
            for (std::size_t k = n * FanOut; k < end; ++k) {
                mergeNode(below[k], e);
                m.merge({below[k].count, below[k].mean, below[k].m2});
            }
            nodes[n] = makeNode(e, m);
        }
        ++level;
    }
    m_levels.resize(level + 1);
}

void SeriesStore::scanPoints(std::size_t first, std::size_t last, Extremes &acc) const
{
    if (first >= last)
        return;
    if (!acc.valid) {
        const double v = y(first);
        acc = {true, v, v, first, first};
        ++first;
    }
    double min = acc.min, max = acc.max;
    std::size_t minIndex = acc.minIndex, maxIndex = acc.maxIndex;
    while (first < last) {
        const double *ys = chunkOf(first).y;
        const std::size_t base = first - first % ChunkSize;
        const std::size_t end = std::min(last, base + ChunkSize);
        for (std::size_t i = first; i < end; ++i) {
            const double v = ys[i - base];
            if (v < min) {
                min = v;
                minIndex = i;
            }
            if (v > max) {
                max = v;
                maxIndex = i;
            }
        }
        first = end;
    }
    acc.min = min;
    acc.max = max;
    acc.minIndex = minIndex;
    acc.maxIndex = maxIndex;
}

void SeriesStore::scanMoments(std::size_t first, std::size_t last, Moments &acc) const
{
    if (first >= last)
        return;
    // Two passes over a short run: the mean, then the squared deviations.
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += y(i);
    Moments part;
    part.count = last - first;
    part.mean = sum / double(part.count);
    for (std::size_t i = first; i < last; ++i) {
        const double d = y(i) - part.mean;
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
    std::size_t a = (first + LeafSize - 1) / LeafSize;
    std::size_t b = last / LeafSize;
    if (a >= b) {
        scanMoments(first, last, acc);
        return acc;
    }
    scanMoments(first, a * LeafSize, acc);
    scanMoments(b * LeafSize, last, acc);
    auto take = [&acc](const Node &n) { acc.merge({n.count, n.mean, n.m2}); };
    for (std::size_t level = 0; a < b; ++level) {
        const std::vector<Node> &nodes = m_levels[level];
        const std::size_t pa = (a + FanOut - 1) / FanOut;
        const std::size_t pb = b / FanOut;
        if (level + 1 >= m_levels.size() || pa >= pb) {
            for (std::size_t k = a; k < b; ++k)
                take(nodes[k]);
            break;
        }
        for (std::size_t k = a; k < pa * FanOut; ++k)
            take(nodes[k]);
        for (std::size_t k = pb * FanOut; k < b; ++k)
            take(nodes[k]);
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

void SeriesStore::removeRange(std::size_t first, std::size_t last)
{
    last = std::min(last, m_size);
    if (first >= last)
        return;
    const std::size_t n = last - first;
    for (std::size_t i = last; i < m_size; ++i) {
        const Point p = point(i);
        Chunk &c = chunkOf(i - n);
        c.x[(i - n) % ChunkSize] = p.x;
        c.y[(i - n) % ChunkSize] = p.y;
    }
    m_size -= n;
    m_chunks.resize((m_size + ChunkSize - 1) / ChunkSize);
    if (m_size == 0) {
        m_levels.clear();
        return;
    }
    for (std::size_t level = 0, span = LeafSize; level < m_levels.size(); ++level, span *= FanOut)
        m_levels[level].resize(std::min(m_levels[level].size(), (m_size + span - 1) / span));
    rebuildIndexFrom(first);
}

void SeriesStore::removePoints(std::vector<Point> points)
{
    if (points.empty() || m_size == 0)
        return;
    std::sort(points.begin(), points.end(),
              [](const Point &a, const Point &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<bool> used(points.size(), false);
    std::size_t read = lowerBound(points[0].x);
    std::size_t write = read;
    const std::size_t firstChanged = read;
    std::size_t k = 0;
    for (; read < m_size; ++read) {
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
        if (drop)
            continue;
        if (write != read) {
            Chunk &c = chunkOf(write);
            c.x[write % ChunkSize] = p.x;
            c.y[write % ChunkSize] = p.y;
        }
        ++write;
    }
    if (write == m_size)
        return;
    m_size = write;
    m_chunks.resize((m_size + ChunkSize - 1) / ChunkSize);
    if (m_size == 0) {
        m_levels.clear();
        return;
    }
    // Levels that are now too long are cut back by the rebuild.
    for (std::size_t level = 0, span = LeafSize; level < m_levels.size(); ++level, span *= FanOut)
        m_levels[level].resize(std::min(m_levels[level].size(), (m_size + span - 1) / span));
    rebuildIndexFrom(firstChanged);
}

// Nodes are merged in index order, so the strict comparisons keep the first
// occurrence of a tie.
void SeriesStore::mergeNode(const Node &n, Extremes &acc)
{
    if (!acc.valid) {
        acc = {true, n.min, n.max, n.minIndex, n.maxIndex};
        return;
    }
    if (n.min < acc.min) {
        acc.min = n.min;
        acc.minIndex = n.minIndex;
    }
    if (n.max > acc.max) {
        acc.max = n.max;
        acc.maxIndex = n.maxIndex;
    }
}

SeriesStore::Extremes SeriesStore::extremes(std::size_t first, std::size_t last) const
{
    Extremes acc;
    last = std::min(last, m_size);
    if (first >= last)
        return acc;
    std::size_t a = (first + LeafSize - 1) / LeafSize; // first whole leaf
    std::size_t b = last / LeafSize;                    // end of whole leaves
    if (a >= b) {
        scanPoints(first, last, acc);
        return acc;
    }
    // Walk up from the leaves; the parts at either end that do not fill a whole
    // parent are taken at the current level. Left parts are merged before right
    // parts only after the middle, so keep them apart to preserve index order.
    Extremes left, right;
    scanPoints(first, a * LeafSize, left);
    scanPoints(b * LeafSize, last, right);
    // Right-hand pieces, innermost last; one per level, and 2^32 points need fewer than 16.
    Extremes rights[18];
    std::size_t rightCount = 0;
    rights[rightCount++] = right;
    std::size_t level = 0;
    while (a < b) {
        const std::vector<Node> &nodes = m_levels[level];
        const std::size_t pa = (a + FanOut - 1) / FanOut;
        const std::size_t pb = b / FanOut;
        if (level + 1 >= m_levels.size() || pa >= pb) {
            for (std::size_t k = a; k < b; ++k)
                mergeNode(nodes[k], left);
            break;
        }
        for (std::size_t k = a; k < pa * FanOut; ++k)
            mergeNode(nodes[k], left);
        Extremes r;
        for (std::size_t k = pb * FanOut; k < b; ++k)
            mergeNode(nodes[k], r);
        rights[rightCount++] = r;
        a = pa;
        b = pb;
        ++level;
    }
    acc = left;
    for (const Extremes *it = rights + rightCount; it-- != rights;) {
        if (!it->valid)
            continue;
        if (!acc.valid) {
            acc = *it;
            continue;
        }
        if (it->min < acc.min) {
            acc.min = it->min;
            acc.minIndex = it->minIndex;
        }
        if (it->max > acc.max) {
            acc.max = it->max;
            acc.maxIndex = it->maxIndex;
        }
    }
    return acc;
}

SeriesStore::Extremes SeriesStore::extremesInX(double x0, double x1) const
{
    return extremes(lowerBound(x0), upperBound(x1));
}

std::size_t SeriesStore::lowerBound(double value) const
{
    std::size_t lo = 0, hi = m_size;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (x(mid) < value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t SeriesStore::upperBound(double value) const
{
    std::size_t lo = 0, hi = m_size;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (x(mid) <= value)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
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
    std::size_t a = begin;
    for (int c = 0; c < columns && a < end; ++c) {
        std::size_t b = end;
        if (c + 1 < columns && width > 0) {
            const double edge = x0 + width * (c + 1);
            // Columns are short runs, so search forward from a before bisecting.
            b = a;
            std::size_t step = 1;
            while (b + step < end && x(b + step) < edge) {
                b += step;
                step *= 2;
            }
            std::size_t lo = b, hi = std::min(end, b + step);
            while (lo < hi) {
                const std::size_t mid = lo + (hi - lo) / 2;
                if (x(mid) < edge)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            b = lo;
        }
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
    }
    if (end < m_size)
        emit(end);
}

std::size_t SeriesStore::memoryBytes() const
{
    std::size_t bytes = m_chunks.size() * sizeof(Chunk)
                        + m_chunks.capacity() * sizeof(std::unique_ptr<Chunk>)
                        + m_levels.capacity() * sizeof(std::vector<Node>);
    for (const auto &level : m_levels)
        bytes += level.capacity() * sizeof(Node);
    return bytes;
}

} // namespace qvt
