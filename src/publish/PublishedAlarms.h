#pragma once

#include "AlarmEvaluator.h"
#include "HomeAssistantDiscovery.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qvt {

// Every alarm the program knows, rules then system alarms: the keys of the
// alarm message and of the binary sensors.
QStringList alarmIds(const AlarmRuleSet &rules);

// The retained PREFIX/<serial>/alarm message: the state of every alarm, one
// object per id, listed or not (schema alarm.schema.json beside this file):
// {"time":...,"serial":4242,"worst":"alarm","active":1,"unacknowledged":1,
//  "alarms":{"room-warm":{"state":"raised","active":true,"acknowledged":false,
//  "level":"warning","value":23.4,"limit":"> 23","since":...},...}}
// state: "normal", "raised", "acknowledged" (still active), or "cleared"
// (no longer active, waiting for an acknowledgement).
QByteArray alarmStateJson(quint16 serial, const AlarmRuleSet &rules, const std::vector<AlarmState> &listed,
                          const QDateTime &time);

// An acknowledgement sent to PREFIX/<serial>/alarm/ack:
// {"rule":"room-warm","comment":"door closed","user":"anna"}; user and comment
// may be left out. Anything else is refused with a reason.
struct AlarmAck
{
    QString rule;
    QString user;
    QString comment;
};
std::optional<AlarmAck> parseAlarmAck(const QByteArray &payload, QString *error);

// Home Assistant: one binary_sensor (device class "problem") per alarm on
// DISCOVERY/binary_sensor/qvt10_<serial>/alarm_<id>/config, on while the
// alarm's condition holds, with its state as attributes.
QList<RetainedMessage> alarmDiscoveryConfigs(const QString &discoveryPrefix, const QString &topicPrefix,
                                             const DiscoveredDevice &device, const QStringList &ids);
QList<RetainedMessage> alarmDiscoveryRemovals(const QString &discoveryPrefix, quint16 serial, const QStringList &ids);

} // namespace qvt
