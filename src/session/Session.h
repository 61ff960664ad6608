#pragma once

#include "Discovery.h"
#include "EventCatalogue.h"
#include "EventLog.h"
#include "HumidityMonitor.h"
#include "InstrumentSettings.h"
#include "LineLog.h"
#include "LoggerRecord.h"
#include "Reading.h"
#include "Telemetry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>

namespace qvt {

class Link;
class LinkClock;
class MeasureLoop;
class DumpFile;
class CompanionCsvFile;
class EventLog;
class FolderLock;
class FileWriter;
class MeasurementLog;

struct SessionOptions
{
    QStringList ports;            // devices to search, in order; empty: the system's ports
    QString dataDir;              // folder of the measurement log; empty: the current one
    QLocale locale = QLocale::system();
    int recoveryIntervalMs = 2000;  // between attempts to get a lost port back
    int searchAfterMs = 10000;      // then the other ports are searched for the same serial
    bool companionCsv = true;       // jrt1.csv beside jrt1.txt (--no-csv turns it off)
    // The wall clock that stamps readings, in ms since the epoch (tests
    // step it); empty: the system's. Poll deadlines never use it.
    std::function<qint64()> wallClockMs;
    bool csvSpreadsheet = false;    // jrt1.csv in the locale's spreadsheet dialect, not RFC 4180
    // The files of jrt1.txt and jrt1.csv; tests make them fail.
    std::shared_ptr<LogFileLayer> files = systemLogFiles();
    // Tests: the time the link keeps its cadence by, outliving the session.
    // The readings' clocks follow it too (wallClockMs still wins for the
    // wall). Null: the real clocks.
    LinkClock *linkClock = nullptr;
    // A lock naming another computer is taken over (--take-over-lock).
    bool takeOverLock = false;
};

// Lines a log could not take when measuring stopped, and where they went.
struct UnwrittenLines
{
    QString file;         // the log they belong to
    std::size_t count = 0;
    QString savedTo;      // the file beside it that holds them; empty: lost
    QString cause;        // why they are not in the log (and, when lost, not beside it)
};

enum class SessionState {
    NotConnected,
    Searching,
    Connecting, // version and settings
    Measuring,
    Lost,       // the port went away while measuring; trying to get it back
};

// A device the search tried and did not take, and why.
struct SearchProblem
{
    QString device;
    TryResult result = TryResult::NotOpened;
    QByteArray reply;   // Rejected: what came back
    OpenFailure openFailure; // NotOpened: why
};

// Why a connect stopped before measuring; the message says it to the operator.
enum class ConnectFailure {
    PortLost,     // the instrument answered the search, then the port went (the version could not be asked)
    FilesRefused, // the data folder would not take the logs (keep or create failed)
};

enum class DumpEnd {
    Complete,
    Stopped,   // the operator stopped it
    PortLost,
    Silent,    // several records in a row got no answer
    FileError, // the dump file could not be written
};

// The instrument session: the connect flow (search, identify, version,
// settings, log, measuring), the poll cadence, recovery of a lost port, the
// settings and logger exchanges. Free of widgets: the window and the headless
// mode are views of it. Lives on the thread that made it; every exchange runs
// as a job on the link thread.
class Session : public QObject
{
    Q_OBJECT
public:
    static constexpr int DumpRecords = 256;
    // Unanswered records in a row that end a dump.
    static constexpr int DumpSilenceLimit = 3;
    // Unanswered polls in a row after which the instrument is told silent.
    static constexpr int SilenceLimit = 3;

    explicit Session(SessionOptions options, QObject *parent = nullptr);
    ~Session() override;

    SessionState state() const { return m_state; }
    bool measuring() const { return m_state == SessionState::Measuring; }
    // Tests: the link's and the readings' clock, as SessionOptions::linkClock,
    // for a session made by someone else (the window). Before connecting.
    void setLinkClock(LinkClock *clock);
    // jrt1.csv in the spreadsheet dialect from the next connect on.
    void setCsvSpreadsheet(bool on) { m_options.csvSpreadsheet = on; }
    bool csvSpreadsheet() const { return m_options.csvSpreadsheet; }
    const InstrumentSettings &settings() const { return m_settings; }
    const DeviceVersion &version() const { return m_version; }
    const QString &device() const { return m_device; }
    const QString &logPath() const { return m_logPath; }
    const QDateTime &lastReadingTime() const { return m_lastReading; }
    int sampleCount() const { return m_sampleCount; }
    bool dumpRunning() const { return m_dump != nullptr; }
    bool dumpIsPaused() const;
    // SilenceLimit polls in a row went unanswered, and none since.
    bool silent() const { return m_silentPolls >= SilenceLimit; }
    Link &link() { return *m_link; }
    HumidityMonitor &humidity() { return m_humidity; }
    QString companionPath() const; // empty when there is no companion log
    // The folder of the logs, the dump and events.csv (absolute).
    QString dataFolder() const;
    // Another folder for the next connect; false while connected.
    bool setDataFolder(const QString &folder);

