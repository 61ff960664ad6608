#include "MeasureLoop.h"

#include "Channel.h"
#include "DayNumber.h"
#include "MeasurementLog.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <iterator>

namespace qvt {

MeasureLoop::MeasureLoop(QLocale locale, std::shared_ptr<LogFileLayer> files)
    : m_locale(std::move(locale)),
      m_files(std::move(files)),
      m_wallMs([] { return QDateTime::currentMSecsSinceEpoch(); }),
      m_monotonicMs([] {
          // The clock the link's poll deadlines run on.
          return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count());
      })
{
    qRegisterMetaType<qvt::ReadingPtr>();
    qRegisterMetaType<qvt::LogStatus>();
}

MeasureLoop::~MeasureLoop() = default;

void MeasureLoop::attach(Channel &channel, const QString &logPath)
{
    attach(channel, std::make_shared<MeasurementLog>(logPath, m_files));
}

void MeasureLoop::attach(Channel &channel, std::shared_ptr<MeasurementLog> log)
{
    m_lastCycleMono.reset();
    m_channel = &channel;
    m_log = std::move(log);
    m_tellNext = true;
}

void MeasureLoop::setCompanion(std::shared_ptr<ReadingSink> companion, const QString &path)
{
    m_companion = std::move(companion);
    m_companionPath = path;
}

void MeasureLoop::addSink(std::shared_ptr<ReadingSink> sink)
{
    if (sink)
        m_sinks.push_back(std::move(sink));
}

void MeasureLoop::removeSink(const std::shared_ptr<ReadingSink> &sink)
{
    std::erase(m_sinks, sink);
}

std::vector<ReadingPtr> MeasureLoop::takeHeldReplies(int before)
{
    std::lock_guard lock(m_heldMutex);
    const auto end = std::find_if(m_held.begin(), m_held.end(),
                                  [before](const ReadingPtr &r) { return r->sampleCount >= before; });
    std::vector<ReadingPtr> taken(std::make_move_iterator(m_held.begin()), std::make_move_iterator(end));
    m_held.erase(m_held.begin(), end);
    return taken;
}

void MeasureLoop::writeLine(MeasurementLog &log, const QByteArray &line)
{
    const LogStatus status = log.append(line);
    if (!status.ok() || m_logFailing)
        emit logState(status.cause, log.path(), int(status.kept));
    // A line that went in like the one before it has nothing to tell.
    const bool tell = !status.ok() || m_logFailing || status.remade || status.dropped > 0;
    m_logFailing = !status.ok();
    if (tell)
        emit logStatus(status, log.path());
}

void MeasureLoop::requestSave(SaveJob job)
{
    m_saveRequest = std::move(job);
}

void MeasureLoop::clearSaveRequest()
{
    m_saveRequest.reset();
}

void MeasureLoop::setClocks(Clock wallMs, Clock monotonicMs)
{
    if (wallMs)
        m_wallMs = std::move(wallMs);
    if (monotonicMs)
        m_monotonicMs = std::move(monotonicMs);
    m_lastClocks.reset();
}

// Deadlines run on the monotonic clock, so a step never moves a poll; only
// the readings' time stamps jump, and that is told once per step. Read where
// a reply is stamped, so the step falls between the two readings it parts.
qint64 MeasureLoop::checkClock(qint64 *monotonic)
{
    const qint64 wall = m_wallMs();
    const qint64 mono = m_monotonicMs();
    *monotonic = mono;
    if (m_lastClocks) {
        const qint64 step = (wall - m_lastClocks->first) - (mono - m_lastClocks->second);
        if (step > ClockStepLimitMs || step < -ClockStepLimitMs) {
            m_stepSinceReply += step;
            emit clockStepped(step, QDateTime::fromMSecsSinceEpoch(wall));
        }
    }
    m_lastClocks = {wall, mono};
    return wall;
}

