/*
 * Builds the retained alarm-state JSON and reads acknowledgement messages. alarmIds() lists the
 * rule ids, then five fixed system alarms. alarmStateJson() gives each id an entry, whether or not
 * it has a listed state, and adds totals and the worst active level. parseAlarmAck() checks the
 * size, the JSON shape and the field types before it returns an AlarmAck.
 */
#include "PublishedAlarms.h"

#include "PublishedReading.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace qvt {

namespace {
// AckLimit bounds the raw payload in bytes; AckTextLimit bounds each field in characters after
// whitespace is simplified.
constexpr qsizetype AckLimit = 4096;
constexpr qsizetype AckTextLimit = 500;
} // namespace

// Duplicate ids are kept here; in alarmStateJson() a later duplicate overwrites the earlier entry.
QStringList alarmIds(const AlarmRuleSet &rules)
{
    QStringList ids;
    for (const AlarmRule &r : rules.rules)
        ids << r.id;
    for (SystemAlarm s : {SystemAlarm::NoReply, SystemAlarm::PortLost, SystemAlarm::RecordInDanger,
                          SystemAlarm::BrokerUnreachable, SystemAlarm::ClockStepped})
        ids << systemAlarmId(s);
    return ids;
}

QByteArray alarmStateJson(quint16 serial, const AlarmRuleSet &rules, const std::vector<AlarmState> &listed,
                          const QDateTime &time)
{
    QJsonObject alarms;
    int active = 0, unacknowledged = 0;
    std::optional<AlarmLevel> worst;
    for (const QString &id : alarmIds(rules)) {
        QJsonObject a;
        const auto it = std::find_if(listed.begin(), listed.end(), [&id](const AlarmState &s) { return s.rule == id; });
        // The level comes from the listed state if there is one, otherwise from the rule,
        // otherwise Warning, which is what system alarms without a state get.
        AlarmLevel level = AlarmLevel::Warning;
        if (const auto r = std::find_if(rules.rules.begin(), rules.rules.end(), [&id](const AlarmRule &r) { return r.id == id; });
            r != rules.rules.end())
            level = r->level;
        if (it == listed.end()) {
            a.insert(QStringLiteral("state"), QStringLiteral("normal"));
            a.insert(QStringLiteral("active"), false);
            a.insert(QStringLiteral("acknowledged"), false);
        } else {
            level = it->level;
            a.insert(QStringLiteral("state"), !it->active ? QStringLiteral("cleared")
                                              : it->acknowledged ? QStringLiteral("acknowledged")
                                                                 : QStringLiteral("raised"));
            a.insert(QStringLiteral("active"), it->active);
            a.insert(QStringLiteral("acknowledged"), it->acknowledged);
            // A value that is not finite is left out, since JSON has no NaN.
            if (it->value && std::isfinite(*it->value))
                a.insert(QStringLiteral("value"), *it->value);
            if (!it->limit.isEmpty())
                a.insert(QStringLiteral("limit"), it->limit);
            if (it->raisedAt.isValid())
                a.insert(QStringLiteral("since"), isoTimeWithOffset(it->raisedAt));
            active += it->active ? 1 : 0;
            // A cleared alarm still waiting for an acknowledgement adds 1 to unacknowledged and 0
            // to active.
            unacknowledged += it->acknowledged ? 0 : 1;
            // The first active alarm sets worst, and only an Alarm level replaces it afterwards.
            // For example, active levels Warning, Alarm, Warning give Alarm.
            if (it->active && (!worst || level == AlarmLevel::Alarm))
                worst = level;
        }
        a.insert(QStringLiteral("level"), levelName(level));
        alarms.insert(id, a);
    }
    const QJsonObject o{
        {QStringLiteral("time"), isoTimeWithOffset(time)},
        {QStringLiteral("serial"), int(serial)},
        {QStringLiteral("worst"), worst ? levelName(*worst) : QStringLiteral("none")},
        {QStringLiteral("active"), active},
        {QStringLiteral("unacknowledged"), unacknowledged},
        {QStringLiteral("alarms"), alarms},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AlarmAck> parseAlarmAck(const QByteArray &payload, QString *error)
{
    // error is dereferenced on every failure, so callers must pass a valid pointer.
    auto fail = [error](const QString &why) {
        *error = why + QStringLiteral("; send {\"rule\":\"ID\",\"comment\":\"...\",\"user\":\"...\"}");
        return std::nullopt;
    };
    // The size is checked before parsing, so an oversized payload is never parsed.
    if (payload.size() > AckLimit)
        return fail(QStringLiteral("the acknowledgement is longer than %1 bytes").arg(AckLimit));
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("the acknowledgement is not a JSON object"));
    const QJsonObject o = doc.object();
    AlarmAck ack;
    // A missing key is skipped, but a present key that is not a string refuses the whole
    // acknowledgement.
    for (auto [key, out] : {std::pair{"rule", &ack.rule}, std::pair{"user", &ack.user}, std::pair{"comment", &ack.comment}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            continue;
        if (!v.isString())
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        // One line each: these go into events.csv.
        *out = v.toString().simplified().left(AckTextLimit);
    }
    // A rule made only of whitespace simplifies to empty and is refused here.
    if (ack.rule.isEmpty())
        return fail(QStringLiteral("the acknowledgement names no rule"));
    return ack;
}

} // namespace qvt