    // The measurement log's lines not yet in the file (the close prompt).
    // These wait for the link thread, briefly: call them when closing only.
    std::size_t unwrittenLogLines();
    // Rows of jrt1.csv not yet in the file.
    std::size_t unwrittenCsvRows() const;
    // Both logs try again.
    LogStatus retryLog();
    // The log's kept lines into absolutePath, the companion's kept rows into
    // the .csv beside it; failed: the first failure.
    LogStatus saveUnwrittenLog(const QString &absolutePath);
    // Gives up the kept lines of both logs (recorded as lost); returns how many.
    std::size_t discardUnwrittenLog();

    // One event of the run's record: what an operator would want to read
    // tomorrow. Its kind is an entry of the catalogue (Event::Connected, ...); the
    // views (the headless event lines, the window's list) get eventRecorded,
    // and events.csv in the data folder gets a row (with the instrument's
    // serial number once known). Events before this program holds the
    // folder wait in memory and go in first once it does; a program refused
    // the folder writes none there.
    void recordEvent(const EventKind &kind, const QString &details = {});
    // Another consumer of every reading (link thread; it must never block).
    void addReadingSink(std::shared_ptr<ReadingSink> sink);
    void removeReadingSink(std::shared_ptr<ReadingSink> sink);

public slots:
    void connectInstrument();
    void readSettings();
    // The record as edited; it goes out within the next measuring cycle.
    void saveSettings(const qvt::InstrumentSettings &edited);
    void readRecord(quint8 index);
    // False when no dump can start now (not measuring, or one is running).
    bool startDump(const QString &path);
    // Ends the dump after the record under way, or at once while it is paused.
    void stopDump();
    // Ends measuring, closes the port and lets the data folder go. Each log
    // tries once more to write what it kept; what still cannot go there is
    // saved beside it or, failing that, reported lost (events "log-saved-aside",
    // "log-lost"). Records "stopped" (details, then lines=N).
    QList<UnwrittenLines> stop(const QString &details = {});

signals:
    void stateChanged(qvt::SessionState state);
    void searchProgress(const QString &device);
    void searchFinished(bool found, const QList<qvt::SearchProblem> &problems);
    // The connect goes on at once: nothing waits for whoever shows the reply.
    void identified(const QByteArray &reply);
    void versionRead(bool replied, const qvt::DeviceVersion &version);
    void settingsRead(bool replied, const qvt::InstrumentSettings &settings);
    void connectFailed(qvt::ConnectFailure reason, const QString &message);
    // Another program measures into the data folder: nothing was started.
    void folderInUse(const QString &message);
    void measuringStarted(const QString &logPath);
    void reading(const qvt::ReadingPtr &reading);
    // After reading(), for the same reply: its humidity quantities and stability.
    void humidityReading(const qvt::HumidityReading &reading);
    // The companion log jrt1.csv: said when it fails and when it is whole again.
    void companionLogState(const QString &error, const QString &path, int pending);
    void noReply();
    // Told once SilenceLimit polls in a row went unanswered (silent), and
    // again at the first reply after that.
    void silenceChanged(bool silent);
    // The wall clock was set by stepMs (negative: back) between two polls;
    // at is the wall clock's time after the step. The readings before and
    // after it carry times that do not join (Reading::clockStepMs).
    void clockStepped(qint64 stepMs, const QDateTime &at);
    void logState(const QString &error, const QString &path, int pending);
    // After every log line: made again, lines kept and dropped.
    void logStatus(const qvt::LogStatus &status, const QString &path);
    void portLost(const QDateTime &lastReading);
    void recoveryAttempt(const QString &device);
    void recovered(const QString &device, const QDateTime &at);
    // The lost port came back with another instrument: measuring has ended.
    void recoveryRefused(const QString &device, quint16 expectedSerial, quint16 foundSerial);
    void saveFinished(bool acknowledged);
    // sent false: the port did not take the request. A record that got no
    // answer decodes as zeros.
    void recordRead(bool sent, bool answered, quint8 index, const qvt::LoggerRecord &record);
    void dumpProgress(int done, int total, qint64 msLeft);
    // The port went away during a dump: it waits, file open, at record; it
    // goes on from there into the same file when measuring is back.
    void dumpPaused(int record);
    void dumpResumed(int record);
    // record: the one being read when it ended; fileError for FileError.
    void dumpFinished(qvt::DumpEnd end, int written, int record, const QString &fileError);
    void eventRecorded(const QDateTime &time, const QString &name, const QString &details);

private:
    struct Dump;

