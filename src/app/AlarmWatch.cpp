/*
 * Connects a session to the alarm evaluator. Readings, state changes and recorded events from the
 * session go into the evaluator, and a one-second timer drives its timed checks, the mail schedule
 * and a free-space check once a minute. Each transition the evaluator reports comes back through
 * transition(), which records an event, starts the command notice as a child process and asks the
 * mail schedule for mails. The mail sender reports results from its own thread; they are queued
 * under a mutex and recorded on this object's thread. The destructor gives waiting mails and
 * running commands a bounded time to finish.
 */
#include "AlarmWatch.h"

#include "Session.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStorageInfo>
#include <QSysInfo>
#include <QUuid>
#include <chrono>

namespace qvt {

namespace {

// A failing command runs at most three times in all, 30 s apart. The "tried again in 30 s" text in
// runCommand must stay in step with NoticeRetryMs.
constexpr int NoticeAttempts = 3;
constexpr int NoticeRetryMs = 30'000;
// With the one-second tick, the disk is checked once a minute. The test is "== 1", so the first
// check comes on the very first tick.
constexpr int DiskCheckEveryTicks = 60;
// What a stop waits for mails still to go.
constexpr int MailGraceMs = 3000;

// The returned text goes into mail details and QVT_ALARM_STATE. The empty string only covers a
// value outside the three kinds.
const char *stateName(AlarmTransition::Kind k)
{
    switch (k) {
    case AlarmTransition::Raised: return "raised";
    case AlarmTransition::Acknowledged: return "acknowledged";
    case AlarmTransition::Cleared: return "cleared";
    }
    return "";
}

} // namespace

qint64 AlarmWatch::monotonicMs()
{
    // The clock the readings' monotonic times come from.
    return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

AlarmWatch::AlarmWatch(Session &session, AlarmRuleSet rules, QObject *parent)
    : QObject(parent), m_session(session), m_evaluator(std::move(rules))
{
    // Registering the type lets changed() carry an AlarmTransition across queued connections.
    qRegisterMetaType<qvt::AlarmTransition>();
    m_evaluator.onTransition = [this](const AlarmTransition &t) { transition(t); };
    connect(&session, &Session::reading, this, [this](const ReadingPtr &r) { m_evaluator.take(*r); });
    connect(&session, &Session::stateChanged, this, [this](SessionState s) {
        const QDateTime now = QDateTime::currentDateTime();
        // A lost port still counts as measuring, and only setPortLost tells the two states apart.
        // Lost turns both on; a return to Measuring clears only the port loss.
        m_evaluator.setMeasuring(s == SessionState::Measuring || s == SessionState::Lost, monotonicMs(), now);
        m_evaluator.setPortLost(s == SessionState::Lost, monotonicMs(), now);
    });
    connect(&session, &Session::eventRecorded, this, [this](const QDateTime &time, const QString &name, const QString &details) {
        // log-ok clears the danger only while the disk is not low. checkDisk holds the same flag,
        // and its low state must not be overruled.
        if (name == QLatin1String("log-lost") || name == QLatin1String("disk-full"))
            m_evaluator.setRecordInDanger(true, name + QStringLiteral(": ") + details, monotonicMs(), time);
        else if (name == QLatin1String("log-ok") && !m_diskLow)
            m_evaluator.setRecordInDanger(false, {}, monotonicMs(), time);
        else if (name == QLatin1String("clock-stepped"))
            m_evaluator.clockStepped(details, monotonicMs(), time);
    });
    // The schedule and the sender are created together, and only when the rules have a mail
    // section. mail() relies on this when it uses the sender unchecked.
    if (const auto &m = m_evaluator.rules().mail) {
        m_mailSchedule = std::make_unique<MailSchedule>(*m);
        // This callback runs on the sender's thread. It only appends under the mutex and queues
        // recordMailResults, so the session is touched on this object's thread.
        m_mailSender = std::make_unique<MailSender>(*m, [this](const MailResult &r) {
            {
                std::lock_guard lock(m_mailMutex);
                m_mailResults.push_back(r);
            }
            QMetaObject::invokeMethod(this, &AlarmWatch::recordMailResults, Qt::QueuedConnection);
        });
    }
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_evaluator.tick(monotonicMs(), QDateTime::currentDateTime());
        if (m_mailSchedule)
            mail(m_mailSchedule->tick(monotonicMs()));
        // The counter runs 1, 2, 3… so the disk is checked on ticks 1, 61, 121 and so on.
        if (++m_ticks % DiskCheckEveryTicks == 1)
            checkDisk();
    });
    m_tick.start();
}

