#pragma once

#include "AlarmEvaluator.h"
#include "InstrumentSettings.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDBusConnection;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace qvt {

class Session;
class AlarmWatch;
class AlarmRuleEditor;
class DesktopNotice;

// The program's alarms in the window: the list with Acknowledge, the sound
// and its Silence, the rule file of the data folder (alarms.ini) and its
// editor, and the desktop notification when the window is not in front.
// The watch is made at Connect from the rule file as it is then.
class AlarmPage : public QWidget
{
    Q_OBJECT
public:
    AlarmPage(Session &session, const QLocale &locale, QWidget *parent = nullptr);
    ~AlarmPage() override;

    static constexpr int BeepEveryMs = 5000;
    static QString ruleFileName() { return QStringLiteral("alarms.ini"); }
    QString rulePath() const;

    // Connect: reads the rule file and watches the session with it. A file
    // that cannot be read is refused in a box that names its line; then no
    // rule runs, only the system alarms, and the page says so.
    void startWatch();
    AlarmWatch *watch() const { return m_watch.get(); }
    // Another data folder: its rule file is read at the next Connect.
    void folderChanged();
    bool rulesRefused() const { return m_refused; }

    std::vector<AlarmState> listed() const;
    int unacknowledgedCount() const;
    // The worst alarm in one line, and how many more: empty when none is listed.
    QString bannerText() const;
    bool worstIsAlarm() const;
    QString tabCaption() const;
    bool soundOn() const { return m_soundOn; }

    // who: the operating-system user.
    bool acknowledge(const QString &rule, const QString &comment);
    // The notices once, marked as a test; command: the one to try (the editor's).
    void testNotices(const std::optional<CommandNotice> &command);
    static QString operatingSystemUser();
    static QString fileLineText(const QString &error);

    QTableWidget *list = nullptr;
    QLabel *rulesStatus = nullptr;
    QPushButton *acknowledgeButton = nullptr;
    QPushButton *silenceButton = nullptr;
    QPushButton *editButton = nullptr;
    QPointer<AlarmRuleEditor> editor; // open while the operator edits

    // The instrument's settings block when it has been read (to offer its alarms as rules).
    std::function<std::optional<InstrumentSettings>()> instrumentSettings;
    // The comment of an acknowledgement; empty optional: the operator gave up. Tests replace it.
    std::function<std::optional<QString>(const QStringList &rules)> askComment;
    // Whether the window is in front (no desktop notice then). Tests replace it.
    std::function<bool()> windowInFront;
    // The bus of the desktop notices; tests give a private one before the first notice.
    void setNoticeBus(const QDBusConnection &bus);

public slots:
    void AcknowledgeClick();
    void SilenceClick();
    void EditRulesClick();

signals:
    void alarmsChanged();
    // The desktop notice's outcome (also in events.csv).
    void desktopNoticeFinished(bool sent, const QString &details);

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyTexts();
    void wireDesktop();
    void refresh();
    void transition(const AlarmTransition &t);
    void notifyDesktop(const AlarmTransition &t);
    void updateSound();
    void showRulesState();
    QString valueText(const QString &rule, const std::optional<double> &value) const;
    QString levelText(AlarmLevel level) const;

    Session &m_session;
    QLocale m_locale;
    std::unique_ptr<AlarmWatch> m_watch;
    std::unique_ptr<DesktopNotice> m_desktop;
    QTimer *m_beep = nullptr;
    bool m_soundOn = false;
    bool m_silenced = false;
    bool m_refused = false;
    bool m_rulesRead = false;    // a Connect has read the file
    bool m_savedSince = false;   // the editor saved after that
    bool m_noticeFailedTold = false;
    int m_ruleCount = 0;
    bool m_fileMissing = false;
    QString m_refusal;
};

} // namespace qvt
