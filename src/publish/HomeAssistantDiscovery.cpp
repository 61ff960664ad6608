#include "HomeAssistantDiscovery.h"

#include "PublishedAlarms.h"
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

QJsonObject deviceBlock(const DiscoveredDevice &device)
{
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
    if (!device.configurationUrl.isEmpty())
        dev.insert(QStringLiteral("configuration_url"), device.configurationUrl);
    return dev;
}

// HA object ids take letters, digits, '_' and '-' only.
QString objectId(const QString &alarmId)
{
    QString out = QStringLiteral("alarm_");
    for (QChar c : alarmId)
        out += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' ? c : QChar(u'_');
    return out;
}

QByteArray alarmConfigTopic(const QString &discoveryPrefix, quint16 serial, const QString &alarmId)
{
    return (discoveryPrefix + QStringLiteral("/binary_sensor/") + nodeId(serial) + u'/' + objectId(alarmId)
            + QStringLiteral("/config"))
        .toUtf8();
}

// A text inside a single-quoted template string.
QString templateLiteral(const QString &text)
{
    QString out = text;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + out + u'\'';
}

} // namespace

QList<RetainedMessage> discoveryConfigs(const QString &discoveryPrefix, const QString &topicPrefix,
                                        const DiscoveredDevice &device)
{
    const QString base = topicPrefix + u'/' + QString::number(device.serial) + u'/';
    const QJsonObject dev = deviceBlock(device);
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

QList<RetainedMessage> alarmDiscoveryConfigs(const QString &discoveryPrefix, const QString &topicPrefix,
                                             const DiscoveredDevice &device, const QStringList &ids)
{
    const QString base = topicPrefix + u'/' + QString::number(device.serial) + u'/';
    // The alarms matter most when the instrument is silent or lost: only the
    // program's own end (its will, "offline") makes them unavailable.
    const QJsonArray availability{QJsonObject{
        {QStringLiteral("topic"), base + QStringLiteral("status")},
        {QStringLiteral("value_template"), QStringLiteral("{{ 'offline' if value == 'offline' else 'online' }}")},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
    }};
    const QJsonObject dev = deviceBlock(device);
    QList<RetainedMessage> out;
    for (const QString &id : ids) {
        const QString entry = QStringLiteral("value_json.alarms[%1]").arg(templateLiteral(id));
        const QJsonObject c{
            {QStringLiteral("name"), QStringLiteral("Alarm %1").arg(id)},
            {QStringLiteral("unique_id"), nodeId(device.serial) + u'_' + objectId(id)},
            {QStringLiteral("state_topic"), base + QStringLiteral("alarm")},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ 'ON' if %1 is defined and %1.active else 'OFF' }}").arg(entry)},
            {QStringLiteral("payload_on"), QStringLiteral("ON")},
            {QStringLiteral("payload_off"), QStringLiteral("OFF")},
            {QStringLiteral("json_attributes_topic"), base + QStringLiteral("alarm")},
            {QStringLiteral("json_attributes_template"),
             QStringLiteral("{{ %1 | tojson if %1 is defined else '{}' }}").arg(entry)},
            {QStringLiteral("device_class"), QStringLiteral("problem")},
            {QStringLiteral("qos"), 1},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("device"), dev},
        };
        out.append({alarmConfigTopic(discoveryPrefix, device.serial, id), QJsonDocument(c).toJson(QJsonDocument::Compact)});
    }
    return out;
}

QList<RetainedMessage> alarmDiscoveryRemovals(const QString &discoveryPrefix, quint16 serial, const QStringList &ids)
{
    QList<RetainedMessage> out;
    for (const QString &id : ids)
        out.append({alarmConfigTopic(discoveryPrefix, serial, id), QByteArray()});
    return out;
}

} // namespace qvt
