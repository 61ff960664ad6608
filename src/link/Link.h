#pragma once

#include "Channel.h"
#include "LinkClock.h"
#include "PollOutcome.h"
#include "SerialPort.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>
#include <memory>

namespace qvt {

// What the link thread owns: the port and the channel. Only jobs running on
// the link thread touch it.
struct LinkContext
{
    SerialPort port;
    Channel channel{&port};
};

class LinkWorker;

// The link thread. Every exchange is a job posted here; jobs run one at a
// time in the order posted, so no two exchanges ever overlap. A long
// operation posts its next step only when a step is done, so the poll runs
// between steps, never inside one.
//
// While a cadence is set, the poll runs at absolute deadlines (start + k x
// period) and a job runs between two polls only when its stated duration
// ends before the next poll is due: a reading is never given up or delayed
// for another exchange.
class Link : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<void(LinkContext &)>;
    using Poll = std::function<PollOutcome(LinkContext &)>;

    explicit Link(QObject *parent = nullptr);
    // clock: the time to keep the cadence by, outliving the link (tests).
    explicit Link(LinkClock *clock, QObject *parent = nullptr);
    ~Link() override;

    // durationMs: how long the job may hold the port at most (line time of
    // its frames plus its pauses); 0 for jobs that do not touch the line.
    void post(Job job, int durationMs = 0);
    // Runs job on the link thread and waits for it (tests, shutdown).
    void runAndWait(Job job);

    // Starts polling every periodMs, the first poll on the next whole second
    // of the wall clock, so each line of the log falls in its own second.
    // The cadence ends with stopCadence() or a poll that finds the port gone.
    void startCadence(Poll poll, int periodMs = 1000);
    void stopCadence();
    // Tests: another clock to keep the cadence by (null: the real one), set
    // before a cadence starts; it must outlive the link.
    void setClock(LinkClock *clock);

    // Milliseconds a job of one exchange may take: the frame's line time,
    // the pause and a little for reading and decoding.
    static int exchangeMs(int frameBytes, int pauseMs) { return Channel::lineTimeMs(frameBytes) + pauseMs + 4; }

    QThread *linkThread() { return &m_thread; }

    // Calls f on receiver's thread (the window's), unless receiver is gone.
    template <class F>
    static void deliver(QObject *receiver, F &&f)
    {
        if (receiver) // gone (the window closed): nobody to tell
            QMetaObject::invokeMethod(receiver, std::forward<F>(f), Qt::QueuedConnection);
    }

private:
    QThread m_thread;
    LinkWorker *m_worker = nullptr; // lives on m_thread
    std::unique_ptr<LinkContext> m_context; // used on m_thread only
};

} // namespace qvt
