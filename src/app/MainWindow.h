#pragma once

#include "InstrumentSettings.h"
#include "LogFileLayer.h"
#include "MqttOptions.h"
#include "Reading.h"
#include "Telemetry.h"
#include "ui_MainWindow.h"

#include <QDateTime>
#include <QDialog>
#include <QListWidget>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace qvt {

class Session;
class SessionPublisher;
class WebPage;
class ChartFileLoader;
class HistoryLoader;
class HumidityPage;
class CalibrationPage;
class AlarmPage;
class StabilityBadge;
class LoggerRecordsView;
struct DeviceVersion;
struct LoggerRecord;
struct SearchProblem;
enum class ConnectFailure;
enum class DumpEnd;
enum class SessionState;

struct StartOptions
{
    StartOptions(QStringList devices = {}) : ports(std::move(devices)) {}
    QStringList ports; // --port, in order; empty: the system's serial ports
    QString dataDir;   // --data-dir, or the desktop start's folder; empty: the current folder
    bool csv = true;   // the dated companion log
    bool csvSpreadsheet = false; // ... in the locale's spreadsheet dialect
    bool csvDialectGiven = false; // --csv-dialect given: it wins over the window's setting
    MqttOptions mqtt;  // publishing, when enabled
    std::shared_ptr<WebPage> web; // --http: the page in a browser, configured; null or off: none
    bool takeOverLock = false; // --take-over-lock
    // Tests: the files of jrt1.txt and jrt1.csv, made to fail; null: the system's.
    std::shared_ptr<LogFileLayer> files;
};

// The folder a start from the desktop menu measures into: the one last chosen
// in the window, by default QVT10 in the user's documents (made when missing).
QString desktopDataFolder();
// The instrument's operating time as the operator reads it ("1 d 17 h 20 min"):
// its counters are half-days, hours within the half-day and seconds within the hour.
QString operatingTimeText(quint16 halfDays, quint16 hours, quint16 seconds);

// Remembers the folder chosen in the window for the next desktop start.
void rememberDataFolder(const QString &folder);

// The program's one window: a view of the session. It shows what the
// session reports and forwards the operator's presses; it runs no exchange
// and no connect or recovery flow of its own.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(const StartOptions &options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow ui;
    QPushButton *stopDumpButton = nullptr; // beside the logger download's bar
    QLabel *dumpStatus = nullptr;          // under it: progress and outcome
    QPushButton *recordsButton = nullptr;  // the logger's records as a table
    LoggerRecordsView *recordsView = nullptr;
    HumidityPage *humidityPage = nullptr;  // the fifth page
    StabilityBadge *stabilityBadge = nullptr; // the verdict on the Hygrometer page
    QLabel *dataFolderLabel = nullptr;     // the status line's data folder
    QTimer *statusFade = nullptr;          // "port back at ..." gives way to the measuring text
    QPushButton *changeFolderButton = nullptr;
    QPushButton *disconnectButton = nullptr; // beside Connect: ends the run, the window stays
    QPushButton *eventsButton = nullptr;   // opens this run's events
    QDialog *eventsDialog = nullptr;
    QListWidget *eventsList = nullptr;     // newest first
    CalibrationPage *calibrationPage = nullptr; // the sixth page
    AlarmPage *alarmPage = nullptr;        // the seventh: the program's alarms
    QPushButton *alarmBanner = nullptr;    // over the pages while an alarm is listed; opens the alarm page
    static constexpr int AlarmBannerHeight = 28;

    Session &session() { return *m_session; }
    const InstrumentSettings &instrumentSettings() const { return m_settings; }
    bool isConnected() const;
    bool dumpRunning() const;
    // Replies counted so far, as the window has seen them.
    int measureLoopSampleCount() const { return m_lastSample; }
    // Replies of this run (since the last Connect), as the window has seen them.
    int runReadings() const { return m_runReadings; }
    // The chart file load behind Button1Click, without the dialog.
    void loadChartFile(const QString &path);
    // Days of this instrument's earlier readings the chart shows when
    // measuring starts (0 to 31), remembered between runs.
    static constexpr int MaxHistoryDays = 31;
    int historyDays() const;
    void setHistoryDays(int days);

