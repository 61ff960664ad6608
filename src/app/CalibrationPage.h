#pragma once

#include "CalibrationRun.h"
#include "HumidityMonitor.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qvt {

class Session;

// The calibration page: the run's header, the instruments under test and the
// planned points; taking a point at stability (waiting, soak countdown,
// averaging window, taken early); the taken points with the readings the
// operator types; the run file, the PDF report and the CSV of the points.
// Fed from the session: readings with their stability verdict, the identity,
// version and settings of the reference, the session's data folder.
class CalibrationPage : public QWidget
{
    Q_OBJECT
public:
    CalibrationPage(Session &session, const QLocale &locale, QWidget *parent = nullptr);

    QString tabCaption() const;

    // Tests set the monotonic clock (seconds); by default an elapsed timer.
    void setClock(std::function<double()> clock) { m_clock = std::move(clock); }
    const std::optional<calibration::Run> &run() const { return m_run; }
    const QString &runPath() const { return m_runPath; }
    // Reopens a saved run read-only: a closed record, its report can be made
    // again; nothing is added to it (continue it as a new run instead).
    // Errors go to the standard error box; false then.
    bool openRun(const QString &path);
    bool locked() const { return m_locked; }
    // The lab profile in use: kept in the user's configuration
    // (lab-profile.json), copied into every run started.
    const calibration::LabProfile &labProfile() const { return m_profile; }
    // Keeps it; false (and the error box) when it cannot be written.
    bool setLabProfile(const calibration::LabProfile &profile);
    static QString labProfilePath();
    // The PDF and CSV beside the run file; their paths, empty on failure.
    QStringList makeReport();

public slots:
    void StartRunClick();
    void StartPointClick();
    void TakeNowClick();
    void CancelPointClick();
    void EndRunClick();
    void ContinueRunClick();
    void LabProfileClick();
    void OpenRunClick();
    void ReportClick();
    void addReading(const qvt::HumidityReading &reading);

protected:
    // A translator installed or removed: the state line again in its language.
    void changeEvent(QEvent *event) override;

private:
    void build();
    void showState();
    void pointTaken();
    void addTakenRow(int index);
    void fillTakenRow(int index);
    void readingEdited(int row, int column);
    void addInstrumentRow(const calibration::InstrumentUnderTest &item);
    void startRun(calibration::Run run);
    void windowInterrupted();
    void showProfile();
    bool save();
    void setRunControls();
    calibration::Run runFromForm() const;

    Session &m_session;
    QLocale m_locale;
    QElapsedTimer m_elapsed;
    std::function<double()> m_clock;
    QString m_identity;

    std::optional<calibration::Run> m_run;
    QString m_runPath;
    calibration::PointTaker m_taker;
    int m_pointIndex = -1; // the planned point being taken
    qint64 m_lastTraceMs = 0;
    bool m_filling = false;
    bool m_locked = false; // a reopened run: read-only
    calibration::LabProfile m_profile;
    QString m_profileProblem; // why the kept profile could not be read
    QString m_note; // the last report's files
    HumidityReading m_latest;

    QLineEdit *m_customer = nullptr;
    QLineEdit *m_operator = nullptr;
    QLineEdit *m_certificate = nullptr;
    QDateEdit *m_due = nullptr;
    QLineEdit *m_referenceU = nullptr;
    QLineEdit *m_ambientU = nullptr;
    QLineEdit *m_soak = nullptr;
    QLineEdit *m_averaging = nullptr;
    QLineEdit *m_certificateNumber = nullptr;
    QLineEdit *m_environment = nullptr;
    QComboBox *m_chamber = nullptr;
    QPushButton *m_labProfile = nullptr;
    QTableWidget *m_instruments = nullptr;
    QTableWidget *m_plan = nullptr;
    QTableWidget *m_taken = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_startRun = nullptr;
    QPushButton *m_endRun = nullptr;
    QPushButton *m_continueRun = nullptr;
    QPushButton *m_startPoint = nullptr;
    QPushButton *m_takeNow = nullptr;
    QPushButton *m_cancelPoint = nullptr;
    QPushButton *m_openRun = nullptr;
    QPushButton *m_report = nullptr;
    QPushButton *m_addInstrument = nullptr;
    QPushButton *m_removeInstrument = nullptr;
    QPushButton *m_addPoint = nullptr;
    QPushButton *m_removePoint = nullptr;
};

} // namespace qvt