AlarmWatch::~AlarmWatch()
{
    // Mails due go out within a few seconds; a dead server holds nobody longer.
    if (m_mailSender) {
        // stop waits up to 3 s and returns the mails it did not send. Results already queued but
        // not yet delivered by the event loop are recorded first by the direct call.
        const std::vector<OutgoingMail> left = m_mailSender->stop(MailGraceMs);
        recordMailResults();
        for (const OutgoingMail &m : left)
            m_session.recordEvent(Event::AlarmNoticeFailed,
                                  QStringLiteral("%1; mail to=%2: not sent, the program stopped").arg(m.details, m.to.join(u',')));
    }
    // A notice under way (the "cleared" of a stop) gets its time limit to
    // finish; it is not cut off because the program ends.
    for (QProcess *p : findChildren<QProcess *>()) {
        // Removing the connections to this object keeps the finished and error handlers from
        // recording events or scheduling retries during destruction.
        p->disconnect(this);
        // The wait is the saved command's time limit. With no saved command it is 0 ms, so a
        // still-running process is killed at once.
        if (!p->waitForFinished(m_evaluator.rules().command ? m_evaluator.rules().command->timeoutSeconds * 1000 : 0))
            p->kill();
        p->waitForFinished(1000);
    }
}

void AlarmWatch::checkDisk()
{
    const QStorageInfo disk(m_session.dataFolder());
    // An invalid volume skips the check and leaves m_diskLow as it was.
    if (!disk.isValid())
        return;
    const double freeMb = double(disk.bytesAvailable()) / (1024.0 * 1024.0);
    const bool low = freeMb < m_evaluator.rules().system.diskLowMegabytes;
    // Only a change between low and not low reaches the evaluator. For example, with a 500 MB
    // limit, 480 MB free sets it once, 470 MB later does nothing, and 520 MB clears it.
    if (low == m_diskLow)
        return;
    m_diskLow = low;
    m_evaluator.setRecordInDanger(low, QStringLiteral("%1 MB free on %2").arg(qint64(freeMb)).arg(disk.rootPath()), monotonicMs(),
                                  QDateTime::currentDateTime());
}

bool AlarmWatch::acknowledge(const QString &rule, const QString &who, const QString &comment)
{
    return m_evaluator.acknowledge(rule, who, comment, QDateTime::currentDateTime());
}

void AlarmWatch::transition(const AlarmTransition &t)
{
    // Any kind other than Raised or Acknowledged is recorded as alarm-cleared.
    const EventKind &kind = t.kind == AlarmTransition::Raised ? Event::AlarmRaised
                            : t.kind == AlarmTransition::Acknowledged ? Event::AlarmAcknowledged
                                                                      : Event::AlarmCleared;
    m_session.recordEvent(kind, alarmTransitionDetails(t));
    if (m_evaluator.rules().command)
        runCommand(*m_evaluator.rules().command, t, 1);
    if (m_mailSchedule) {
        // awaits is true when the listed state for this rule is still unacknowledged.
        bool awaits = false;
        for (const AlarmState &s : m_evaluator.listed())
            awaits = awaits || (s.rule == t.rule && !s.acknowledged);
        mail(m_mailSchedule->transition(t, awaits, monotonicMs()));
    }
    emit changed(t);
}

