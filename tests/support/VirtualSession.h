#pragma once

// A session on virtual time: its link keeps the cadence by a hand-moved
// clock, its ports open in-process instruments (VirtualInstrument.h). The
// test lets time pass with run()/runUntil(); in between, everything the link
// handed to the session is taken, and the jobs that answer it are run, before
// the clock moves on. Only recovery's retry timer stays on the real clock:
// give it short intervals.

#include "Session.h"
#include "VirtualInstrument.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <functional>

namespace qvt::test {

class VirtualRig : public QObject
{
public:
    // Real milliseconds per step while the port is lost; give recovery
    // intervals of a few of these.
    static constexpr unsigned long LostStepRealMs = 5;
    // The wall clock starts a little past a whole second, as a real one would.
    static constexpr qint64 StartWallMs = 1'767'225'600'123; // 2026-01-01 00:00:00.123 UTC

    ManualClock clock{StartWallMs};
    VirtualDevices devices{&clock};

    std::shared_ptr<VirtualInstrument> plug(const QString &name, qvtsim::Options options = {})
    {
        auto device = std::make_shared<VirtualInstrument>(std::move(options));
        devices.plug(name, device);
        return device;
    }

    // o.linkClock is set here; the session must not outlive the rig.
    std::unique_ptr<Session> session(SessionOptions o)
    {
        o.linkClock = &clock;
        auto s = std::make_unique<Session>(std::move(o));
        attach(*s, false);
        return s;
    }

    // A session made elsewhere (the window's) onto the rig, before it connects.
    void attach(Session &s, bool setClock = true)
    {
        if (setClock)
            s.setLinkClock(&clock);
        s.link().runAndWait([this](LinkContext &ctx) { ctx.port.setDevices(devices.opener()); });
        s.installEventFilter(this);
    }

    // Virtual milliseconds since the rig was made.
    qint64 elapsed(Session &s)
    {
        qint64 ms = 0;
        s.link().runAndWait([&](LinkContext &) { ms = clock.elapsed(); });
        return ms;
    }

    // Until nothing more happens at this moment: the link has run what it
    // may run now, and the session has taken what came of it.
    void settle(Session &s)
    {
        for (int round = 0; round < 10000; ++round) {
            s.link().runAndWait([](LinkContext &) {});
            s.unwrittenLogLines(); // the file writer too has done what it was given
            m_calls = 0;
            QCoreApplication::sendPostedEvents(&s);
            if (m_calls == 0)
                break;
        }
        QCoreApplication::processEvents(); // timers (recovery), other receivers
    }

    void run(Session &s, qint64 ms, qint64 stepMs = 50)
    {
        runUntil(s, [] { return false; }, ms, stepMs);
    }

    // True once done() holds; false when maxMs of virtual time passed first.
    bool runUntil(Session &s, const std::function<bool()> &done, qint64 maxMs, qint64 stepMs = 50)
    {
        settle(s);
        for (qint64 t = 0; t < maxMs; t += stepMs) {
            if (done())
                return true;
            s.link().runAndWait([&](LinkContext &) { clock.advance(std::chrono::milliseconds(stepMs)); });
            // Recovery retries on the real clock: give its timer real time.
            if (s.state() == SessionState::Lost)
                QThread::msleep(LostStepRealMs);
            settle(s);
        }
        return done();
    }

    // Connects and runs until measuring has started.
    bool measure(Session &s, qint64 maxMs = 15000)
    {
        bool started = false;
        const auto c = QObject::connect(&s, &Session::measuringStarted, this, [&] { started = true; });
        s.connectInstrument();
        const bool ok = runUntil(s, [&] { return started; }, maxMs);
        QObject::disconnect(c);
        return ok;
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MetaCall)
            ++m_calls;
        return false;
    }

private:
    int m_calls = 0;
};

} // namespace qvt::test
