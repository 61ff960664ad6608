#pragma once

#include <QByteArray>
#include <QString>

class QCommandLineParser;

namespace qvt {

// Where and how to publish. Made by mqttOptionsFrom(); the password never
// leaves this struct in any text.
struct MqttOptions
{
    bool enabled = false; // --mqtt given
    QString host;
    quint16 port = 0;
    bool tls = false;     // mqtts://
    QString topicPrefix = QStringLiteral("qvt");
    QString user;
    QByteArray password;  // from QVT_MQTT_PASSWORD or --mqtt-password-file
    QString caFile;       // empty: the system's certificate store
    bool insecure = false; // TLS without checking the server certificate
    QString certFile;     // TLS client certificate (PEM), with keyFile
    QString keyFile;
    bool discovery = true; // Home Assistant discovery configs
    QString discoveryPrefix = QStringLiteral("homeassistant");
    bool discoveryRemove = false; // remove the configs and end
    bool allowAck = false;        // alarms may be acknowledged through TOPIC/<serial>/alarm/ack

    // Tuning, not on the command line.
    qsizetype queueLimit = 100000; // more than 24 h of readings at one a second
    int maxInflight = 20;          // QoS 1 messages handed to the broker, not yet acknowledged
    int reconnectFirstMs = 1000;   // the first wait between attempts (tests shorten it)
    int reconnectMaxSeconds = 30;  // the wait between attempts doubles up to this
    int connectTimeoutSeconds = 10;
    int keepAliveSeconds = 30;

    // "mqtt://host:port" or "mqtts://host:port": never a user or password.
    QString url() const;
};

// The options --mqtt, --mqtt-topic, --mqtt-user, --mqtt-password-file,
// --mqtt-cafile, --mqtt-insecure, --mqtt-certfile, --mqtt-keyfile,
// --mqtt-discovery-prefix, --no-mqtt-discovery, --mqtt-discovery-remove,
// --mqtt-allow-ack,
// with their help texts.
void addMqttOptions(QCommandLineParser &parser);

// Reads the options after parser.process()/parse(). On a mistake returns
// enabled == false and sets *error to one line naming the option; the line
// never holds the password. Without --mqtt every other --mqtt-* option is a
// mistake too, so a typo never silently turns publishing off.
// urlOption names the option that gives the broker: "mqtt" to publish,
// "site" to subscribe to every instrument there.
MqttOptions mqttOptionsFrom(const QCommandLineParser &parser, QString *error, const QString &urlOption = QStringLiteral("mqtt"));

// "mqtt://host[:port]" or "mqtts://host[:port]" into options.host/port/tls.
bool parseMqttUrl(const QString &text, MqttOptions &options, QString *error);

} // namespace qvt
