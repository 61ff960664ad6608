#include "Link.h"

#include <QDateTime>
#include <QTimer>
#include <chrono>
#include <deque>
#include <mutex>

namespace qvt {

using std::chrono::milliseconds;
using TimePoint = LinkClock::TimePoint;

namespace {

// The real clocks, waking the link thread with a timer of its own.
class SystemClock : public LinkClock
{
public:
    explicit SystemClock(QObject *timerParent) : m_timer(timerParent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_wake)
                m_wake();
        });
    }
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    qint64 wallMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    void wakeAt(TimePoint deadline, std::function<void()> wake) override
    {
        m_wake = std::move(wake);
        // Rounded up: a wake-up a little early would only find the poll not yet due.
        const auto wait = std::chrono::ceil<milliseconds>(deadline - now());
        m_timer.start(int(std::max<qint64>(wait.count(), 0)));
    }
    void cancelWake() override { m_timer.stop(); }

private:
    QTimer m_timer;
    std::function<void()> m_wake;
};

} // namespace

// Runs on the link thread. Jobs come in from any thread through the locked
// queue; the cadence state is touched on the link thread only.
class LinkWorker : public QObject
{
public:
    LinkWorker(LinkContext *ctx, LinkClock *clock) : m_ctx(ctx), m_system(this), m_clock(clock ? clock : &m_system) {}

    void enqueue(Link::Job job, int durationMs)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({std::move(job), durationMs});
        }
        QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
    }

    void startCadence(Link::Poll poll, int periodMs)
    {
        m_poll = std::move(poll);
        m_period = milliseconds(periodMs);
        const qint64 wall = m_clock->wallMs();
        m_next = m_clock->now() + milliseconds(periodMs - wall % periodMs);
        m_shortestPoll = m_period;
        m_justPolled = false;
        run();
    }

    void setClock(LinkClock *clock)
    {
        m_clock->cancelWake();
        m_clock = clock ? clock : &m_system;
    }

    void stopCadence()
    {
        m_poll = nullptr;
        m_clock->cancelWake();
        run(); // jobs held back for the poll may go now
    }

private:
    struct Pending
    {
        Link::Job job;
        int durationMs = 0;
    };

    // A stretch of sub-millisecond timer slack and decoding must not make a
    // job that ends just at the deadline push the poll.
    static constexpr milliseconds Margin{2};
    // How far the poll may be moved per cycle to stay on the wall clock's
    // second when that clock is slewed or set: well inside the poll's 20 ms.
    static constexpr qint64 MaxStepMs = 5;

    void run()
    {
        if (m_running)
            return; // a job that spins an event loop must not start another
        m_running = true;
        for (;;) {
            const TimePoint now = m_clock->now();
            if (m_poll && now >= m_next) {
                Link::Poll poll = m_poll;
                const PollOutcome outcome = poll(*m_ctx);
                noteHeld();
                m_shortestPoll = std::min(m_shortestPoll,
                    std::chrono::duration_cast<milliseconds>(m_clock->now() - now));
                advance();
                m_justPolled = true;
                if (outcome == PollOutcome::PortGone)
                    m_poll = nullptr;
                continue;
            }
            Pending next;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty())
                    break;
                if (m_poll && !fits(m_queue.front().durationMs, now))
                    break;
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_justPolled = false;
            next.job(*m_ctx);
            noteHeld();
        }
        if (m_poll)
            m_clock->wakeAt(m_next, [this] { run(); });
        m_running = false;
    }

    // An exchange may end before its pause does (its whole reply is in);
    // the line stays its own until then: a job's send waits for it, so its
    // duration counts from there.
    void noteHeld()
    {
        const auto left = m_ctx->channel.heldUntil - std::chrono::steady_clock::now();
        m_held = left > std::chrono::steady_clock::duration::zero()
            ? m_clock->now() + std::chrono::ceil<milliseconds>(left)
            : TimePoint{};
    }

    bool fits(int durationMs, TimePoint now) const
    {
        now = std::max(now, m_held);
        if (now + milliseconds(durationMs) + Margin <= m_next)
            return true;
        // A job longer than any gap between polls would wait for ever: it
        // goes straight after a poll, the best chance it will get.
        return m_justPolled && milliseconds(durationMs) + Margin > m_period - m_shortestPoll;
    }

    void advance()
    {
        const TimePoint now = m_clock->now();
        m_next += m_period;
        while (m_next <= now) // a poll that overran (a failing send): keep the phase
            m_next += m_period;
        // Keep the poll on the wall clock's whole second.
        const qint64 period = m_period.count();
        const qint64 wallAtNext = m_clock->wallMs()
            + std::chrono::duration_cast<milliseconds>(m_next - now).count();
        qint64 phase = wallAtNext % period;
        if (phase > period / 2)
            phase -= period;
        const qint64 step = std::clamp(phase, -MaxStepMs, MaxStepMs);
        if (m_next - milliseconds(step) > now)
            m_next -= milliseconds(step);
    }

    LinkContext *m_ctx;
    std::mutex m_mutex;
    std::deque<Pending> m_queue;
    SystemClock m_system;
    LinkClock *m_clock;
    Link::Poll m_poll;
    milliseconds m_period{1000};
    milliseconds m_shortestPoll{1000};
    TimePoint m_next{};
    TimePoint m_held{}; // the line belongs to the last exchange's pause until then
    bool m_justPolled = false;
    bool m_running = false;
};

Link::Link(QObject *parent) : Link(nullptr, parent) {}

Link::Link(LinkClock *clock, QObject *parent) : QObject(parent), m_context(std::make_unique<LinkContext>())
{
    m_thread.setObjectName(QStringLiteral("link"));
    m_worker = new LinkWorker(m_context.get(), clock);
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

Link::~Link()
{
    // Objects living on the link thread (the measurement loop) are deleted by
    // their owners before this; the port closes with the context.
    LinkWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stopCadence(); }, Qt::BlockingQueuedConnection);
    runAndWait([](LinkContext &ctx) { ctx.port.close(); });
    m_thread.quit();
    m_thread.wait();
}

void Link::post(Job job, int durationMs)
{
    m_worker->enqueue(std::move(job), durationMs);
}

void Link::runAndWait(Job job)
{
    LinkContext *ctx = m_context.get();
    if (QThread::currentThread() == &m_thread) {
        job(*ctx);
        return;
    }
    QMetaObject::invokeMethod(m_worker, [ctx, &job] { job(*ctx); }, Qt::BlockingQueuedConnection);
}

void Link::startCadence(Poll poll, int periodMs)
{
    LinkWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, poll = std::move(poll), periodMs]() mutable {
        worker->startCadence(std::move(poll), periodMs);
    }, Qt::QueuedConnection);
}

void Link::setClock(LinkClock *clock)
{
    LinkWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, clock] { worker->setClock(clock); }, Qt::BlockingQueuedConnection);
}

void Link::stopCadence()
{
    LinkWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->stopCadence(); }, Qt::QueuedConnection);
}

} // namespace qvt
