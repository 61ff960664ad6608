#include "ChartLoadBuilder.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

namespace qvt {

ChartLoadBuilder::~ChartLoadBuilder()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

bool ChartLoadBuilder::ensureWorker()
{
    if (m_worker.joinable())
        return true;
    if (m_noThread)
        return false;
    try {
        m_worker = std::thread(&ChartLoadBuilder::run, this);
    } catch (const std::system_error &) {
        m_noThread = true;
        return false;
    }
    return true;
}

void ChartLoadBuilder::begin(std::array<SeriesStore, 2> old)
{
    if (!ensureWorker()) {
        m_building = Result();
        return; // old goes here, on this thread
    }
    Job job;
    job.reset = true;
    job.doomed = std::move(old);
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void ChartLoadBuilder::add(QVector<QPointF> series1, QVector<QPointF> series2)
{
    if (series1.isEmpty() && series2.isEmpty())
        return;
    if (!ensureWorker()) {
        build(m_building, series1, series2);
        return;
    }
    Job job;
    job.series1 = std::move(series1);
    job.series2 = std::move(series2);
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
    // Held back here, the loader waits on the window in turn: the build never
    // falls more than a few batches behind the reading, so finish() waits for
    // those few only. This wait is one batch's building at most.
    m_idle.wait(lock, [this] { return m_jobs.size() <= MaxQueued; });
}

ChartLoadBuilder::Result ChartLoadBuilder::finish()
{
    Result out;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    out = std::move(m_building);
    // A moved-from store keeps its counts: start afresh.
    m_building = Result();
    return out;
}

void ChartLoadBuilder::addFinite(SeriesStore &store, const QVector<QPointF> &src, double &lo, double &hi,
                                  bool &any)
{
    if (src.isEmpty())
        return;
    // Kept from batch to batch: a fresh buffer of this size is fresh pages
    // from the system each time.
    thread_local std::vector<SeriesStore::Point> batch;
    batch.clear();
    batch.reserve(std::size_t(src.size()));
    for (const QPointF &p : src) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            continue;
        batch.push_back({p.x(), p.y()});
        lo = any ? std::min(lo, p.x()) : p.x();
        hi = any ? std::max(hi, p.x()) : p.x();
        any = true;
    }
    store.addMany(batch.data(), batch.size());
    if (batch.capacity() > (std::size_t(1) << 20)) // not a load's batch: let it go
        batch = {};
}

void ChartLoadBuilder::build(Result &into, const QVector<QPointF> &series1, const QVector<QPointF> &series2)
{
    addFinite(into.stores[0], series1, into.lo, into.hi, into.any);
    addFinite(into.stores[1], series2, into.lo, into.hi, into.any);
}

void ChartLoadBuilder::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        if (job.reset) {
            // The abandoned build goes with the old stores, outside the lock.
            Result abandoned = std::move(m_building);
            m_building = Result();
            lock.unlock();
            abandoned = Result();
            job.doomed = {};
        } else {
            lock.unlock();
            build(m_building, job.series1, job.series2);
        }
        job = Job();
        lock.lock();
        m_busy = false;
        if (m_jobs.size() <= MaxQueued)
            m_idle.notify_all();
    }
}

} // namespace qvt
