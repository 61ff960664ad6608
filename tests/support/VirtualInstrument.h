#pragma once

// The emulator's instrument inside the test's own process, on the link's
// hand-moved clock: sending takes the frame's line time, a pause takes its
// milliseconds and a reply arrives when its last byte would, all in virtual
// time, so a session runs minutes of polls, recoveries and dumps in moments.
// Devices plug in and out under names, as USB adapters do.

#include "Channel.h"
#include "Instrument.h"
#include "Link.h"
#include "ManualClock.h"
#include "SerialPort.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qvt::test {

struct VirtualFrame
{
    qint64 ms = 0; // on the clock's elapsed()
    QByteArray bytes;
};

class VirtualInstrument
{
public:
    explicit VirtualInstrument(qvtsim::Options options = {}) : m_options(std::move(options)), m_model(m_options) {}

    // A cable off at the instrument's end: requests are traced, none answered.
    void setMuted(bool muted)
    {
        std::lock_guard l(m_mutex);
        m_muted = muted;
    }
    void setSerial(int serial)
    {
        std::lock_guard l(m_mutex);
        m_model.setSerial(serial);
    }
    QList<VirtualFrame> trace() const
    {
        std::lock_guard l(m_mutex);
        return m_trace;
    }
    QList<QByteArray> frames() const
    {
        QList<QByteArray> f;
        for (const VirtualFrame &t : trace())
            f << t.bytes;
        return f;
    }
    bool traced(const QByteArray &frame) const { return frames().contains(frame); }
    // Ports that hold the instrument open now.
    int openCount() const
    {
        std::lock_guard l(m_mutex);
        return m_opens;
    }
    QByteArray record(int index) const
    {
        std::lock_guard l(m_mutex);
        const std::string r = m_model.record(index);
        return QByteArray(r.data(), qsizetype(r.size()));
    }
    // The line drops ms after the telemetry request number n has been sent:
    // inside that poll's pause, so a reply already in is kept and one still
    // on its way is lost, as when an adapter is pulled. Plug it in again to
    // bring it back.
    void dropAfterPoll(int n, int ms)
    {
        std::lock_guard l(m_mutex);
        m_dropPoll = n;
        m_dropMs = ms;
    }
    // The next count replies to frames of this letter ('v' version, 's'
    // settings, ...) come garbled: bytes of the right length, wrong content.
    void garbleNext(char letter, int count)
    {
        std::lock_guard l(m_mutex);
        m_garble[letter] = count;
    }
    long long lastStamp() const
    {
        std::lock_guard l(m_mutex);
        return m_model.lastStamp();
    }

private:
    friend class VirtualDevices;
    friend class VirtualPort;

    struct Reply
    {
        LinkClock::TimePoint at; // when its last byte has arrived
        QByteArray bytes;
    };

    // Link thread: the frame arrived whole at now; the replies it brings.
    std::deque<Reply> take(const QByteArray &frame, ManualClock &clock)
    {
        std::lock_guard l(m_mutex);
        m_trace.append({clock.elapsed(), frame});
        std::deque<Reply> out;
        const char letter = frame.size() > 2 ? frame[2] : '\0';
        if (letter == 't' && ++m_polls == m_dropPoll)
            m_dropAt = clock.now() + std::chrono::milliseconds(m_dropMs);
        if (m_muted || !m_options.answers(letter))
            return out;
        const auto answer = m_model.answer(frame.toStdString());
        if (!answer)
            return out;
        QByteArray reply(answer->data(), qsizetype(answer->size()));
        if (const auto g = m_garble.find(letter); g != m_garble.end() && g->second > 0) {
            --g->second;
            const std::string bytes = m_model.randomBytes(answer->size());
            reply = QByteArray(bytes.data(), qsizetype(bytes.size()));
        } else if (m_options.garbage && m_options.faulty(letter)) {
            const std::string g = m_model.randomBytes(answer->size());
            reply = QByteArray(g.data(), qsizetype(g.size()));
        }
        using std::chrono::milliseconds;
        LinkClock::TimePoint t = clock.now() + milliseconds(m_options.replyDelayMs(letter));
        const int split = m_options.splitMsFor(letter);
        if (split > 0) {
            const QByteArray first = reply.left(reply.size() / 2);
            t += milliseconds(Channel::lineTimeMs(int(first.size())));
            out.push_back({t, first});
            reply = reply.mid(first.size());
            t += milliseconds(split);
        }
        t += milliseconds(Channel::lineTimeMs(int(reply.size())));
        out.push_back({t, reply});
        return out;
    }

    // Plugged in now (as plug number plug, when given).
    bool plugged(LinkClock::TimePoint now, std::optional<int> plug = {})
    {
        std::lock_guard l(m_mutex);
        if (m_dropAt && now >= *m_dropAt)
            m_present = false;
        return m_present && (!plug || *plug == m_plugs);
    }

