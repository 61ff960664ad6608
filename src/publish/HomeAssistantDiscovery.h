#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace qvt {

// What the discovery configs say about the instrument.
struct DiscoveredDevice
{
    quint16 serial = 0;
    QString model;     // the identity reply, blanks trimmed: "QVT-10"
    QString swVersion; // from the version reply: "3.12"
    QString configurationUrl; // the instrument's page in the browser, when it has one
};

inline const QString DefaultDiscoveryPrefix = QStringLiteral("homeassistant");

// One retained MQTT message: topic and payload.
using RetainedMessage = std::pair<QByteArray, QByteArray>;

// Home Assistant MQTT discovery: one sensor config per published quantity,
// on DISCOVERY/sensor/qvt10_<serial>/<key>/config. Each reads its value from
// TOPIC/<serial>/reading and its availability from the retained status
// TOPIC/<serial>/status, where only "online" counts as available.
QList<RetainedMessage> discoveryConfigs(const QString &discoveryPrefix, const QString &topicPrefix,
                                        const DiscoveredDevice &device);

// The same topics with empty retained payloads: Home Assistant then forgets
// the sensors.
QList<RetainedMessage> discoveryRemovals(const QString &discoveryPrefix, quint16 serial);

} // namespace qvt