    void useClock(LinkClock *clock); // the readings' clocks; m_measure's thread
    void setState(SessionState s);
    void searchNext(int attempt);
    void continueAfterIdentity();
    void onClockStepped(qint64 stepMs, const QDateTime &at);
    void endImplausibleRun();
    void pauseDump();
    void resumeDump();
    void fetchSettings(bool connecting);
    void startMeasuring();
    void startCadence();
    void failConnect(ConnectFailure reason, const QString &message);
    void onReply(const ReadingPtr &r);
    void handleReply(const ReadingPtr &r);
    // The replies the loop held back (nobody needed them at once), up to before.
    void takeHeldReplies(int before = std::numeric_limits<int>::max());
    // Someone needs each reading as it comes (link thread too).
    bool readingsWatched() const;
    void onNoReply(bool portLost);
    void enterLost();
    void recoveryRound();
    void recoveryNext(int candidate);
    void resume(const QString &device);
    void refuse(const QString &device, quint16 foundSerial);
    void dumpStep();
    void dumpRecord(int index, bool sent, bool answered, const LoggerRecord &record);
    void endDump(DumpEnd end, const QString &fileError);
    bool takeFolder(QString *message);
    void writeEvent(const RecordedEvent &e);
    void noteLogStatus(const LogStatus &st, const QString &path, LogFault *last, std::size_t *dropped);
    void onCsvStatus(const LogStatus &st, const QString &path);
    void noteRefused(const QString &path, int count);
    bool keep(const QString &path, const QByteArray &nothing, QString *error);
    QList<UnwrittenLines> saveCsvAside(const QDateTime &now);

    SessionOptions m_options;
    std::unique_ptr<Link> m_link;
    MeasureLoop *m_measure = nullptr; // lives on the link thread
    SessionState m_state = SessionState::NotConnected;
    QStringList m_searchOrder;
    QList<SearchProblem> m_problems;
    QString m_device;
    DeviceVersion m_version;
    InstrumentSettings m_settings;
    QString m_logPath;
    QDateTime m_lastReading;
    int m_sampleCount = 0;
    QElapsedTimer m_lostFor;
    QElapsedTimer m_roundStarted;
    QStringList m_candidates;
    QTimer m_recoveryTimer;
    std::unique_ptr<Dump> m_dump;
    HumidityMonitor m_humidity;
    // Both logs are written on m_writer only; these pointers are the
    // session's handles to them for the jobs it posts there.
    std::unique_ptr<FileWriter> m_writer;
    std::shared_ptr<MeasurementLog> m_log;
    std::shared_ptr<CompanionCsvFile> m_csv;
    std::atomic<bool> m_dumpRunning{false};
    int m_logRefused = 0; // lines the full writer queue could not take
    int m_csvRefused = 0;
    QString m_csvError;
    int m_silentPolls = 0;
    int m_implausibleRun = 0; // replies in a row that failed their cross-check
    QDateTime m_implausibleSince;
    QDateTime m_implausibleLast;
    QByteArray m_identity;
    bool m_serialKnown = false;
    bool m_runStopped = false; // stop() ran since the last connect
    bool m_settingsKnown = false;    // a whole settings block came in this run
    bool m_settingsFetching = false; // a settings read is on its way
    bool m_settingsMissed = false;   // the last read got no whole reply
    QElapsedTimer m_settingsTried;
    int m_lateReplies = 0;
    std::unique_ptr<FolderLock> m_lock;
    std::unique_ptr<EventLog> m_events;
    QList<RecordedEvent> m_early; // before the folder was ours
    bool m_eventsFailing = false;
    LogFault m_logFault = LogFault::None;
    LogFault m_csvFault = LogFault::None;
    std::size_t m_logDropped = 0;
    std::size_t m_csvDropped = 0;
};

} // namespace qvt

Q_DECLARE_METATYPE(qvt::SessionState)
Q_DECLARE_METATYPE(qvt::SearchProblem)
Q_DECLARE_METATYPE(qvt::DeviceVersion)
Q_DECLARE_METATYPE(qvt::InstrumentSettings)
Q_DECLARE_METATYPE(qvt::LoggerRecord)
Q_DECLARE_METATYPE(qvt::DumpEnd)