public slots:
    void ComboBox1Change();
    void ComboBox10Change();
    void ConnectClick();
    void Button2Click();
    void ZapisUstawienClick();
    void Button3Click();
    void Button4Click();
    void Button1Click();
    void StopDumpClick();
    // Ends measuring as closing does (kept lines written, "stopped" recorded,
    // the folder let go); Connect then starts a new run.
    void DisconnectClick();
    void ChangeFolderClick();
    // Another folder without the dialog (the press behind ChangeFolderClick).
    bool changeDataFolder(const QString &folder);
    void ShowEventsClick();
    void ShowRecordsClick();
    // Shows a dump file's records (the press behind ShowRecordsClick, without the dialog).
    bool showRecords(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;

signals:
    void searchFinished(bool found);
    void connectFinished(bool measuring);
    void settingsRead();
    void saveFinished(bool acknowledged);
    void recordShown();
    void dumpFinished(bool complete);
    void chartFileLoaded(int dataLines, const QString &error);
    void historyLoaded(int rows, const QString &problem);

private:
    void setInitialTexts();
    void wireHandlers();
    void wireSession();
    void addDumpControls();
    void addHumidity();
    void addRecordControls();
    void addDisconnect();
    void addAlarms();
    void showAlarms();
    bool confirmStopAtClose();
    void addUnits();
    void fitTexts();
    void setKeyboard();
    QWidget *firstInput(QWidget *page) const;
    void addEvent(const QDateTime &time, const QString &name, const QString &details);
    void showDataFolder();
    void searchDone(bool found, const QList<SearchProblem> &problems);
    void versionRead(bool replied, const DeviceVersion &v);
    void takeSettings(bool replied, const InstrumentSettings &s);
    void measuringStarted();
    void startHistory();
    void askHistoryDays();
    void connectFailed(qvt::ConnectFailure reason, const QString &message);
    void showCycle(const qvt::ReadingPtr &reading);
    void showPortLost(const QDateTime &lastReading);
    void showRecovered(const QString &device, const QDateTime &at);
    void showRecoveryRefused(const QString &device, quint16 expected, quint16 found);
    void showLogState(const QString &error, const QString &path, int pending);
    void showRecord(bool sent, bool answered, quint8 index, const LoggerRecord &record);
    void showDumpProgress(int done, int total, qint64 msLeft);
    void showDumpPaused(int record);
    void showSilence(bool silent);
    void dumpEnded(DumpEnd end, int written, int record, const QString &fileError);
    // Red tells of trouble; a text that says all is well is in green.
    enum class Tone { Trouble, Good };
    void showStatus(const QString &text, Tone tone = Tone::Trouble);   // Label9 on the Settings page, shown
    void showLiveStatus(const QString &text, Tone tone = Tone::Trouble); // the Hygrometer page's status line
    void setTone(QLabel *label, Tone tone);
    void setStale(bool stale, const QDateTime &lastReading = {});
    void updateButtons();
    QString dumpPath() const;

    StartOptions m_options;
    QLocale m_locale;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SessionPublisher> m_publisher;
    std::shared_ptr<WebPage> m_web;
    QString m_liveStatus;   // the status line's own text
    Tone m_liveTone = Tone::Trouble;
    QString m_brokerStatus; // the broker's state, after it
    bool m_publisherStopping = false;
    bool m_publisherStopped = false;
    std::unique_ptr<ChartFileLoader> m_chartLoader;
    std::unique_ptr<HistoryLoader> m_historyLoader;
    InstrumentSettings m_settings;
    bool m_settingsKnown = false; // a settings reply has filled m_settings
    bool m_logErrorShown = false;
    QString m_logCause;           // why the log last refused lines
    std::size_t m_droppedShown = 0;
    bool m_settingsButtonRead = false; // the pending read came from Button2
    bool m_settingsBusy = false;
    bool m_recordBusy = false;
    quint8 m_recordIndex = 0;
    int m_lastSample = 0;
    int m_runReadings = 0; // replies of the run under way (the counter goes on across runs)
    bool m_closeConfirmed = false; // the operator chose to stop the run and close
};

} // namespace qvt