void AlarmWatch::testNotices(const std::optional<CommandNotice> &command)
{
    // The test transition is never given to the evaluator. test=true adds QVT_ALARM_TEST=1 to the
    // command's environment.
    AlarmTransition t;
    t.rule = QStringLiteral("test");
    t.level = AlarmLevel::Warning;
    t.time = QDateTime::currentDateTime();
    t.test = true;
    m_session.recordEvent(Event::AlarmTest, alarmTransitionDetails(t));
    if (command)
        runCommand(*command, t, 1);
    // The saved mail settings: the test mail goes to the first list.
    if (m_mailSchedule)
        mail({MailJob{MailReason::Raised, t, m_evaluator.rules().mail->to, 0, 0}});
    emit changed(t);
}

void AlarmWatch::mail(const std::vector<MailJob> &jobs)
{
    // Dereferenced unchecked: mail() is reached only when m_mailSchedule exists, and that implies
    // the mail settings do.
    const MailNotice &settings = *m_evaluator.rules().mail;
    // job is a copy, so the reminder branch can change its transition's value without touching the
    // caller's list.
    for (MailJob job : jobs) {
        MailFacts facts = mailFacts(m_evaluator.rules(), job.transition.rule);
        facts.serial = m_session.version().SerialNumber;
        facts.dataFolder = m_session.dataFolder();
        facts.host = QSysInfo::machineHostName();
        bool active = job.transition.kind == AlarmTransition::Raised;
        // If the rule is no longer listed, the transition's own kind stays in force.
        if (job.reason == MailReason::Reminder || job.reason == MailReason::Escalation) {
            // A reminder tells the alarm as it stands now.
            for (const AlarmState &s : m_evaluator.listed())
                if (s.rule == job.transition.rule) {
                    active = facts.active = s.active;
                    if (s.value)
                        job.transition.value = s.value;
                }
        }
        // The state reads "raised" whenever the alarm is active. A reminder for a still-active
        // alarm therefore says raised, even when the job's transition was an acknowledgement.
        QString details = QStringLiteral("rule=%1; state=%2").arg(job.transition.rule, QString::fromLatin1(active ? "raised" : stateName(job.transition.kind)));
        if (job.reason == MailReason::Reminder)
            details += QStringLiteral("; reminder %1").arg(job.reminder);
        else if (job.reason == MailReason::Escalation)
            details += QStringLiteral("; escalation");
        // The message id is a random UUID followed by '@' and the part of the from address after
        // its '@'.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'@' + settings.from.section(u'@', 1);
        OutgoingMail out{details, job.to, alarmMailMessage(settings, job, facts, QDateTime::currentDateTime(), id)};
        // A refused mail is recorded at once as failed and is not retried here.
        if (!m_mailSender->send(out))
            m_session.recordEvent(Event::AlarmNoticeFailed,
                                  QStringLiteral("%1; mail to=%2: not sent, too many mails wait for the server").arg(details, job.to.join(u',')));
    }
}

void AlarmWatch::recordMailResults()
{
    std::vector<MailResult> results;
    {
        std::lock_guard lock(m_mailMutex);
        // Swapping empties the shared vector under the lock. The events are then recorded without
        // holding the mutex while the sender keeps adding.
        results.swap(m_mailResults);
    }
    for (const MailResult &r : results) {
        if (r.ok)
            m_session.recordEvent(Event::AlarmNotice, QStringLiteral("%1; %2").arg(r.mail.details, r.what));
        else
            m_session.recordEvent(Event::AlarmNoticeFailed,
                                  QStringLiteral("%1; mail to=%2: %3%4")
                                      .arg(r.mail.details, r.mail.to.join(u','), r.what,
                                           r.willRetry ? QStringLiteral("; tried again in 30 s") : QString()));
    }
}

