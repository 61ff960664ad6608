#pragma once

#include "AlarmEvaluator.h"
#include "AlarmMail.h"
#include "MailSender.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <mutex>

namespace qvt {

class Session;

// The program's alarms on a running session: feeds the evaluator with each
// reading and the session's states, writes every transition to the record
// (alarm-raised, alarm-acknowledged, alarm-cleared), runs the command
// notice and hands the mail notice's mails to its sender. Lives on the session's thread; widget-free, so headless runs it too.
class AlarmWatch : public QObject
{
    Q_OBJECT
public:
    AlarmWatch(Session &session, AlarmRuleSet rules, QObject *parent = nullptr);
    ~AlarmWatch() override;

    AlarmEvaluator &evaluator() { return m_evaluator; }
    // Who is the operating-system user of the window; the web names its own.
    bool acknowledge(const QString &rule, const QString &who, const QString &comment);

    // The notices once, with a transition marked as a test (alarm-test);
    // command: the one to try, which may not be saved yet.
    void testNotices(const std::optional<CommandNotice> &command);

    static qint64 monotonicMs();

signals:
    void changed(const qvt::AlarmTransition &transition);

private:
    void transition(const AlarmTransition &t);
    void runCommand(const CommandNotice &c, const AlarmTransition &t, int attempt);
    void checkDisk();
    void mail(const std::vector<MailJob> &jobs);
    void recordMailResults();

    Session &m_session;
    AlarmEvaluator m_evaluator;
    QTimer m_tick;
    int m_ticks = 0;
    bool m_diskLow = false;
    std::unique_ptr<MailSchedule> m_mailSchedule;
    std::unique_ptr<MailSender> m_mailSender;
    std::mutex m_mailMutex;
    std::vector<MailResult> m_mailResults; // from the sender's thread
};

} // namespace qvt
