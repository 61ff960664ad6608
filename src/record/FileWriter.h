#pragma once

#include <QSemaphore>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qvt {

// The thread the data files are written on, so a slow or stalled disk holds
// neither the link thread nor the window. Jobs run one at a time in the order
// posted. The queue is bounded: a job posted to a full queue is refused, not
// queued and not waited for; the poster counts it and tells the operator what
// it lost (nothing is dropped silently, and the poster is never blocked).
class FileWriter
{
public:
    using Job = std::function<void()>;

    // About six hours of readings with both logs behind a disk that takes nothing.
    static constexpr std::size_t DefaultCapacity = 6 * 3600;

    explicit FileWriter(std::size_t capacity = DefaultCapacity);
    // Runs every job still queued, then ends the thread.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // False when the queue is full: job was not taken.
    bool post(Job job);
    // Runs job after everything posted before it and waits for it; runs it
    // at once when called on the writer thread itself.
    void runAndWait(const Job &job);
    // Jobs waiting now.
    std::size_t queued() const;

private:
    void run();

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    // One count per job and one for the end: a hand-over costs one wake-up,
    // none while the writer is busy.
    // (Qt's waits on the futex at once; the standard one spins on
    // sched_yield first, several calls per hand-over.)
    QSemaphore m_ready;
    std::deque<Job> m_jobs;
    bool m_ending = false;
    std::thread m_thread;
};

} // namespace qvt
