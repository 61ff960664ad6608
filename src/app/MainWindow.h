#pragma once

#include "InstrumentSettings.h"
#include "Telemetry.h"
#include "ui_MainWindow.h"

#include <QLocale>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

namespace qvt {

class Link;
class MeasureLoop;
class ChartFileLoader;
class DumpFile;
struct LoggerRecord;

struct StartOptions
{
    QStringList ports; // --port, in order; empty: the system's serial ports
};

// The program's one window. Handlers keep the names of the controls they
// serve; every port exchange is posted to the link thread and its result
// comes back here, so the window never waits on the port.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindow(const StartOptions &options = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    Ui::MainWindow ui;

    const InstrumentSettings &instrumentSettings() const { return m_settings; }
    bool isConnected() const { return m_connected; }
    bool dumpRunning() const { return m_dumpIndex >= 0; }
    Link &link() { return *m_link; }
    // Replies counted so far, as the window has seen them.
    int measureLoopSampleCount() const { return m_lastSample; }
    // The chart file load behind Button1Click, without the dialog.
    void loadChartFile(const QString &path);

public slots:
    void ComboBox1Change();
    void ComboBox10Change();
    void ConnectClick();
    void Button2Click();
    void ZapisUstawienClick();
    void Button3Click();
    void Button4Click();
    void Button1Click();

signals:
    void searchFinished(bool found);
    void connectFinished(bool measuring);
    void settingsRead();
    void saveFinished(bool acknowledged);
    void recordShown();
    void dumpFinished(bool complete);
    void chartFileLoaded(int dataLines, const QString &error);

private:
    void setInitialTexts();
    void wireHandlers();
    void searchNext(int attempt);
    void searchFailed();
    void accepted(const QByteArray &reply);
    void versionRead(bool ok, quint32 version, quint32 revision, quint16 serial);
    // The settings exchange; then runs on the window thread with its result.
    void readSettings(std::function<void(bool replied, const InstrumentSettings &)> then);
    // Takes a settings reply into the record and the page; false when there was none.
    bool takeSettings(bool replied, const InstrumentSettings &s);
    void startMeasuring();
    void showCycle(const CycleResult &r);
    void showNoReply(bool portLost);
    void showLogState(const QString &error, const QString &path, int pending);
    void showStatus(const QString &text);   // Label9 on the Settings page, shown
    void showLiveStatus(const QString &text); // the Hygrometer page's status line
    void setInstrumentButtonsEnabled(bool enabled);
    void dumpStep();
    void dumpRecord(int index, bool sent, const LoggerRecord &record);
    void endDump(const QString &error);

    StartOptions m_options;
    QLocale m_locale;
    std::unique_ptr<Link> m_link;
    MeasureLoop *m_measure = nullptr; // lives on the link thread
    std::unique_ptr<ChartFileLoader> m_chartLoader;
    std::unique_ptr<DumpFile> m_dumpFile;
    InstrumentSettings m_settings;
    QStringList m_searchOrder;
    bool m_connected = false;
    bool m_portLost = false;
    bool m_logErrorShown = false;
    int m_dumpIndex = -1;
    int m_lastSample = 0;
};

} // namespace qvt
