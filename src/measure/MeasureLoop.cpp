#include "MeasureLoop.h"

#include "Channel.h"
#include "DayNumber.h"
#include "MeasurementLog.h"

#include <QDateTime>
#include <QTimer>

namespace qvt {

MeasureLoop::MeasureLoop(QLocale locale) : m_locale(std::move(locale))
{
    qRegisterMetaType<qvt::CycleResult>();
    qRegisterMetaType<qvt::LogStatus>();
}

MeasureLoop::~MeasureLoop() = default;

void MeasureLoop::attach(Channel &channel, const QString &logPath)
{
    m_channel = &channel;
    m_log = std::make_unique<MeasurementLog>(logPath);
}

void MeasureLoop::start(Channel &channel, const QString &logPath)
{
    attach(channel, logPath);
    m_measuring = true;
    scheduleNext();
}

void MeasureLoop::stop()
{
    m_measuring = false;
}

void MeasureLoop::requestSave(SaveJob job)
{
    m_saveRequest = std::move(job);
}

void MeasureLoop::clearSaveRequest()
{
    m_saveRequest.reset();
}

void MeasureLoop::scheduleNext()
{
    // Queued rather than run at once, so jobs already waiting on the link
    // thread get their turn between cycles.
    QTimer::singleShot(0, this, [this] {
        if (!m_measuring)
            return;
        cycle();
        QTimer::singleShot(Pause::Telemetry, this, [this] { scheduleNext(); });
    });
}

void MeasureLoop::cycle()
{
    Channel &ch = *m_channel;
    ch.setFrame(Frame::Telemetry);
    const bool sent = ch.SendCommand();
    if (sent)
        ch.pause(Pause::Telemetry);
    if (!sent || !ch.PortRead()) {
        ch.RxBuffer.fill(0);
        emit noReply(!sent);
    } else {
        ++m_sampleCount;
        CycleResult r;
        r.sampleCount = m_sampleCount;
        r.telemetry = decodeTelemetry(ch.RxBuffer.data());
        r.texts = displayTexts(r.telemetry, m_locale);
        const QByteArray line = logLine(m_sampleCount, QTime::currentTime(), r.telemetry, r.texts,
                                        m_locale);
        r.x = dayNumber(QDateTime::currentDateTime());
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
}

} // namespace qvt
