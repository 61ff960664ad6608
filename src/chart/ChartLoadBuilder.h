#pragma once

#include "SeriesStore.h"

#include <QPointF>
#include <QVector>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qvt {

// Builds a loaded file's two series on a thread of its own, so the window
// thread only queues each batch and, at the end, takes the finished stores in
// one move. Stores it no longer needs (the previous file's, an abandoned
// build's) are freed on that thread too: freeing millions of points is work
// the window should not wait for.
//
// Owned and called by the window thread; the stores being built belong to the
// worker until finish() hands them over.
class ChartLoadBuilder
{
public:
    struct Result
    {
        std::array<SeriesStore, 2> stores;
        double lo = 0; // the x span of every point built
        double hi = 0;
        bool any = false;
    };

    // Batches queued beyond the one being built before add() waits.
    static constexpr std::size_t MaxQueued = 2;

    ChartLoadBuilder() = default;
    ~ChartLoadBuilder();
    ChartLoadBuilder(const ChartLoadBuilder &) = delete;
    ChartLoadBuilder &operator=(const ChartLoadBuilder &) = delete;

    // Starts a new build; whatever the previous one held is dropped, and
    // `old` is freed off the calling thread.
    void begin(std::array<SeriesStore, 2> old);
    // Queues one batch. Points with an infinite or NaN coordinate are skipped.
    void add(QVector<QPointF> series1, QVector<QPointF> series2);
    // Waits until every queued batch is in and hands the stores over.
    Result finish();

    // Adds the finite points of src to store, widening [lo, hi] over them (any:
    // whether the span holds a point yet). The window's path outside a load uses it too.
    static void addFinite(SeriesStore &store, const QVector<QPointF> &src, double &lo, double &hi, bool &any);

private:
    struct Job
    {
        bool reset = false;
        std::array<SeriesStore, 2> doomed; // reset: freed by the worker
        QVector<QPointF> series1, series2;
    };
    static void build(Result &into, const QVector<QPointF> &series1, const QVector<QPointF> &series2);
    void run();
    bool ensureWorker();

    std::mutex m_mutex;
    std::condition_variable m_wake;  // jobs queued, or stop
    std::condition_variable m_idle;  // a job is done
    std::deque<Job> m_jobs;
    bool m_busy = false;  // the worker holds a job outside the lock
    bool m_stop = false;
    bool m_noThread = false; // no thread could be started: built in place
    Result m_building;     // the worker's while the queue is not dry
    std::thread m_worker;
};

} // namespace qvt