PollOutcome MeasureLoop::cycle()
{
    Channel &ch = *m_channel;
    // A reading is timed by its request, the poll's own second: a reply read
    // late (the program frozen while it was on its way) must not carry the
    // time it was read at.
    qint64 mono = 0;
    const qint64 wall = checkClock(&mono);
    if (m_lastCycleMono) {
        const qint64 late = mono - *m_lastCycleMono - PollPeriodMs;
        if (late > StallLimitMs)
            emit stalled(late, QDateTime::fromMSecsSinceEpoch(wall));
    }
    m_lastCycleMono = mono;
    ch.setFrame(Frame::Telemetry);
    const bool sent = ch.SendCommand();
    if (sent)
        ch.pause(Pause::Telemetry, MinReplyBytes); // the rest of the pause is kept by the next send
    bool whole = sent && ch.PortRead() && ch.BytesRead >= std::uint32_t(MinReplyBytes);
    if (whole) {
        const qint64 inFlight = m_monotonicMs() - mono;
        if (inFlight > StallLimitMs) {
            emit stalled(inFlight, QDateTime::fromMSecsSinceEpoch(wall + inFlight));
            m_lastCycleMono = mono + inFlight; // told: the next cycle's wait counts from here
        }
        if (inFlight > PollPeriodMs) {
            // Later than its poll's period: it belongs to no second of the log.
            whole = false;
            emit lateReply(inFlight);
        }
    }
    if (!sent)
        m_lastCycleMono.reset(); // the cadence ends; its next start is no stall
    if (!whole) {
        ch.RxBuffer.fill(0);
        m_tellNext = true;
        emit noReply(!sent);
    } else {
        ++m_sampleCount;
        // The one place a reply becomes a reading: every consumer shares it.
        auto made = std::make_shared<Reading>();
        Reading &r = *made;
        r.sampleCount = m_sampleCount;
        r.telemetry = decodeTelemetry(ch.RxBuffer.data());
        r.texts = displayTexts(r.telemetry, m_locale);
        r.time = QDateTime::fromMSecsSinceEpoch(wall);
        r.monotonicMs = mono;
        r.plausible = plausibleTelemetry(r.telemetry);
        r.clockStepMs = std::exchange(m_stepSinceReply, 0);
        r.x = dayNumber(r.time);
        r.values = chartValues(r.telemetry);
        r.serial = m_serial;
        computeQuantities(r, m_pressure ? m_pressure->current() : PressureInUse::Value{});
        const ReadingPtr reading = std::move(made);
        if (m_log) {
            const QByteArray line = logLine(m_sampleCount, r.time.time(), r.telemetry, r.texts, m_locale);
            // One hand-over per reading for both logs.
            auto write = [this, log = m_log, line, companion = m_companion, reading] {
                writeLine(*log, line);
                if (companion)
                    companion->take(reading);
            };
            if (!m_fileJobs) {
                write();
            } else if (!m_fileJobs(std::move(write))) {
                emit linesRefused(m_log->path(), 1);
                if (m_companion)
                    emit linesRefused(m_companionPath, 1);
            }
        }
        for (const std::shared_ptr<ReadingSink> &sink : m_sinks)
            sink->take(reading);
        // Told after the line is in the file: whoever hears of a reading
        // (the service manager's "ready") may rely on the log holding it.
        // Held when nobody needs it now: telling wakes the listeners' thread.
        const bool first = std::exchange(m_tellNext, false);
        bool tell = first || !r.plausible || !m_lastPlausible || !m_tellEvery || m_tellEvery();
        m_lastPlausible = r.plausible;
        if (!tell) {
            std::lock_guard lock(m_heldMutex);
            if (m_held.size() + 1 < HeldRepliesLimit)
                m_held.push_back(reading);
            else
                tell = true;
        }
        if (tell)
            emit replied(reading);
        ch.RxBuffer.fill(0);
    }
    if (m_saveRequest) {
        SaveJob job = std::move(*m_saveRequest);
        m_saveRequest.reset();
        job(ch);
    }
    if (!sent)
        return PollOutcome::PortGone;
    return whole ? PollOutcome::Replied : PollOutcome::NoReply;
}

} // namespace qvt
