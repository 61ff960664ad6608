#include "MeasureLoop.h"

#include "Channel.h"
#include "DayNumber.h"
#include "MeasurementLog.h"

#include <QDateTime>

namespace qvt {

MeasureLoop::MeasureLoop(QLocale locale, std::shared_ptr<LogFileLayer> files)
    : m_locale(std::move(locale)), m_files(std::move(files))
{
    qRegisterMetaType<qvt::CycleResult>();
    qRegisterMetaType<qvt::LogStatus>();
}

MeasureLoop::~MeasureLoop() = default;

void MeasureLoop::attach(Channel &channel, const QString &logPath)
{
    m_channel = &channel;
    m_log = std::make_unique<MeasurementLog>(logPath, m_files);
}

void MeasureLoop::requestSave(SaveJob job)
{
    m_saveRequest = std::move(job);
}

void MeasureLoop::clearSaveRequest()
{
    m_saveRequest.reset();
}

PollOutcome MeasureLoop::cycle()
{
    Channel &ch = *m_channel;
    ch.setFrame(Frame::Telemetry);
    const bool sent = ch.SendCommand();
    if (sent)
        ch.pause(Pause::Telemetry);
    const bool whole = sent && ch.PortRead() && ch.BytesRead >= std::uint32_t(MinReplyBytes);
    if (!whole) {
        ch.RxBuffer.fill(0);
        emit noReply(!sent);
    } else {
        ++m_sampleCount;
        CycleResult r;
        r.sampleCount = m_sampleCount;
        r.telemetry = decodeTelemetry(ch.RxBuffer.data());
        r.texts = displayTexts(r.telemetry, m_locale);
        r.time = QDateTime::currentDateTime();
        const QByteArray line = logLine(m_sampleCount, r.time.time(), r.telemetry, r.texts, m_locale);
        r.x = dayNumber(r.time);
        r.values = chartValues(r.telemetry);
        emit replied(r);
        if (m_log) {
            const LogStatus status = m_log->append(line);
            if (!status.ok() || m_logFailing)
                emit logState(status.cause, m_log->path(), int(status.kept));
            m_logFailing = !status.ok();
            emit logStatus(status, m_log->path());
        }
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
