#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvt {

// One chart series that keeps every point, ordered by x.
//
// Points live in fixed-size chunks, so a week of readings does not need one huge
// contiguous block, and growth never copies what is already stored. Next to the
// points sits a min/max tree over y (leaf blocks of LeafSize points, FanOut
// children per upper node): min/max over any index range costs O(log n), which is
// what lets the chart draw a week of points as quickly as a minute of them.
//
// Not thread-safe: the chart owns its stores on the window thread.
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

    static constexpr std::size_t ChunkSize = 2048;
    static constexpr std::size_t LeafSize = 32;
    static constexpr std::size_t FanOut = 16;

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
    Point point(std::size_t i) const;
    double x(std::size_t i) const { return chunkOf(i).x[i % ChunkSize]; }
    double y(std::size_t i) const { return chunkOf(i).y[i % ChunkSize]; }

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
    // Removes the points [first, last); the later ones move down. O(n - first).
    void removeRange(std::size_t first, std::size_t last);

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
    struct Chunk
    {
        double x[ChunkSize];
        double y[ChunkSize];
    };
    struct Node
    {
        double min;
        double max;
        std::uint32_t minIndex;
        std::uint32_t maxIndex;
        std::uint32_t count;
        double mean;
        double m2;
    };

    const Chunk &chunkOf(std::size_t i) const { return *m_chunks[i / ChunkSize]; }
    Chunk &chunkOf(std::size_t i) { return *m_chunks[i / ChunkSize]; }
    void pushBack(double x, double y);
    void indexAppended(std::size_t i);
    void rebuildIndexFrom(std::size_t firstPoint);
    void scanPoints(std::size_t first, std::size_t last, Extremes &acc) const;
    static void mergeNode(const Node &n, Extremes &acc);
    static Node makeNode(const Extremes &e, const Moments &m);
    void scanMoments(std::size_t first, std::size_t last, Moments &acc) const;

    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::size_t m_size = 0;
    // m_levels[0] holds one node per leaf block; each further level one node per
    // FanOut nodes of the level below; the top level has a single node.
    std::vector<std::vector<Node>> m_levels;
};

} // namespace qvt
