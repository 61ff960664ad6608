#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qvt {

// A worker that hands batches to the window keeps at most a few of them on
// their way, so a slow window holds the reading back instead of filling memory.
// Shared by the worker and the owning thread.
template <int MaxInFlight>
struct BatchFlow
{
    std::atomic_bool cancelled{false};
    std::mutex mutex;
    std::condition_variable taken;
    int inFlight = 0;

    void cancel()
    {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        taken.notify_all();
    }
    void batchTaken()
    {
        {
            std::lock_guard lock(mutex);
            --inFlight;
        }
        taken.notify_all();
    }
    // Worker: false once cancelled.
    bool waitForRoom()
    {
        std::unique_lock lock(mutex);
        taken.wait(lock, [this] { return cancelled || inFlight < MaxInFlight; });
        if (cancelled)
            return false;
        ++inFlight;
        return true;
    }
};

} // namespace qvt
