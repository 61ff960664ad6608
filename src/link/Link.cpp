#include "Link.h"

namespace qvt {

Link::Link(QObject *parent) : QObject(parent), m_context(std::make_unique<LinkContext>())
{
    m_thread.setObjectName(QStringLiteral("link"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

Link::~Link()
{
    // Objects living on the link thread (the measurement loop) are deleted by
    // their owners before this; the port closes with the context.
    runAndWait([](LinkContext &ctx) { ctx.port.close(); });
    m_thread.quit();
    m_thread.wait();
}

void Link::post(Job job)
{
    LinkContext *ctx = m_context.get();
    QMetaObject::invokeMethod(m_worker, [ctx, job = std::move(job)] { job(*ctx); },
                              Qt::QueuedConnection);
}

void Link::runAndWait(Job job)
{
    LinkContext *ctx = m_context.get();
    if (QThread::currentThread() == &m_thread) {
        job(*ctx);
        return;
    }
    QMetaObject::invokeMethod(m_worker, [ctx, &job] { job(*ctx); },
                              Qt::BlockingQueuedConnection);
}

} // namespace qvt
