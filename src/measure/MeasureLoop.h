#pragma once

#include "LineLog.h"
#include "PollOutcome.h"
#include "Reading.h"
#include "Telemetry.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace qvt {

class Channel;
class MeasurementLog;

// The measurement cycle. Lives on the link thread and runs there, once per
// poll of the link's cadence: one telemetry exchange, the displays' texts, the
// log line, the chart points, then a pending settings save. Other exchanges
// run between cycles, never inside one.
class MeasureLoop : public QObject
{
    Q_OBJECT
public:
    // Called on the link thread with the channel when a save is due.
    using SaveJob = std::function<void(Channel &)>;
    // Milliseconds: the wall clock since the epoch, and a monotonic clock.
    using Clock = std::function<qint64()>;
    // The wall clock's advance between two cycles may differ from the
    // monotonic clock's by this much before it counts as a step (slewing,
    // scheduling and the cadence's own pull stay far below it).
    static constexpr qint64 ClockStepLimitMs = 2000;

    explicit MeasureLoop(QLocale locale = QLocale::system(),
                         std::shared_ptr<LogFileLayer> files = systemLogFiles());
    ~MeasureLoop() override;

    // Link thread only. Binds the channel and the log; the count of replies
    // goes on from where it was, so a recovered port continues the log.
    void attach(Channel &channel, const QString &logPath);
    // The same with a log its owner keeps too (to flush or save it at the end).
    void attach(Channel &channel, std::shared_ptr<MeasurementLog> log);
    // Hands each log line to the thread that writes the files, so a slow disk
    // never holds the cycle. post returns false when it cannot take the line
    // (its queue is full): the line is lost and linesRefused says so. Without
    // it the cycle writes the line itself. Set before the first cycle.
    using FileJobs = std::function<bool(std::function<void()>)>;
    void setFileThread(FileJobs post) { m_fileJobs = std::move(post); }
    // Link thread only. The companion log (jrt1.csv): a sink that takes each
    // reading on the file thread, right after its log line, in the same job
    // (one hand-over per reading for both logs); path names its file for
    // linesRefused. Null ends it.
    void setCompanion(std::shared_ptr<ReadingSink> companion, const QString &path);
    // Link thread only. Sinks that take each reading on the link thread after
    // it went to the files (the broker, ...); each keeps its own queue.
    void addSink(std::shared_ptr<ReadingSink> sink);
    void removeSink(const std::shared_ptr<ReadingSink> &sink);
    // Where each reading finds the pressure its quantities are computed at.
    // Any thread; set before the first cycle.
    void setPressure(std::shared_ptr<PressureInUse> pressure) { m_pressure = std::move(pressure); }
    // Link thread only: the serial number the readings carry from now on.
    void setSerial(quint16 serial) { m_serial = serial; }

    // Whether each reply is told at once (replied()). When it says no, a
    // reply that changes nothing for its listeners is held, and told with
    // the next one that is: the first after attach, after a missed poll,
    // an implausible one and the one after it, or the one that fills the
    // hold. The predicate runs on the link thread. Without one every reply
    // is told.
    using Predicate = std::function<bool()>;
    void setTellEveryReply(Predicate tell) { m_tellEvery = std::move(tell); }
    static constexpr std::size_t HeldRepliesLimit = 60;
    // Any thread: the held replies older than the one counted before, oldest first.
    std::vector<ReadingPtr> takeHeldReplies(int before = std::numeric_limits<int>::max());
    // The last request wins: several presses before the cycle sees it make one frame.
    void requestSave(SaveJob job);
    void clearSaveRequest();
    bool saveRequested() const { return m_saveRequest.has_value(); }
    int sampleCount() const { return m_sampleCount; }
    // The log, for the close prompt (link thread only); null before attach().
    MeasurementLog *log() const { return m_log.get(); }

    // The cadence's period, and how late a cycle may come before the program
    // counts as frozen (a VM paused, a swap stall, SIGSTOP).
    static constexpr qint64 PollPeriodMs = 1000;
    static constexpr qint64 StallLimitMs = 5000;

    // Telemetry replies shorter than this are taken as no reply: their
    // missing fields would be logged as zeros.
    static constexpr int MinReplyBytes = 32;

    // Tests give their own clocks (an empty one keeps the system's).
    void setClocks(Clock wallMs, Clock monotonicMs);

    // One cycle: PortGone when the request could not be sent.
    PollOutcome cycle();

signals:
    void replied(const qvt::ReadingPtr &reading);
    void noReply(bool portLost);
    // The wall clock moved by stepMs more than the monotonic clock since the
    // cycle before (negative: set back); at is the wall clock's time now.
    void clockStepped(qint64 stepMs, const QDateTime &at);
    // Empty error: the log takes lines again. pending: lines kept in memory.
    void logState(const QString &error, const QString &path, int pending);
    // After a log line with something to tell: a fault, the first line
    // written after one, a file made again, lines kept or dropped.
    void logStatus(const qvt::LogStatus &status, const QString &path);
    // The program was held: a cycle came ms late, or its reply was read ms
    // after its request; at is the wall clock's time when that was seen.
    void stalled(qint64 ms, const QDateTime &at);
    // A reply read ms after its request, later than the poll's period: dropped
    // (the cycle counts as unanswered), not logged under a wrong time.
    void lateReply(qint64 ms);
    // The file thread could take no more: count lines of path are lost.
    void linesRefused(const QString &path, int count);

private:
    qint64 checkClock(qint64 *monotonic); // the wall clock's time now
    void writeLine(MeasurementLog &log, const QByteArray &line); // on the file thread

    QLocale m_locale;
    std::shared_ptr<LogFileLayer> m_files;
    Clock m_wallMs;
    Clock m_monotonicMs;
    std::optional<std::pair<qint64, qint64>> m_lastClocks; // wall, monotonic at the last cycle
    std::optional<qint64> m_lastCycleMono; // when the last cycle of this cadence began
    qint64 m_stepSinceReply = 0;
    Channel *m_channel = nullptr;
    std::shared_ptr<MeasurementLog> m_log;
    FileJobs m_fileJobs;
    std::shared_ptr<ReadingSink> m_companion;
    QString m_companionPath;
    std::vector<std::shared_ptr<ReadingSink>> m_sinks;
    std::shared_ptr<PressureInUse> m_pressure;
    quint16 m_serial = 0;
    Predicate m_tellEvery;
    std::mutex m_heldMutex;
    std::vector<ReadingPtr> m_held;
    bool m_tellNext = true; // the first reply after attach or a missed poll
    bool m_lastPlausible = true;
    std::optional<SaveJob> m_saveRequest;
    bool m_logFailing = false; // on the file thread
    int m_sampleCount = 0;
};

} // namespace qvt
