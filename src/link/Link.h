#pragma once

#include "Channel.h"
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

// The link thread. Every exchange is a job posted here; jobs run one at a
// time in the order posted, so no two exchanges ever overlap. A long
// operation posts its next step only when a step is done, so other jobs (the
// measurement cycle) run between steps, never inside one.
class Link : public QObject
{
    Q_OBJECT
public:
    using Job = std::function<void(LinkContext &)>;

    explicit Link(QObject *parent = nullptr);
    ~Link() override;

    void post(Job job);
    // Runs job on the link thread and waits for it (tests, shutdown).
    void runAndWait(Job job);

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
    QObject *m_worker = nullptr; // lives on m_thread
    std::unique_ptr<LinkContext> m_context; // used on m_thread only
};

} // namespace qvt
