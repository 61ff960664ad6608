#pragma once

#include "AlarmRules.h"
#include "Reading.h"

#include <QDateTime>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace qvt {

// A change of an alarm's state, as the record and the notices tell it.
struct AlarmTransition
{
    enum Kind { Raised, Acknowledged, Cleared };
    Kind kind = Raised;
    QString rule;       // the rule's id, or "system:no-reply" and the like
    AlarmLevel level = AlarmLevel::Warning;
    std::optional<double> value; // the quantity's value at the change (rules)
    QString limit;      // "> 23.0", "outside 40 .. 60", "60 s without a reply"
    QString who;        // acknowledgement: the operating-system or web user
    QString comment;
    QDateTime time;
    bool test = false;  // the operator's test of the notices, no alarm
};

// An alarm's state as the lists show it.
struct AlarmState
{
    QString rule;
    AlarmLevel level = AlarmLevel::Warning;
    bool active = false;       // the condition holds (raised, not cleared)
    bool acknowledged = false;
    QDateTime raisedAt;
    std::optional<double> value;
    QString limit;
};

// The program's alarms, widget-free: rules on the quantities of each
// reading, system alarms fed by the session's states, raised after their
// delay, cleared past their deadband, acknowledged by someone. Times are
// the monotonic clock's milliseconds, so a clock step never fires a delay.
// Implausible readings, and readings without the rule's quantity, neither
// raise nor clear anything. One thread (the caller's).
class AlarmEvaluator
{
public:
    explicit AlarmEvaluator(AlarmRuleSet rules = {});

    // Every change of state, at once.
    std::function<void(const AlarmTransition &)> onTransition;

    void take(const Reading &r);

    // The session's state for the system alarms; wall stamps the events.
    void setMeasuring(bool measuring, qint64 monoMs, const QDateTime &wall);
    void setPortLost(bool lost, qint64 monoMs, const QDateTime &wall);
    void setBrokerReachable(bool reachable, qint64 monoMs, const QDateTime &wall);
    // The record in danger (a log lost lines, the disk full or low): raised at
    // once; cleared with false. details says which.
    void setRecordInDanger(bool danger, const QString &details, qint64 monoMs, const QDateTime &wall);
    // A clock step: a warning that clears at once and stays listed until acknowledged.
    void clockStepped(const QString &details, qint64 monoMs, const QDateTime &wall);
    // The delays of the system alarms; call every second or so.
    void tick(qint64 monoMs, const QDateTime &wall);

    // False when the rule has nothing to acknowledge.
    bool acknowledge(const QString &rule, const QString &who, const QString &comment, const QDateTime &wall);

    // Raised, or cleared but waiting for an acknowledgement; the worst first.
    std::vector<AlarmState> listed() const;
    const AlarmRuleSet &rules() const { return m_set; }

private:
    struct Slot
    {
        QString id;
        AlarmLevel level = AlarmLevel::Warning;
        bool mustAcknowledge = true;
        std::optional<qint64> pendingSince; // the raw condition holds since
        bool active = false;
        bool acknowledged = false;
        bool listed = false; // active, or cleared and not yet acknowledged
        QDateTime raisedAt;
        std::optional<double> value;
        QString limit;
    };
    struct RuleState
    {
        AlarmRule rule;
        Slot slot;
        std::deque<std::pair<qint64, double>> history; // Rate: (mono ms, value) within the window
    };

    void raise(Slot &s, std::optional<double> value, const QDateTime &wall);
    void clear(Slot &s, std::optional<double> value, const QDateTime &wall);
    // A system alarm's condition with its delay.
    void system(Slot &s, bool condition, double delaySeconds, qint64 monoMs, const QDateTime &wall);
    Slot *slot(const QString &id);

    AlarmRuleSet m_set;
    std::vector<RuleState> m_rules;
    Slot m_noReply, m_portLost, m_record, m_broker, m_clock;
    bool m_measuring = false;
    bool m_lost = false;
    bool m_brokerDown = false;
    std::optional<qint64> m_lastReplyMono;
};

QString alarmTransitionDetails(const AlarmTransition &t);

} // namespace qvt

Q_DECLARE_METATYPE(qvt::AlarmTransition)
