#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvt {

// One chart series that keeps every point, ordered by x.
//
// Points live in fixed-size chunks. Within a chunk the times are kept as runs of
// evenly spaced whole milliseconds (readings come once a second, so a chunk is
// usually one run) and the values as 16-bit hundredths, which is what the
// instrument sends; a chunk falls back to plain doubles for the x or y values
// only when a point cannot be written that way exactly. Next to the points sits
// a min/max tree over y (leaf blocks of LeafSize points, FanOut children per
// upper node), so min/max over any index range costs O(log n) and a week of
// points draws as quickly as a minute of them.
//
// Not thread-safe: one thread owns a store at a time.
class SeriesStore
{
public:
    struct Point
    {
        double x = 0;
        double y = 0;
    };

    // Min/max of y over a range, with the index of the first point holding each.
    struct Extremes
    {
        bool valid = false;
        double min = 0;
        double max = 0;
        std::size_t minIndex = 0;
        std::size_t maxIndex = 0;
    };

    // Count, mean and sum of squared deviations of y over a range, kept so that
    // two parts combine exactly (no sum of squares that cancels out).
    struct Moments
    {
        std::size_t count = 0;
        double mean = 0;
        double m2 = 0;

        void add(double v);
        void merge(const Moments &other);
        // Sample standard deviation; 0 for fewer than two points.
        double stddev() const;
    };

    static constexpr std::size_t ChunkSize = 4096;
    static constexpr std::size_t LeafSize = 128;
    static constexpr std::size_t FanOut = 8;

    SeriesStore();
    ~SeriesStore();
    SeriesStore(SeriesStore &&) noexcept;
    SeriesStore &operator=(SeriesStore &&) noexcept;
    SeriesStore(const SeriesStore &) = delete;
    SeriesStore &operator=(const SeriesStore &) = delete;

    static constexpr std::size_t npos = std::size_t(-1);

    // Adds a point and returns its index. A point not before the last one is
    // appended in O(log n); an earlier one (clock set back) is inserted at its
    // place after any points of equal x, which costs O(n). A point with an
    // infinite or NaN coordinate is not stored; the result is then npos.
    std::size_t add(double x, double y);
    // Adds many points at once (a loaded file). Points after the last one are
    // appended; otherwise the batch is merged in one pass, O(n + k log k), not
    // O(n) per point. Points of equal x keep their order, existing ones first.
    void addMany(const Point *points, std::size_t count);
    void clear();

    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    Point point(std::size_t i) const { return {x(i), y(i)}; }
    double x(std::size_t i) const { return xAt(i + m_base); }
    double y(std::size_t i) const { return yAt(i + m_base); }

    // First index whose x is >= x (lowerBound) or > x (upperBound); size() if none.
    std::size_t lowerBound(double x) const;
    std::size_t upperBound(double x) const;

    // Min/max of y over the indices [first, last).
    Extremes extremes(std::size_t first, std::size_t last) const;
    // Min/max of y over the points with x0 <= x <= x1.
    Extremes extremesInX(double x0, double x1) const;

    // Count, mean and spread of y over the indices [first, last), in O(log n).
    Moments moments(std::size_t first, std::size_t last) const;

    // Index of the point whose x is nearest to x (the earlier one on a tie);
    // npos when the series is empty. O(log n).
    std::size_t nearest(double x) const;

    // Removes one stored point for each of `points` that is stored with
    // exactly that x and y; others are ignored. One pass over the store.
    void removePoints(std::vector<Point> points);
    // Removes the points [first, last); the later ones move down. O(n - first),
    // except that whole chunks at the front go in O(1) each.
    void removeRange(std::size_t first, std::size_t last);
    // Removes the oldest whole chunks holding at most `count` points, each in O(1)
    // (no point moves). Returns how many points went.
    std::size_t dropOldest(std::size_t count);

    // The points to draw for x0 <= x <= x1 on `columns` pixel columns: per column
    // its first, lowest, highest and last point in the order they occur, so a line
    // through them covers the same pixels as one through all points. The nearest
    // point outside the range on either side is included so the line runs on to
    // the edges. Output is in x order; `out` is cleared first.
    // Each index in `cuts` (ascending) starts a new piece of line: no segment
    // joins point cut-1 to point cut, and a point with a NaN y stands between them.
    void reduce(double x0, double x1, int columns, std::vector<Point> &out,
                const std::vector<std::size_t> &cuts = {}) const;

    // Bytes held for the points and the index, spare capacity included.
    std::size_t memoryBytes() const;

private:
    // Times as whole milliseconds: point k of a run is at t0 + k * step.
    struct Run
    {
        std::int64_t t0;
        std::int32_t step;
        std::uint16_t start; // first point of the run within its chunk
    };
    struct Chunk
    {
        std::vector<Run> runs;              // times, unless xs is set
        std::unique_ptr<double[]> xs;       // times that are not whole milliseconds
        std::unique_ptr<std::int16_t[]> yq; // values in hundredths, unless yd is set
        std::unique_ptr<double[]> yd;       // values that are not hundredths
    };
    // Node counts are not stored: a node holds all the points of its span but the
    // last node of a level, which holds those up to the end.
    struct Node
    {
        double min;
        double max;
        std::uint32_t minOffset; // from the node's first point
        std::uint32_t maxOffset;
        double mean;
        double m2;
    };
    static constexpr std::size_t NodeBlock = 64;
    // One level of the tree in blocks, so growth never copies and the blocks of
    // dropped points can go.
    struct Level
    {
        std::vector<std::unique_ptr<Node[]>> blocks;
        std::size_t count = 0;
        Node &operator[](std::size_t n) { return blocks[n / NodeBlock][n % NodeBlock]; }
        const Node &operator[](std::size_t n) const { return blocks[n / NodeBlock][n % NodeBlock]; }
        std::size_t size() const { return count; }
        void resize(std::size_t n);
        void freeBelow(std::size_t n);
    };

    // Indices below are physical: a point's index plus m_base.
    double xAt(std::size_t p) const;
    double yAt(std::size_t p) const;
    std::size_t end() const { return m_base + m_size; }
    std::size_t nodeCount(std::size_t n, std::size_t span) const;
    void pushBack(double x, double y);
    void truncate(std::size_t size);
    void reinsert(std::size_t from, std::vector<Point> &points);
    void indexAppended(std::size_t p);
    void appendIndexed(const Point *points, std::size_t count);
    void rebuildIndexFrom(std::size_t firstPoint);
    // wantMin/wantMax false: that extreme's value is still right, its index may not be.
    void scanPoints(std::size_t first, std::size_t last, Extremes &acc, bool wantMin = true, bool wantMax = true) const;
    static void mergeNode(const Node &n, std::size_t start, Extremes &acc);
    static void mergeLater(const Extremes &later, Extremes &acc);
    void scanMoments(std::size_t first, std::size_t last, Moments &acc) const;
    std::size_t searchX(double value, bool after, std::size_t from) const;
    bool edgeInRun(double value, std::size_t from, std::size_t &at) const;
    void prefetchLeafOf(std::size_t i, std::size_t from) const;

    std::vector<std::unique_ptr<Chunk>> m_chunks; // those below m_base are gone
    std::vector<double> m_firstX;                 // of each chunk, to find one without touching it
    std::size_t m_base = 0;                       // points dropped from the front, whole chunks
    std::size_t m_size = 0;
    // m_levels[0] holds one node per leaf block; each further level one node per
    // FanOut nodes of the level below; the top level has a single node.
    std::vector<Level> m_levels;
};

} // namespace qvt