    mutable std::mutex m_mutex;
    qvtsim::Options m_options;
    qvtsim::Instrument m_model;
    QList<VirtualFrame> m_trace;
    bool m_muted = false;
    int m_opens = 0;
    int m_plugs = 0; // plugged in how many times: a port of an earlier plug is gone
    bool m_present = false;
    int m_polls = 0;
    int m_dropPoll = 0;
    int m_dropMs = 0;
    std::optional<LinkClock::TimePoint> m_dropAt;
    std::map<char, int> m_garble;
};

// One open of a device: the line to the instrument while it stays plugged in.
class VirtualPort : public PortIo
{
public:
    VirtualPort(std::shared_ptr<VirtualInstrument> device, ManualClock *clock, QString name)
        : m_device(std::move(device)), m_clock(clock), m_name(std::move(name))
    {
        std::lock_guard l(m_device->m_mutex);
        m_plug = m_device->m_plugs;
        ++m_device->m_opens;
    }
    ~VirtualPort() override
    {
        std::lock_guard l(m_device->m_mutex);
        --m_device->m_opens;
    }

    bool writeAndDrain(const char *data, int count, int) override
    {
        if (!isOpen())
            return false;
        m_clock->pass(std::chrono::milliseconds(Channel::lineTimeMs(count)));
        for (Reply &r : m_device->take(QByteArray(data, count), *m_clock))
            m_pending.push_back(std::move(r));
        return true;
    }
    int readQueued(char *dest, int maxCount) override
    {
        arrive();
        const int n = int(std::min<qsizetype>(maxCount, m_queued.size()));
        std::copy_n(m_queued.constData(), n, dest);
        m_queued.remove(0, n);
        return n;
    }
    // Takes in what arrives during the pause, up to a drop inside it.
    void gather(int ms) override
    {
        LinkClock::TimePoint until = m_clock->now() + std::chrono::milliseconds(ms);
        if (isOpen()) {
            {
                std::lock_guard l(m_device->m_mutex);
                if (m_device->m_dropAt)
                    until = std::min(until, *m_device->m_dropAt);
            }
            while (!m_pending.empty() && m_pending.front().at <= until) {
                m_queued += m_pending.front().bytes;
                m_pending.pop_front();
            }
        }
        m_clock->pass(std::chrono::milliseconds(ms));
    }
    void discardInput() override
    {
        arrive();
        m_queued.clear();
    }
    bool isOpen() const override
    {
        return m_device->plugged(m_clock->now(), m_plug);
    }
    QString name() const override { return m_name; }

private:
    using Reply = VirtualInstrument::Reply;

    // What has come by now; a line gone takes what was still on its way.
    void arrive()
    {
        if (!isOpen()) {
            m_pending.clear();
            return;
        }
        while (!m_pending.empty() && m_pending.front().at <= m_clock->now()) {
            m_queued += m_pending.front().bytes;
            m_pending.pop_front();
        }
    }

    std::shared_ptr<VirtualInstrument> m_device;
    ManualClock *m_clock;
    QString m_name;
    int m_plug = 0;
    std::deque<Reply> m_pending;
    QByteArray m_queued;
};

// The devices a link may open, by name; open exclusively, as the real port is.
class VirtualDevices
{
public:
    explicit VirtualDevices(ManualClock *clock) : m_clock(clock) {}

    void plug(const QString &name, std::shared_ptr<VirtualInstrument> device)
    {
        {
            std::lock_guard l(device->m_mutex);
            device->m_present = true;
            device->m_dropAt.reset();
            device->m_dropPoll = 0;
            ++device->m_plugs;
        }
        std::lock_guard l(m_mutex);
        m_devices[name] = std::move(device);
    }
    // Pulled out: a port that holds it is gone, replies on their way are lost.
    void unplug(const QString &name)
    {
        std::shared_ptr<VirtualInstrument> device;
        {
            std::lock_guard l(m_mutex);
            device = m_devices.take(name);
        }
        if (device) {
            std::lock_guard l(device->m_mutex);
            device->m_present = false;
        }
    }

    // For SerialPort::setDevices, on the link thread.
    SerialPort::Devices opener()
    {
        return [this](const QString &name, OpenFailure *failure) -> std::unique_ptr<PortIo> {
            std::shared_ptr<VirtualInstrument> device;
            {
                std::lock_guard l(m_mutex);
                device = m_devices.value(name);
            }
            if (!device || !device->plugged(m_clock->now())) {
                failure->kind = OpenError::NotFound;
                return nullptr;
            }
            if (device->openCount() > 0) {
                failure->kind = OpenError::Busy;
                return nullptr;
            }
            return std::make_unique<VirtualPort>(device, m_clock, name);
        };
    }

private:
    std::mutex m_mutex;
    ManualClock *m_clock;
    QMap<QString, std::shared_ptr<VirtualInstrument>> m_devices;
};

} // namespace qvt::test
