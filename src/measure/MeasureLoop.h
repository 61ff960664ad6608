#pragma once

#include "LineLog.h"
#include "Telemetry.h"

#include <QLocale>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace qvt {

class Channel;
class MeasurementLog;

// The measurement cycle. Lives on the link thread and runs there: one
// telemetry exchange, the displays' texts, the log line, the chart points,
// then a pending settings save, then the closing pause. Other exchanges run in
// the closing pause, never inside a cycle.
class MeasureLoop : public QObject
{
    Q_OBJECT
public:
    // Called on the link thread with the channel when a save is due.
    using SaveJob = std::function<void(Channel &)>;

    explicit MeasureLoop(QLocale locale = QLocale::system());
    ~MeasureLoop() override;

    // Link thread only.
    void start(Channel &channel, const QString &logPath);
    // Binds the channel and the log without starting the cycles (tests drive cycle()).
    void attach(Channel &channel, const QString &logPath);
    void stop();
    // The last request wins: several presses before the cycle sees it make one frame.
    void requestSave(SaveJob job);
    void clearSaveRequest();
    bool saveRequested() const { return m_saveRequest.has_value(); }
    int sampleCount() const { return m_sampleCount; }
    // The log, for the close prompt (link thread only); null before attach().
    MeasurementLog *log() const { return m_log.get(); }
    bool measuring() const { return m_measuring; }

    // One cycle without the closing pause (tests drive it directly).
    void cycle();

signals:
    void replied(const qvt::CycleResult &result);
    void noReply(bool portLost);
    // Empty error: the log takes lines again. pending: lines kept in memory.
    void logState(const QString &error, const QString &path, int pending);
    // After every log line: the fault, whether the file was made again, the
    // lines kept and dropped.
    void logStatus(const qvt::LogStatus &status, const QString &path);

private:
    void scheduleNext();

    QLocale m_locale;
    Channel *m_channel = nullptr;
    std::unique_ptr<MeasurementLog> m_log;
    std::optional<SaveJob> m_saveRequest;
    bool m_measuring = false;
    bool m_logFailing = false;
    int m_sampleCount = 0;
};

} // namespace qvt
