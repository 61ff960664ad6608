/*
 * Turns readings and port, broker, record and clock events into alarm raises, clears and
 * acknowledgements, each reported through onTransition. Every configured rule and each of the five
 * system alarms owns a Slot: take() moves rule slots on each reading, the set calls record the
 * current state, and tick() advances the system alarms that depend on elapsed time, so they only
 * raise when it is called. A condition must hold for its delay before a raise, a rule clears only
 * once back past its deadband, and a slot that must be acknowledged stays listed after clearing
 * until someone does. Delays count in monotonic milliseconds.
 */
#include "AlarmEvaluator.h"

#include "CompanionCsv.h"

#include <algorithm>
#include <cmath>

namespace qvt {

namespace {

// Six significant digits: 23.456789 prints as 23.4568.
QString num(double v)
{
    return QString::number(v, 'g', 6);
}

QString limitText(const AlarmRule &r)
{
    switch (r.condition) {
    case AlarmCondition::Above: return QStringLiteral("> %1").arg(num(r.limit));
    case AlarmCondition::Below: return QStringLiteral("< %1").arg(num(r.limit));
    case AlarmCondition::Inside: return QStringLiteral("inside %1 .. %2").arg(num(r.low), num(r.high));
    case AlarmCondition::Outside: return QStringLiteral("outside %1 .. %2").arg(num(r.low), num(r.high));
    case AlarmCondition::Rate: return QStringLiteral("faster than %1 per hour over %2 s").arg(num(r.ratePerHour), num(r.windowSeconds));
    }
    return {};
}

} // namespace

// Each rule's slot copies its id, level and need for acknowledgement and fixes its limit text
// once; the five system slots get their levels and texts here from the system settings.
AlarmEvaluator::AlarmEvaluator(AlarmRuleSet rules) : m_set(std::move(rules))
{
    for (const AlarmRule &r : std::as_const(m_set.rules)) {
        RuleState st;
        st.rule = r;
        st.slot.id = r.id;
        st.slot.level = r.level;
        st.slot.mustAcknowledge = r.mustAcknowledge;
        st.slot.limit = limitText(r);
        m_rules.push_back(std::move(st));
    }
    auto sys = [](Slot &s, SystemAlarm a, AlarmLevel level, QString limit) {
        s.id = systemAlarmId(a);
        s.level = level;
        s.limit = std::move(limit);
    };
    sys(m_noReply, SystemAlarm::NoReply, AlarmLevel::Alarm, QStringLiteral("%1 s without a reply").arg(num(m_set.system.noReplySeconds)));
    sys(m_portLost, SystemAlarm::PortLost, AlarmLevel::Alarm, QStringLiteral("port gone for %1 s").arg(num(m_set.system.portLostSeconds)));
    sys(m_record, SystemAlarm::RecordInDanger, AlarmLevel::Alarm, QStringLiteral("lines lost, disk full or below %1 MB").arg(num(m_set.system.diskLowMegabytes)));
    sys(m_broker, SystemAlarm::BrokerUnreachable, AlarmLevel::Warning, QStringLiteral("broker away for %1 s").arg(num(m_set.system.brokerSeconds)));
    sys(m_clock, SystemAlarm::ClockStepped, AlarmLevel::Warning, QStringLiteral("the clock was set"));
}

// Raising resets acknowledged, so an alarm that comes back needs a new acknowledgement.
void AlarmEvaluator::raise(Slot &s, std::optional<double> value, const QDateTime &wall)
{
    s.active = true;
    s.acknowledged = false;
    s.listed = true;
    s.raisedAt = wall;
    s.value = value;
    if (onTransition)
        onTransition({AlarmTransition::Raised, s.id, s.level, value, s.limit, {}, {}, wall});
}

void AlarmEvaluator::clear(Slot &s, std::optional<double> value, const QDateTime &wall)
{
    s.active = false;
    s.value = value;
    // Unacknowledged, it stays on the list, marked, until someone has seen it.
    s.listed = s.mustAcknowledge && !s.acknowledged;
    if (onTransition)
        onTransition({AlarmTransition::Cleared, s.id, s.level, value, s.limit, {}, {}, wall});
}

// Any reply, garbled or not, counts against silence: it moves the last-reply time, but only while
// measuring or already tracking, and it clears a standing no-reply alarm.
void AlarmEvaluator::take(const Reading &r)
{
    const qint64 now = r.monotonicMs;
    if (m_lastReplyMono || m_measuring)
        m_lastReplyMono = now;
    if (m_noReply.active)
        clear(m_noReply, std::nullopt, r.time);
    m_noReply.pendingSince.reset();
    // A garbled reply says nothing of the air: no rule moves on it.
    if (!r.plausible)
        return;
    for (RuleState &st : m_rules) {
        const AlarmRule &rule = st.rule;
        const std::optional<double> v = quantityValue(rule.quantity, r);
        if (!v)
            continue;
        double x = *v;
        // The rate is the change per hour from the oldest reading still in the window: window 600
        // s, 10.0 at 0 ms and 12.0 at 300000 ms give 2 / (300000 / 3600000) = 24 per hour.
        if (rule.condition == AlarmCondition::Rate) {
            st.history.emplace_back(now, *v);
            const qint64 window = qint64(rule.windowSeconds * 1000);
            // At least one entry always remains, so front() is valid even after a long gap.
            while (st.history.size() > 1 && now - st.history.front().first > window)
                st.history.pop_front();
            const qint64 span = now - st.history.front().first;
            // Half the window at least, or one noisy pair of readings would be a rate.
            if (span * 2 < window)
                continue;
            x = (*v - st.history.front().second) / (double(span) / 3'600'000.0);
        }
        // With a deadband the alarm holds in between: Above, limit 30, deadband 1 raises above 30,
        // stays raised at 29.5 and clears only below 29.
        bool condition = false; // the raw condition, for the delay
        bool clears = false;    // back past the limit by the deadband
        const double db = rule.deadband;
        switch (rule.condition) {
        case AlarmCondition::Above: condition = x > rule.limit; clears = x < rule.limit - db; break;
        case AlarmCondition::Below: condition = x < rule.limit; clears = x > rule.limit + db; break;
        case AlarmCondition::Inside:
            condition = x >= rule.low && x <= rule.high;
            clears = x < rule.low - db || x > rule.high + db;
            break;
        case AlarmCondition::Outside:
            condition = x < rule.low || x > rule.high;
            clears = x >= rule.low + db && x <= rule.high - db;
            break;
        case AlarmCondition::Rate:
            condition = std::fabs(x) > rule.ratePerHour;
            clears = std::fabs(x) < rule.ratePerHour - db;
            break;
        }
        Slot &s = st.slot;
        // The condition must hold without a break for the delay: pendingSince marks its first
        // sighting, and the value of a raised alarm follows each reading.
        if (condition) {
            if (!s.pendingSince)
                s.pendingSince = now;
            if (!s.active && double(now - *s.pendingSince) >= rule.delaySeconds * 1000)
                raise(s, x, r.time);
            if (s.active)
                s.value = x;
        } else {
            // Any reading without the condition restarts the delay, even while the alarm itself
            // stays raised inside the deadband.
            s.pendingSince.reset();
            if (s.active && clears)
                clear(s, x, r.time);
        }
    }
}

void AlarmEvaluator::system(Slot &s, bool condition, double delaySeconds, qint64 monoMs, const QDateTime &wall)
{
    if (!condition) {
        s.pendingSince.reset();
        if (s.active)
            clear(s, std::nullopt, wall);
        return;
    }
    if (!s.pendingSince)
        s.pendingSince = monoMs;
    if (!s.active && double(monoMs - *s.pendingSince) >= delaySeconds * 1000)
        raise(s, std::nullopt, wall);
}

// Starting keeps an existing last-reply time or counts silence from now; stopping forgets it and
// clears any no-reply alarm.
void AlarmEvaluator::setMeasuring(bool measuring, qint64 monoMs, const QDateTime &wall)
{
    m_measuring = measuring;
    if (measuring && !m_lastReplyMono)
        m_lastReplyMono = monoMs;
    if (!measuring) {
        m_lastReplyMono.reset();
        system(m_noReply, false, 0, monoMs, wall);
    }
}

void AlarmEvaluator::setPortLost(bool lost, qint64 monoMs, const QDateTime &wall)
{
    m_lost = lost;
    if (!lost)
        m_lastReplyMono = monoMs; // silence counts again from the return
    system(m_portLost, lost, m_set.system.portLostSeconds, monoMs, wall);
}

void AlarmEvaluator::setBrokerReachable(bool reachable, qint64 monoMs, const QDateTime &wall)
{
    m_brokerDown = !reachable;
    system(m_broker, m_brokerDown, m_set.system.brokerSeconds, monoMs, wall);
}

// The details become the limit text only when the alarm is first raised, so later calls while it
// stands keep the original text.
void AlarmEvaluator::setRecordInDanger(bool danger, const QString &details, qint64 monoMs, const QDateTime &wall)
{
    if (danger && !m_record.active)
        m_record.limit = details;
    system(m_record, danger, 0, monoMs, wall);
}

// A clock step is raised and cleared in the same call; mustAcknowledge keeps it listed until
// someone acknowledges it, and each new step raises it again.
void AlarmEvaluator::clockStepped(const QString &details, qint64 monoMs, const QDateTime &wall)
{
    m_clock.mustAcknowledge = true;
    m_clock.limit = details;
    system(m_clock, true, 0, monoMs, wall);
    system(m_clock, false, 0, monoMs, wall);
}

void AlarmEvaluator::tick(qint64 monoMs, const QDateTime &wall)
{
    // Silence while the port is there; a lost port has its own alarm.
    const bool silent = m_measuring && !m_lost && m_lastReplyMono;
    // The no-reply delay counts from the last reply, not from this tick: with 30 s and a last
    // reply at 10000 ms, the tick at 40000 ms raises it.
    if (silent && !m_noReply.active && !m_noReply.pendingSince)
        m_noReply.pendingSince = *m_lastReplyMono;
    if (silent)
        system(m_noReply, true, m_set.system.noReplySeconds, monoMs, wall);
    if (m_lost)
        system(m_portLost, true, m_set.system.portLostSeconds, monoMs, wall);
    if (m_brokerDown)
        system(m_broker, true, m_set.system.brokerSeconds, monoMs, wall);
}

// Rules are searched before system alarms; with a duplicate id the first match wins.
AlarmEvaluator::Slot *AlarmEvaluator::slot(const QString &id)
{
    for (RuleState &st : m_rules)
        if (st.slot.id == id)
            return &st.slot;
    for (Slot *s : {&m_noReply, &m_portLost, &m_record, &m_broker, &m_clock})
        if (s->id == id)
            return s;
    return nullptr;
}

// Fails for an unknown id, a slot not on the list or one already acknowledged; an acknowledged
// alarm stays listed only while it still stands.
bool AlarmEvaluator::acknowledge(const QString &rule, const QString &who, const QString &comment, const QDateTime &wall)
{
    Slot *s = slot(rule);
    if (!s || !s->listed || s->acknowledged)
        return false;
    s->acknowledged = true;
    s->listed = s->active;
    if (onTransition)
        onTransition({AlarmTransition::Acknowledged, s->id, s->level, s->value, s->limit, who, comment, wall});
    return true;
}

std::vector<AlarmState> AlarmEvaluator::listed() const
{
    std::vector<AlarmState> out;
    auto add = [&](const Slot &s) {
        if (s.listed)
            out.push_back({s.id, s.level, s.active, s.acknowledged, s.raisedAt, s.value, s.limit});
    };
    for (const RuleState &st : m_rules)
        add(st.slot);
    for (const Slot *s : {&m_noReply, &m_portLost, &m_record, &m_broker, &m_clock})
        add(*s);
    // Tuples compared with > sort descending; stable_sort keeps rules in their order, then the
    // system alarms, among equal entries.
    std::stable_sort(out.begin(), out.end(), [](const AlarmState &a, const AlarmState &b) {
        // Alarms before warnings, standing before cleared, unacknowledged first.
        return std::tuple(a.level == AlarmLevel::Alarm, a.active, !a.acknowledged)
               > std::tuple(b.level == AlarmLevel::Alarm, b.active, !b.acknowledged);
    });
    return out;
}

// Joins key=value pairs with "; ": value and limit only when present, who and comment only for
// acknowledgements.
QString alarmTransitionDetails(const AlarmTransition &t)
{
    QStringList parts{QStringLiteral("rule=%1").arg(t.rule), QStringLiteral("level=%1").arg(levelName(t.level))};
    if (t.value)
        parts << QStringLiteral("value=%1").arg(num(*t.value));
    if (!t.limit.isEmpty())
        parts << QStringLiteral("limit=%1").arg(t.limit);
    if (t.kind == AlarmTransition::Acknowledged) {
        parts << QStringLiteral("who=%1").arg(t.who);
        if (!t.comment.isEmpty())
            parts << QStringLiteral("comment=%1").arg(t.comment);
    }
    if (t.test)
        parts << QStringLiteral("test=yes");
    return parts.join(QStringLiteral("; "));
}

} // namespace qvt
