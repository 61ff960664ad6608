/*
 * Runs jobs one at a time on a single worker thread, in queue order. Each queued job adds one
 * semaphore count, and the destructor adds one more for the end.
 */
#include "FileWriter.h"

#include <algorithm>
#include <future>
#include <memory>

namespace qvt {

// The capacity is at least 1. m_thread is the last member, so the mutex, queue and semaphore exist
// before run() starts.
FileWriter::FileWriter(std::size_t capacity) : m_capacity(std::max<std::size_t>(capacity, 1)), m_thread([this] { run(); })
{
}

FileWriter::~FileWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // From here post() refuses, and the extra count lets run() return once the queue is
        // drained.
        m_ending = true;
    }
    m_ready.release();
    m_thread.join();
}

bool FileWriter::post(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ending || m_jobs.size() >= m_capacity)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_ready.release();
    return true;
}

void FileWriter::runAndWait(const Job &job)
{
    // On the writer thread, queuing and then waiting would wait on itself forever, so the job runs
    // inline.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        job();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        // Past the bound on purpose: the caller waits, so nothing piles up.
        std::lock_guard lock(m_mutex);
        // Capturing job by reference holds because this call does not return until the job has
        // run.
        m_jobs.push_back([&job, done] {
            job();
            done->set_value();
        });
    }
    m_ready.release();
    finished.wait();
}

std::size_t FileWriter::queued() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

void FileWriter::run()
{
    for (;;) {
        m_ready.acquire();
        Job job;
        {
            std::lock_guard lock(m_mutex);
            // Every count is released after its job is pushed, so an empty queue at an acquire can
            // only mean the end count.
            if (m_jobs.empty())
                return; // the end's count: every job before it has run
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace qvt
