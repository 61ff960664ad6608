#pragma once

#include "AlarmEvaluator.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace qvt {

// Why a mail goes out.
enum class MailReason { Raised, Reminder, Escalation, Cleared, Acknowledged };

// One mail the schedule wants sent: what it tells and to whom.
struct MailJob
{
    MailReason reason = MailReason::Raised;
    AlarmTransition transition; // the change it tells; for reminders, the raise
    QStringList to;
    int reminder = 0;           // Reminder: 1, 2, ...
    qint64 unacknowledgedMs = 0; // Reminder, Escalation: since the raise
};

// When the mails of an alarm go out: at the raise, again every `repeat`
// while unacknowledged (raised, or cleared but waiting for someone to see
// it), once to the second list after `escalate-after` and from then on with
// every reminder; a short mail at the clear and at the acknowledgement.
// Times are the caller's monotonic milliseconds, so tests need not wait.
class MailSchedule
{
public:
    explicit MailSchedule(MailNotice settings);

    // awaitsAcknowledgement: for a clear, whether the alarm stays listed
    // until someone acknowledges it (then the reminders go on).
    std::vector<MailJob> transition(const AlarmTransition &t, bool awaitsAcknowledgement, qint64 monoMs);
    std::vector<MailJob> tick(qint64 monoMs);

    bool pending(const QString &rule) const { return m_open.count(rule) > 0; }

private:
    struct Open
    {
        AlarmTransition raise;
        qint64 since = 0;       // the first raise of this unacknowledged stretch
        qint64 lastMail = 0;    // to the first list
        qint64 raisedAt = 0;    // the latest raise
        int reminders = 0;
        bool escalated = false;
    };
    QStringList recipients(const Open *o) const;

    MailNotice m_settings;
    std::map<QString, Open> m_open;
};

// What the message says beside the transition.
struct MailFacts
{
    quint16 serial = 0;        // 0: not read yet
    QString dataFolder;
    QString host;
    QString quantityKey;       // rules: dew_point_c; empty for system alarms
    QString quantityPolish, quantityEnglish, unit;
    int decimals = -1;         // as the page shows the quantity; -1: six significant digits
    bool active = true;        // reminders: the condition still holds
};

// The facts of a rule or system alarm as the rule set names them.
MailFacts mailFacts(const AlarmRuleSet &rules, const QString &rule);

QString alarmMailSubject(const MailJob &job, const MailFacts &facts, MailLanguage language);
QString alarmMailBody(const MailJob &job, const MailFacts &facts, MailLanguage language);

// The whole RFC 5322 message, CRLF line ends: Date, Message-ID, From, To,
// an RFC 2047 Subject, a UTF-8 quoted-printable body.
QByteArray alarmMailMessage(const MailNotice &settings, const MailJob &job, const MailFacts &facts, const QDateTime &date,
                            const QString &messageId);

// Pieces, for the message above and its tests.
QByteArray rfc5322Date(const QDateTime &time);
QByteArray encodedHeader(const QByteArray &name, const QString &value);
QByteArray quotedPrintable(const QByteArray &utf8);

} // namespace qvt
