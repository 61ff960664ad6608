#include "HomeAssistantDiscovery.h"

#include "QuantityTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qvt {

namespace {

QString text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString nodeId(quint16 serial)
{
    return QStringLiteral("qvt10_%1").arg(serial);
}

QByteArray configTopic(const QString &discoveryPrefix, quint16 serial, std::string_view key)
{
    return (discoveryPrefix + QStringLiteral("/sensor/") + nodeId(serial) + u'/' + text(key) + QStringLiteral("/config"))
        .toUtf8();
}

} // namespace

QList<RetainedMessage> discoveryConfigs(const QString &discoveryPrefix, const QString &topicPrefix,
                                        const DiscoveredDevice &device)
{
    const QString base = topicPrefix + u'/' + QString::number(device.serial) + u'/';
    QJsonObject dev{
        {QStringLiteral("identifiers"), QJsonArray{nodeId(device.serial)}},
        {QStringLiteral("name"), QStringLiteral("%1 %2").arg(device.model.isEmpty() ? QStringLiteral("QVT") : device.model)
                                     .arg(device.serial)},
        {QStringLiteral("manufacturer"), QStringLiteral("Halvorin")},
        {QStringLiteral("serial_number"), QString::number(device.serial)},
    };
    if (!device.model.isEmpty())
        dev.insert(QStringLiteral("model"), device.model);
    if (!device.swVersion.isEmpty())
        dev.insert(QStringLiteral("sw_version"), device.swVersion);
    // The status topic carries our last will, so a crash also reads as
    // offline; "lost", "no-reply" and "offline" all mean no fresh readings.
    const QJsonArray availability{QJsonObject{
        {QStringLiteral("topic"), base + QStringLiteral("status")},
        {QStringLiteral("value_template"), QStringLiteral("{{ 'online' if value == 'online' else 'offline' }}")},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
    }};

    QList<RetainedMessage> out;
    for (const humidity::QuantityInfo &q : humidity::quantityTable()) {
        if (!q.has(humidity::Published))
            continue;
        const QString key = text(q.key);
        QJsonObject c{
            {QStringLiteral("name"), text(q.english)},
            {QStringLiteral("unique_id"), nodeId(device.serial) + u'_' + key},
            {QStringLiteral("state_topic"), base + QStringLiteral("reading")},
            // A key the reading leaves out (no frost point above 0 °C) renders
            // None, which the sensor shows as unknown rather than as an error.
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 if value_json.%1 is defined else None }}").arg(key)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            // The readings go out at QoS 1; a subscription at the default 0 would lose them on a bad link.
            {QStringLiteral("qos"), 1},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("device"), dev},
        };
        if (!q.unit.empty())
            c.insert(QStringLiteral("unit_of_measurement"), text(q.unit));
        if (!q.deviceClass.empty())
            c.insert(QStringLiteral("device_class"), text(q.deviceClass));
        if (q.decimals >= 0)
            c.insert(QStringLiteral("suggested_display_precision"), q.decimals);
        if (q.has(humidity::Diagnostic))
            c.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
        out.append({configTopic(discoveryPrefix, device.serial, q.key), QJsonDocument(c).toJson(QJsonDocument::Compact)});
    }
    return out;
}

QList<RetainedMessage> discoveryRemovals(const QString &discoveryPrefix, quint16 serial)
{
    QList<RetainedMessage> out;
    for (const humidity::QuantityInfo &q : humidity::quantityTable())
        if (q.has(humidity::Published))
            out.append({configTopic(discoveryPrefix, serial, q.key), QByteArray()});
    return out;
}

} // namespace qvt
