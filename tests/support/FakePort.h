#pragma once

// An in-memory peer for exchange tests: records every write, answers from a
// script keyed by the frame it received, and lets tests queue bytes directly.

#include "PortIo.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <functional>

namespace qvt::test {

class FakePort : public PortIo
{
public:
    QList<QByteArray> writes;             // every frame written, in order
    QByteArray queued;                    // bytes waiting to be read
    std::function<QByteArray(const QByteArray &)> answer; // reply to a frame
    int failWrites = 0;                   // the next n writes fail
    qsizetype discarded = 0;              // bytes dropped by discardInput
    bool open = true;

    bool writeAndDrain(const char *data, int count, int) override
    {
        if (!open)
            return false;
        if (failWrites > 0) {
            --failWrites;
            return false;
        }
        const QByteArray frame(data, count);
        writes.append(frame);
        if (answer)
            queued += answer(frame);
        return true;
    }
    int readQueued(char *dest, int maxCount) override
    {
        const int n = int(std::min<qsizetype>(maxCount, queued.size()));
        std::copy_n(queued.constData(), n, dest);
        queued.remove(0, n);
        return n;
    }
    void discardInput() override
    {
        discarded += queued.size();
        queued.clear();
    }
    bool isOpen() const override { return open; }
    QString name() const override { return QStringLiteral("fake"); }
};

} // namespace qvt::test