// Never through a shell: the facts go in the environment, not into a command line.
void AlarmWatch::runCommand(const CommandNotice &c, const AlarmTransition &t, int attempt)
{
    // The process is a child of this object, so the destructor can find it with findChildren.
    auto *p = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QVT_ALARM_RULE"), t.rule);
    env.insert(QStringLiteral("QVT_ALARM_STATE"), QString::fromLatin1(stateName(t.kind)));
    env.insert(QStringLiteral("QVT_ALARM_LEVEL"), levelName(t.level));
    // Six significant digits: 12.3456789 becomes "12.3457". With no value the variable is set
    // empty.
    env.insert(QStringLiteral("QVT_ALARM_VALUE"), t.value ? QString::number(*t.value, 'g', 6) : QString());
    env.insert(QStringLiteral("QVT_ALARM_LIMIT"), t.limit);
    env.insert(QStringLiteral("QVT_ALARM_TIME"), eventTimeText(t.time));
    env.insert(QStringLiteral("QVT_ALARM_WHO"), t.who);
    env.insert(QStringLiteral("QVT_ALARM_COMMENT"), t.comment);
    env.insert(QStringLiteral("QVT_SERIAL"), QString::number(m_session.version().SerialNumber));
    env.insert(QStringLiteral("QVT_DATA_DIR"), m_session.dataFolder());
    if (t.test)
        env.insert(QStringLiteral("QVT_ALARM_TEST"), QStringLiteral("1"));
    p->setProcessEnvironment(env);
    // Merged channels let readAll return stdout and stderr together. Only the first 500 bytes are
    // kept, with whitespace collapsed.
    p->setProcessChannelMode(QProcess::MergedChannels);
    // The limit timer is a child of the process and dies with it. On timeout it kills the process,
    // and finished then reports a crash exit.
    auto *limit = new QTimer(p);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, p, [p] { p->kill(); });
    QPointer<AlarmWatch> self(this);
    // c and t are captured by value, so later retries do not depend on the caller's objects.
    auto done = [self, p, c, t, attempt, limit](bool ok, const QString &what) {
        limit->stop();
        p->deleteLater();
        if (!self)
            return;
        const QString output = QString::fromLocal8Bit(p->readAll().left(500)).simplified();
        const QString details = QStringLiteral("rule=%1; state=%2; %3%4")
                                    .arg(t.rule, QString::fromLatin1(stateName(t.kind)), what,
                                         output.isEmpty() ? QString() : QStringLiteral("; output=") + output);
        if (ok) {
            self->m_session.recordEvent(Event::AlarmNotice, details);
            return;
        }
        self->m_session.recordEvent(Event::AlarmNoticeFailed,
                                    details + (attempt < NoticeAttempts ? QStringLiteral("; tried again in 30 s") : QString()));
        // Attempt 1 or 2 failing schedules the next one 30 s later. A failure of attempt 3 is
        // recorded without the retry note and ends there.
        if (attempt < NoticeAttempts)
            QTimer::singleShot(NoticeRetryMs, self, [self, c, t, attempt] {
                if (self)
                    self->runCommand(c, t, attempt + 1);
            });
    };
    connect(p, &QProcess::finished, this, [p, done](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            done(false, QStringLiteral("command %1 ended without an exit code (killed at its time limit?)").arg(p->program()));
        else
            done(code == 0, QStringLiteral("command %1 exit=%2").arg(p->program()).arg(code));
    });
    // Only FailedToStart is handled here. A killed or crashed process still ends through finished.
    connect(p, &QProcess::errorOccurred, this, [p, done](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            done(false, QStringLiteral("command %1 could not start: %2").arg(p->program(), p->errorString()));
    });
    // The limit is started before the process, so the start itself counts against timeoutSeconds.
    limit->start(c.timeoutSeconds * 1000);
    p->start(c.program, c.arguments);
}

} // namespace qvt
