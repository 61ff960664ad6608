#include "MqttOptions.h"
#include "MqttPublisher.h"
#include "PublishedReading.h"
#include "MqttTestSupport.h"
#include "CutProxy.h"
#include "HomeAssistantDiscovery.h"
#include "JsonSchemaCheck.h"
#include "PublishedAlarms.h"
#include "QuantityTable.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <sys/stat.h>

using namespace qvt;
using namespace qvt::test;

namespace {

constexpr quint16 Serial = 4242;
const QByteArray ReadingTopic = "qvt/4242/reading";
const QByteArray StatusTopic = "qvt/4242/status";

PublishedReading reading(qint64 line)
{
    PublishedReading r;
    r.time = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), QTimeZone(7200)).addSecs(line);
    r.lineNumber = line;
    r.serial = Serial;
    r.values = {{QStringLiteral("dew_point_c"), -10.0 + 0.25 * double(line)},
                {QStringLiteral("relative_humidity_pct"), 45.5},
                {QStringLiteral("frost_point_c"), std::numeric_limits<double>::quiet_NaN()}};
    return r;
}

MqttOptions optionsFor(const QString &url)
{
    MqttOptions o;
    QString error;
    if (!parseMqttUrl(url, o, &error))
        qFatal("%s", qPrintable(error));
    o.enabled = true;
    // Attempts 50 ms apart at first: a test waits for a broker's return, not for the back-off.
    o.reconnectFirstMs = 50;
    o.reconnectMaxSeconds = 1;
    return o;
}

QList<qint64> linesOf(const QList<Received> &messages)
{
    QList<qint64> lines;
    for (const Received &m : messages)
        lines.append(QJsonDocument::fromJson(m.payload).object().value(QStringLiteral("line")).toInteger(-1));
    return lines;
}

bool waitForState(MqttPublisher &p, MqttPublisher::BrokerState state, int timeoutMs)
{
    return QTest::qWaitFor([&] { return p.brokerState() == state; }, timeoutMs);
}

// The status a subscriber that comes now is given; "<none>" when none is retained.
QByteArray retainedOn(quint16 brokerPort, const QByteArray &topic)
{
    const QList<Received> m = retainedNow(brokerPort, topic);
    return m.isEmpty() ? QByteArray("<none>") : m.last().payload;
}

QString runOpenssl(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return {};
}

} // namespace

class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (mosquittoProgram().isEmpty())
            QSKIP("the mosquitto broker is not installed (Debian package mosquitto)");
    }

    void readingJson_data()
    {
        QTest::addColumn<PublishedReading>("reading");
        QTest::addColumn<QByteArray>("json");

        PublishedReading a;
        a.time = QDateTime(QDate(2024, 5, 1), QTime(12, 0, 1), QTimeZone(7200));
        a.lineNumber = 17;
        a.serial = 4242;
        a.values = {{"dew_point_c", -12.5}, {"relative_humidity_pct", 45.25}, {"mirror_temperature_c", 0.1}};
        QTest::newRow("positive offset") << a << QByteArray("{\"time\":\"2024-05-01T12:00:01+02:00\",\"line\":17,\"serial\":4242,"
                                                            "\"dew_point_c\":-12.5,\"relative_humidity_pct\":45.25,\"mirror_temperature_c\":0.1}");

        PublishedReading b;
        b.time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone(-5 * 3600));
        b.lineNumber = 1;
        b.serial = 65535;
        b.values = {{"ppmv", 1234567.0}, {"tiny", 1e-7}, {"zero", 0.0}};
        QTest::newRow("negative offset, milliseconds") << b << QByteArray("{\"time\":\"2024-01-02T03:04:05.678-05:00\",\"line\":1,\"serial\":65535,"
                                                                          "\"ppmv\":1234567,\"tiny\":1e-07,\"zero\":0}");

        PublishedReading c;
        c.time = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
        c.lineNumber = 9000000000;
        c.serial = 7;
        c.values = {{"nan", std::nan("")}, {"dew_point_c", 5.0}, {"inf", HUGE_VAL}, {"minus_inf", -HUGE_VAL}};
        QTest::newRow("UTC; values that are not finite left out") << c << QByteArray("{\"time\":\"2024-01-02T03:04:05Z\",\"line\":9000000000,\"serial\":7,\"dew_point_c\":5}");

        PublishedReading e = a;
        e.run = QDateTime(QDate(2024, 5, 1), QTime(11, 59, 44), QTimeZone(7200));
        e.values = {{"dew_point_c", -12.5}};
        QTest::newRow("run beside line") << e << QByteArray("{\"time\":\"2024-05-01T12:00:01+02:00\",\"run\":\"2024-05-01T11:59:44+02:00\","
                                                            "\"line\":17,\"serial\":4242,\"dew_point_c\":-12.5}");

        PublishedReading d;
        d.lineNumber = 3;
        d.values = {{"odd \"name\"\\", 1.5}};
        QTest::newRow("no time; a name that needs escapes") << d << QByteArray("{\"line\":3,\"serial\":0,\"odd \\\"name\\\"\\\\\":1.5}");

        PublishedReading f = c;
        f.plausible = false;
        f.values = {{"relative_humidity_pct", 208.0}};
        QTest::newRow("a reply that failed its cross-check") << f << QByteArray("{\"time\":\"2024-01-02T03:04:05Z\",\"line\":9000000000,\"serial\":7,\"plausible\":false,\"relative_humidity_pct\":208}");
    }

    void readingJson()
    {
        QFETCH(PublishedReading, reading);
        QFETCH(QByteArray, json);
        const QByteArray out = qvt::readingJson(reading);
        QCOMPARE(out, json);
        QJsonParseError e;
        QJsonDocument::fromJson(out, &e);
        QCOMPARE(e.error, QJsonParseError::NoError);
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("envPassword");
        QTest::addColumn<QByteArray>("filePassword"); // written to a file given as %FILE%
        QTest::addColumn<QString>("error");           // a part of the expected message; empty: none
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QByteArray>("password");

        const QByteArray none;
        QTest::newRow("off") << QStringList{} << none << none << "" << "" << "" << none;
        QTest::newRow("default port") << QStringList{"--mqtt", "mqtt://broker.lan"} << none << none << "" << "mqtt://broker.lan:1883" << "qvt" << none;
        QTest::newRow("TLS default port") << QStringList{"--mqtt", "mqtts://broker.lan"} << none << none << "" << "mqtts://broker.lan:8883" << "qvt" << none;
        QTest::newRow("IPv6, port, prefix") << QStringList{"--mqtt", "MQTT://[::1]:1884", "--mqtt-topic", "lab/b2"} << none << none << "" << "mqtt://[::1]:1884" << "lab/b2" << none;
        QTest::newRow("password from environment") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob"} << QByteArray("envpw") << none << "" << "mqtt://h:1883" << "qvt" << QByteArray("envpw");
        QTest::newRow("password file wins, line end dropped") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "%FILE%"} << QByteArray("envpw") << QByteArray("filepw\r\nignored\n") << "" << "mqtt://h:1883" << "qvt" << QByteArray("filepw");
        QTest::newRow("other scheme") << QStringList{"--mqtt", "http://h"} << none << none << "not an MQTT URL" << "" << "" << none;
        QTest::newRow("no scheme") << QStringList{"--mqtt", "broker.lan:1883"} << none << none << "not an MQTT URL" << "" << "" << none;
        QTest::newRow("password in URL") << QStringList{"--mqtt", "mqtt://bob:hunter2@h"} << none << none << "no user or password in the URL" << "" << "" << none;
        QTest::newRow("port out of range") << QStringList{"--mqtt", "mqtt://h:99999"} << none << none << "--mqtt" << "" << "" << none;
        QTest::newRow("path") << QStringList{"--mqtt", "mqtt://h/readings"} << none << none << "path" << "" << "" << none;
        QTest::newRow("empty") << QStringList{"--mqtt", ""} << none << none << "empty" << "" << "" << none;
        QTest::newRow("wildcard prefix") << QStringList{"--mqtt", "mqtt://h", "--mqtt-topic", "lab/#"} << none << none << "wildcard" << "" << "" << none;
        QTest::newRow("topic without URL") << QStringList{"--mqtt-topic", "lab"} << none << none << "--mqtt-topic needs --mqtt URL" << "" << "" << none;
        QTest::newRow("unreadable password file") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "/nonexistent/pw"} << QByteArray("envpw") << none << "cannot read '/nonexistent/pw'" << "" << "" << none;
        QTest::newRow("empty password file") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "%FILE%"} << none << QByteArray("\n") << "is empty" << "" << "" << none;
        QTest::newRow("password file without user") << QStringList{"--mqtt", "mqtt://h", "--mqtt-password-file", "%FILE%"} << none << QByteArray("filepw") << "needs --mqtt-user" << "" << "" << none;
        QTest::newRow("insecure without TLS") << QStringList{"--mqtt", "mqtt://h", "--mqtt-insecure"} << none << none << "only to an mqtts:// URL" << "" << "" << none;
        QTest::newRow("password in an invalid URL") << QStringList{"--mqtt", "mqtt://bob:s3cretPW@broker example:1883"} << none << none << "no user or password in the URL" << "" << "" << none;
        QTest::newRow("password in a URL without //") << QStringList{"--mqtt", "mqtt:bob:s3cretPW@h"} << none << none << "no user or password in the URL" << "" << "" << none;
        QTest::newRow("password file is a device") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "/dev/zero"} << none << none << "not a regular file" << "" << "" << none;
        QTest::newRow("password file is a FIFO") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "%FIFO%"} << none << none << "not a regular file" << "" << "" << none;
        QTest::newRow("password file is a folder") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "%DIR%"} << none << none << "not a regular file" << "" << "" << none;
        QTest::newRow("password file over 4 KiB") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "%FILE%"} << none << QByteArray("filepw\n" + QByteArray(4090, 'x')) << "larger than 4096 bytes" << "" << "" << none;
        QTest::newRow("password file of 4 KiB") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "bob", "--mqtt-password-file", "%FILE%"} << none << QByteArray("filepw\n" + QByteArray(4089, 'x')) << "" << "mqtt://h:1883" << "qvt" << QByteArray("filepw");
        QTest::newRow("client certificate without TLS") << QStringList{"--mqtt", "mqtt://h", "--mqtt-certfile", "%FILE%", "--mqtt-keyfile", "%FILE%"} << none << QByteArray("x") << "need an mqtts:// URL" << "" << "" << none;
        QTest::newRow("client certificate without key") << QStringList{"--mqtt", "mqtts://h", "--mqtt-certfile", "%FILE%"} << none << QByteArray("x") << "give both" << "" << "" << none;
        QTest::newRow("client key missing") << QStringList{"--mqtt", "mqtts://h", "--mqtt-certfile", "%FILE%", "--mqtt-keyfile", "/nonexistent/k.pem"} << none << QByteArray("x") << "--mqtt-keyfile: cannot read" << "" << "" << none;
        QTest::newRow("discovery prefix with a wildcard") << QStringList{"--mqtt", "mqtt://h", "--mqtt-discovery-prefix", "ha/+"} << none << none << "--mqtt-discovery-prefix" << "" << "" << none;
        QTest::newRow("discovery off and removed") << QStringList{"--mqtt", "mqtt://h", "--no-mqtt-discovery", "--mqtt-discovery-remove"} << none << none << "contradicts" << "" << "" << none;
        QTest::newRow("discovery option without URL") << QStringList{"--no-mqtt-discovery"} << none << none << "needs --mqtt URL" << "" << "" << none;
        QTest::newRow("missing CA file") << QStringList{"--mqtt", "mqtts://h", "--mqtt-cafile", "/nonexistent/ca.pem"} << none << none << "no such file" << "" << "" << none;
    }

    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, envPassword);
        QFETCH(QByteArray, filePassword);
        QFETCH(QString, error);
        QFETCH(QString, url);
        QFETCH(QString, prefix);
        QFETCH(QByteArray, password);

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("pw"));
        if (!filePassword.isNull()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(filePassword);
        }
        args.replaceInStrings(QStringLiteral("%FILE%"), file);
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        args.replaceInStrings(QStringLiteral("%FIFO%"), fifo);
        args.replaceInStrings(QStringLiteral("%DIR%"), dir.path());
        if (envPassword.isNull())
            qunsetenv("QVT_MQTT_PASSWORD");
        else
            qputenv("QVT_MQTT_PASSWORD", envPassword);

        QCommandLineParser parser;
        addMqttOptions(parser);
        QVERIFY(parser.parse(QStringList{QStringLiteral("qvt10")} + args));
        QString message;
        const MqttOptions o = mqttOptionsFrom(parser, &message);
        qunsetenv("QVT_MQTT_PASSWORD");

        if (!error.isEmpty()) {
            QVERIFY2(message.contains(error), qPrintable(message));
            QVERIFY(!o.enabled);
            for (const char *secret : {"hunter2", "envpw", "filepw", "s3cretPW"})
                QVERIFY2(!message.contains(QLatin1String(secret)), qPrintable(message));
            return;
        }
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(o.enabled, !url.isEmpty());
        if (url.isEmpty())
            return;
        QCOMPARE(o.url(), url);
        QCOMPARE(o.topicPrefix, prefix);
        QCOMPARE(o.password, password);
        QVERIFY(o.discovery);
        QCOMPARE(o.discoveryPrefix, QStringLiteral("homeassistant"));
    }

    // Every published quantity gets one config that the documented schema
    // accepts, reading a key the reading schema has, on its own topic.
    void discoveryConfigs()
    {
        const QJsonObject configSchema = loadSchema(QStringLiteral(QVT_SCHEMA_DIR "/discovery-config.schema.json"));
        const QJsonObject readingSchema = loadSchema(QStringLiteral(QVT_SCHEMA_DIR "/reading.schema.json"));
        const QJsonObject readingKeys = readingSchema.value("properties").toObject();
        DiscoveredDevice device{Serial, QStringLiteral("QVT-10"), QStringLiteral("3.12"), QStringLiteral("http://lab-pc:8080/")};
        const QList<RetainedMessage> configs = qvt::discoveryConfigs(QStringLiteral("ha"), QStringLiteral("lab/qvt"), device);

        QStringList published;
        for (const humidity::QuantityInfo &q : humidity::quantityTable())
            if (q.has(humidity::Published))
                published << QString::fromUtf8(q.key.data(), qsizetype(q.key.size()));
        QCOMPARE(configs.size(), published.size());
        QSet<QByteArray> topics, ids;
        const QRegularExpression keyOf(QStringLiteral("value_json\\.([a-z0-9_]+) "));
        for (const RetainedMessage &m : configs) {
            const QString mismatch = schemaMismatch(m.second, configSchema);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch + " in " + m.second));
            const QJsonObject c = QJsonDocument::fromJson(m.second).object();
            const QString key = keyOf.match(c.value("value_template").toString()).captured(1);
            QVERIFY2(published.contains(key), qPrintable(key));
            QVERIFY2(readingKeys.contains(key), qPrintable(key));
            QCOMPARE(m.first, "ha/sensor/qvt10_4242/" + key.toUtf8() + "/config");
            QCOMPARE(c.value("state_topic").toString(), QStringLiteral("lab/qvt/4242/reading"));
            QCOMPARE(c.value("availability").toArray().first().toObject().value("topic").toString(), QStringLiteral("lab/qvt/4242/status"));
            QCOMPARE(c.value("device").toObject().value("model").toString(), QStringLiteral("QVT-10"));
            QCOMPARE(c.value("device").toObject().value("sw_version").toString(), QStringLiteral("3.12"));
            QCOMPARE(c.value("device").toObject().value("configuration_url").toString(), QStringLiteral("http://lab-pc:8080/"));
            topics.insert(m.first);
            ids.insert(c.value("unique_id").toString().toUtf8());
        }
        QCOMPARE(topics.size(), configs.size());
        QCOMPARE(ids.size(), configs.size());
        const QJsonObject dew = QJsonDocument::fromJson(configs.first().second).object();
        QCOMPARE(dew.value("device_class").toString(), QStringLiteral("temperature"));
        QCOMPARE(dew.value("unit_of_measurement").toString(), QStringLiteral("°C"));

        // Removal: the same topics, empty payloads.
        const QList<RetainedMessage> removals = discoveryRemovals(QStringLiteral("ha"), Serial);
        QCOMPARE(removals.size(), configs.size());
        for (qsizetype i = 0; i < removals.size(); ++i) {
            QCOMPARE(removals[i].first, configs[i].first);
            QVERIFY(removals[i].second.isEmpty());
        }
        // Every key the schema lists is published by some row, and the other way round.
        const QStringList meta{"time", "run", "line", "serial", "plausible"};
        for (auto it = readingKeys.begin(); it != readingKeys.end(); ++it)
            QVERIFY2(published.contains(it.key()) || meta.contains(it.key()), qPrintable(it.key()));
    }

    // The alarm message names every alarm, listed or not, in the schema's
    // shape; each gets a binary sensor whose template finds its entry, odd
    // names included.
    void alarmStateAndItsSensors()
    {
        AlarmRuleSet rules;
        AlarmRule warm;
        warm.id = QStringLiteral("room-warm");
        warm.level = AlarmLevel::Warning;
        AlarmRule odd;
        odd.id = QStringLiteral("it's:odd");
        odd.level = AlarmLevel::Alarm;
        rules.rules = {warm, odd};
        const QDateTime t(QDate(2026, 12, 13), QTime(10, 0), QTimeZone(3600));
        std::vector<AlarmState> listed(2);
        listed[0] = {QStringLiteral("it's:odd"), AlarmLevel::Alarm, true, false, t, 61.5, QStringLiteral("> 60")};
        listed[1] = {QStringLiteral("system:no-reply"), AlarmLevel::Alarm, false, false, t, std::nullopt,
                     QStringLiteral("60 s without a reply")};
        const QByteArray json = alarmStateJson(Serial, rules, listed, t);
        const QString mismatch = schemaMismatch(json, loadSchema(QStringLiteral(QVT_SCHEMA_DIR "/alarm.schema.json")));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch + " in " + json));
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        QCOMPARE(o.value("worst").toString(), QStringLiteral("alarm"));
        QCOMPARE(o.value("active").toInt(), 1);
        QCOMPARE(o.value("unacknowledged").toInt(), 2);
        const QJsonObject alarms = o.value("alarms").toObject();
        QCOMPARE(alarms.keys().size(), 7); // two rules, five system alarms
        QCOMPARE(alarms.value("room-warm").toObject().value("state").toString(), QStringLiteral("normal"));
        QCOMPARE(alarms.value("it's:odd").toObject().value("state").toString(), QStringLiteral("raised"));
        QCOMPARE(alarms.value("it's:odd").toObject().value("value").toDouble(), 61.5);
        QCOMPARE(alarms.value("it's:odd").toObject().value("since").toString(), QStringLiteral("2026-12-13T10:00:00+01:00"));
        QCOMPARE(alarms.value("system:no-reply").toObject().value("state").toString(), QStringLiteral("cleared"));

        DiscoveredDevice device{Serial, QStringLiteral("QVT-10"), QStringLiteral("3.12"), {}};
        const QList<RetainedMessage> configs =
            alarmDiscoveryConfigs(QStringLiteral("ha"), QStringLiteral("lab/qvt"), device, alarmIds(rules));
        QCOMPARE(configs.size(), 7);
        QCOMPARE(configs[1].first, QByteArray("ha/binary_sensor/qvt10_4242/alarm_it_s_odd/config"));
        QCOMPARE(configs[2].first, QByteArray("ha/binary_sensor/qvt10_4242/alarm_system_no-reply/config"));
        const QJsonObject c = QJsonDocument::fromJson(configs[1].second).object();
        QCOMPARE(c.value("state_topic").toString(), QStringLiteral("lab/qvt/4242/alarm"));
        QCOMPARE(c.value("device_class").toString(), QStringLiteral("problem"));
        QCOMPARE(c.value("value_template").toString(),
                 QStringLiteral("{{ 'ON' if value_json.alarms['it\\'s:odd'] is defined and value_json.alarms['it\\'s:odd'].active else 'OFF' }}"));
        QCOMPARE(c.value("device").toObject().value("identifiers").toArray().first().toString(), QStringLiteral("qvt10_4242"));
        const QList<RetainedMessage> removals = alarmDiscoveryRemovals(QStringLiteral("ha"), Serial, alarmIds(rules));
        QCOMPARE(removals.size(), 7);
        QCOMPARE(removals[1].first, configs[1].first);
        QVERIFY(removals[1].second.isEmpty());
    }

    void alarmAck_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("rule"); // empty: refused
        QTest::addColumn<QString>("userAndComment");
        QTest::newRow("whole") << QByteArray(R"({"rule":"room-warm","user":"anna","comment":"door shut"})")
                               << "room-warm" << "anna|door shut";
        QTest::newRow("rule only") << QByteArray(R"({"rule":"system:no-reply"})") << "system:no-reply" << "|";
        QTest::newRow("line breaks flattened") << QByteArray("{\"rule\":\"a\",\"comment\":\"x\\ny\"}") << "a" << "|x y";
        QTest::newRow("no rule") << QByteArray(R"({"comment":"x"})") << "" << "";
        QTest::newRow("not json") << QByteArray("room-warm") << "" << "";
        QTest::newRow("rule not a text") << QByteArray(R"({"rule":5})") << "" << "";
        QTest::newRow("too long") << QByteArray(R"({"rule":"a","comment":")") + QByteArray(5000, 'x') + "\"}" << "" << "";
    }
    void alarmAck()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, rule);
        QFETCH(QString, userAndComment);
        QString error;
        const std::optional<AlarmAck> ack = parseAlarmAck(payload, &error);
        QCOMPARE(ack.has_value(), !rule.isEmpty());
        if (ack) {
            QCOMPARE(ack->rule, rule);
            QCOMPARE(ack->user + u'|' + ack->comment, userAndComment);
        } else {
            QVERIFY(error.contains(QLatin1String("send {\"rule\"")));
        }
    }

    // A kept retained state: only its newest payload, said again after a
    // broker that forgot it comes back; and a subscription that comes back too.
    void retainedStateAndSubscriptionSurviveARestart()
    {
        Broker broker;
        MqttPublisher publisher;
        QSignalSpy arrived(&publisher, &MqttPublisher::messageArrived);
        publisher.start(optionsFor(broker.url()));
        publisher.setRetained("alarm", "first");
        publisher.setSubscriptions({"alarm/ack"});
        publisher.setStatus(Serial, MqttPublisher::Status::Online);
        publisher.setRetained("alarm", "second");
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
        QVERIFY(QTest::qWaitFor([&] { return retainedOn(broker.port(), "qvt/4242/alarm") == "second"; }, 5000));
        broker.stop();
        QVERIFY(QTest::qWaitFor([&] { return publisher.brokerState() != MqttPublisher::BrokerState::Connected; }, 5000));
        broker.start();
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 20000));
        QVERIFY(QTest::qWaitFor([&] { return retainedOn(broker.port(), "qvt/4242/alarm") == "second"; }, 5000));
        // The subscription is made again on the new connection: keep sending until it lands.
        QVERIFY(QTest::qWaitFor([&] {
            QProcess::execute(QStringLiteral("mosquitto_pub"), {"-p", QString::number(broker.port()), "-t", "qvt/4242/alarm/ack", "-m", "hello"});
            return !arrived.isEmpty();
        }, 10000));
        QCOMPARE(arrived.first().at(0).toByteArray(), QByteArray("alarm/ack"));
        QCOMPARE(arrived.first().at(1).toByteArray(), QByteArray("hello"));
    }

    // Announcements are retained, come again on every connection (a broker
    // that lost them gets them back) and can be taken back with empty payloads.
    void announcementsAreRetainedAndRenewed()
    {
        Broker broker;
        const QList<RetainedMessage> configs = {{"ha/sensor/qvt10_4242/a/config", "{\"a\":1}"},
                                                {"ha/sensor/qvt10_4242/b/config", "{\"b\":2}"}};
        auto retained = [&] {
            QList<QByteArray> out;
            for (const Received &r : retainedNow(broker.port(), "ha/#"))
                out << r.topic + ' ' + r.payload;
            std::sort(out.begin(), out.end());
            return out;
        };
        const QList<QByteArray> both{"ha/sensor/qvt10_4242/a/config {\"a\":1}", "ha/sensor/qvt10_4242/b/config {\"b\":2}"};
        MqttPublisher publisher;
        publisher.start(optionsFor(broker.url()));
        publisher.setAnnouncements(configs);
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(retained(), both, 5000);

        broker.stop(); // no persistence: the broker forgets them
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Unreachable, 10000));
        broker.start();
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(retained(), both, 5000);

        publisher.setAnnouncements({{"ha/sensor/qvt10_4242/a/config", {}}, {"ha/sensor/qvt10_4242/b/config", {}}});
        QTRY_COMPARE_WITH_TIMEOUT(retained(), QList<QByteArray>{}, 5000);
        QCOMPARE(publisher.droppedCount(), 0u);
    }

    // Readings published before and after the broker connection all arrive once,
    // in order, with their values; the retained status says "online".
    void everyReadingOnceInOrder()
    {
        Broker broker;
        Subscriber sub(broker.port(), "qvt/#");
        MqttPublisher publisher;
        const int count = 300;
        for (int line = 1; line <= 100; ++line)
            publisher.publishReading(reading(line)); // queued before start
        publisher.start(optionsFor(broker.url()));
        publisher.setStatus(Serial, MqttPublisher::Status::Online);
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
        for (int line = 101; line <= count; ++line)
            publisher.publishReading(reading(line));

        QVERIFY(sub.waitForCount(ReadingTopic, count, 15000));
        QTest::qWait(300); // nothing more comes
        const QList<Received> got = sub.messagesOn(ReadingTopic);
        QCOMPARE(got.size(), count);
        for (int i = 0; i < count; ++i) {
            const QJsonObject o = QJsonDocument::fromJson(got[i].payload).object();
            QCOMPARE(o.value("line").toInteger(), i + 1);
            QCOMPARE(o.value("serial").toInt(), int(Serial));
            QCOMPARE(o.value("dew_point_c").toDouble(), -10.0 + 0.25 * (i + 1));
            QCOMPARE(o.value("relative_humidity_pct").toDouble(), 45.5);
            QVERIFY(!o.contains("frost_point_c"));
            QCOMPARE(o.value("time").toString(), QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0), QTimeZone(7200)).addSecs(i + 1).toString(Qt::ISODate));
            QVERIFY(!got[i].retained);
        }
        QVERIFY(QTest::qWaitFor([&] { return !sub.messagesOn(StatusTopic).isEmpty(); }, 5000));
        QCOMPARE(sub.messagesOn(StatusTopic).last().payload, QByteArray("online"));
        QCOMPARE(publisher.droppedCount(), 0u);
    }

    // The broker goes away for 1.5 s while readings keep coming every 10 ms:
    // every reading arrives afterwards, in order (a resent one may repeat).
    void brokerRestartLosesNothing()
    {
        Broker::Config config;
        config.persistence = true;
        Broker broker(config);
        // The subscriber's session survives the restart, so it misses nothing either.
        auto sub = std::make_unique<Subscriber>(broker.port(), ReadingTopic, "tst-publish-sub", false);
        MqttPublisher publisher;
        QList<MqttPublisher::BrokerState> states;
        connect(&publisher, &MqttPublisher::brokerStateChanged, this,
                [&](MqttPublisher::BrokerState s, const QString &) { states.append(s); });
        publisher.start(optionsFor(broker.url()));
        publisher.setStatus(Serial, MqttPublisher::Status::Online);
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));

        qint64 line = 0;
        qint64 slowest = 0;
        QElapsedTimer phase;
        auto publishFor = [&](int ms) {
            phase.start();
            while (phase.elapsed() < ms) {
                QElapsedTimer call;
                call.start();
                publisher.publishReading(reading(++line));
                slowest = std::max(slowest, call.elapsed());
                QTest::qWait(10);
            }
        };
        publishFor(300);
        broker.stop();
        publishFor(1500);
        QVERIFY(publisher.brokerState() != MqttPublisher::BrokerState::Connected);
        broker.start();
        publishFor(300);

        QVERIFY2(QTest::qWaitFor([&] {
                     const QList<qint64> l = linesOf(sub->messagesOn(ReadingTopic));
                     return !l.isEmpty() && l.contains(line);
                 }, 20000),
                 qPrintable(QStringLiteral("last line %1 never arrived").arg(line)));
        QTest::qWait(200);
        const QList<qint64> got = linesOf(sub->messagesOn(ReadingTopic));
        qint64 expected = 1;
        int repeats = 0;
        for (const qint64 l : got) {
            if (l < expected) { // sent again after the reconnect: seen before
                ++repeats;
                continue;
            }
            QCOMPARE(l, expected); // nothing skipped, nothing out of order
            ++expected;
        }
        QCOMPARE(expected - 1, line);
        qInfo("%lld readings, %d repeated after the restart, slowest publish call %lld ms", line, repeats, slowest);
        QVERIFY(states.contains(MqttPublisher::BrokerState::Unreachable));
        QCOMPARE(publisher.brokerState(), MqttPublisher::BrokerState::Connected);
        QCOMPARE(publisher.droppedCount(), 0u);
        // A call that waited for the network would take seconds while the broker is down.
        QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
    }

    // The path to the broker dies while messages are on their way and never
    // acknowledged: they are sent again on the next connection, in order.
    void cutConnectionResendsUnacknowledged()
    {
        Broker broker;
        Subscriber sub(broker.port(), ReadingTopic);
        CutProxy proxy(broker.port());
        MqttPublisher publisher;
        publisher.start(optionsFor(QStringLiteral("mqtt://127.0.0.1:%1").arg(proxy.port())));
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
        for (int line = 1; line <= 50; ++line)
            publisher.publishReading(reading(line));
        QVERIFY(sub.waitForCount(ReadingTopic, 50, 10000));

        proxy.hold();
        for (int line = 51; line <= 100; ++line)
            publisher.publishReading(reading(line));
        QTest::qWait(300); // the first of them are handed over and wait for an acknowledgement
        QCOMPARE(sub.messagesOn(ReadingTopic).size(), 50);
        proxy.cut();

        QVERIFY(sub.waitForCount(ReadingTopic, 100, 15000));
        QTest::qWait(300);
        QList<qint64> expected;
        for (int line = 1; line <= 100; ++line)
            expected.append(line);
        QCOMPARE(linesOf(sub.messagesOn(ReadingTopic)), expected);
        QCOMPARE(publisher.brokerState(), MqttPublisher::BrokerState::Connected);
    }

    void authentication_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password") << QByteArray("Corr3ct-horse") << true;
        QTest::newRow("wrong password") << QByteArray("wr0ng-Pa55") << false;
    }

    // A refused password gives one clear message and publishing calls still return at once.
    void authentication()
    {
        QFETCH(QByteArray, password);
        QFETCH(bool, accepted);
        Broker::Config config;
        config.user = "lab";
        config.password = "Corr3ct-horse";
        Broker broker(config);
        MqttOptions o = optionsFor(broker.url());
        o.user = QStringLiteral("lab");
        o.password = password;
        MqttPublisher publisher;
        QSignalSpy spy(&publisher, &MqttPublisher::brokerStateChanged);
        publisher.start(o);
        publisher.setStatus(Serial, MqttPublisher::Status::Online);
        const auto expected = accepted ? MqttPublisher::BrokerState::Connected : MqttPublisher::BrokerState::AuthFailed;
        QVERIFY(waitForState(publisher, expected, 10000));
        if (accepted)
            return;
        QVERIFY(QTest::qWaitFor([&] { return publisher.failedAttempts() >= 3; }, 10000)); // two more refused attempts
        int authMessages = 0;
        for (const QList<QVariant> &args : spy) {
            const QString text = args.at(1).toString();
            QVERIFY2(!text.contains(QString::fromUtf8(password)), qPrintable(text));
            if (args.at(0).value<MqttPublisher::BrokerState>() == MqttPublisher::BrokerState::AuthFailed) {
                ++authMessages;
                QVERIFY2(text.contains("authentication failed") && text.contains("not authorised"), qPrintable(text));
            }
        }
        QCOMPARE(authMessages, 1);
        QElapsedTimer t;
        t.start();
        for (int line = 1; line <= 1000; ++line)
            publisher.publishReading(reading(line));
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(publisher.queuedCount(), 1000);
    }

    void unreachable_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listens") << QStringLiteral("mqtt://127.0.0.1:%1").arg(freeLoopbackPort()) << "Connection refused";
        QTest::newRow("unknown host") << QStringLiteral("mqtt://no-such-host.invalid:1883") << "not found";
    }

    void unreachable()
    {
        QFETCH(QString, url);
        QFETCH(QString, reason);
        MqttPublisher publisher;
        QSignalSpy spy(&publisher, &MqttPublisher::brokerStateChanged);
        publisher.start(optionsFor(url));
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Unreachable, 15000));
        // More attempts, no more messages.
        QVERIFY(QTest::qWaitFor([&] { return publisher.failedAttempts() >= 3; }, 15000));
        int unreachableMessages = 0;
        for (const QList<QVariant> &args : spy)
            if (args.at(0).value<MqttPublisher::BrokerState>() == MqttPublisher::BrokerState::Unreachable)
                ++unreachableMessages;
        QCOMPARE(unreachableMessages, 1);
        QVERIFY2(publisher.brokerStateText().startsWith("unreachable: " + url) && publisher.brokerStateText().contains(reason),
                 qPrintable(publisher.brokerStateText()));
    }

    // A full queue drops the oldest readings, counts them and says so; the rest go out in order.
    void overflowIsCountedAndReported()
    {
        Broker broker;
        Subscriber sub(broker.port(), ReadingTopic);
        MqttOptions o = optionsFor(broker.url());
        o.queueLimit = 50;
        MqttPublisher publisher;
        QSignalSpy dropped(&publisher, &MqttPublisher::readingsDropped);
        publisher.start(o);
        // No event runs before the loop ends, so the connection cannot be up yet.
        for (int line = 1; line <= 80; ++line)
            publisher.publishReading(reading(line));
        QCOMPARE(publisher.droppedCount(), 30u);
        QCOMPARE(publisher.queuedCount(), 50);
        QVERIFY(dropped.size() >= 1); // the first loss is told at once
        QVERIFY2(dropped.first().at(1).toString().contains("queue is full"), qPrintable(dropped.first().at(1).toString()));
        QVERIFY(sub.waitForCount(ReadingTopic, 50, 10000));
        QList<qint64> expected;
        for (int line = 31; line <= 80; ++line)
            expected.append(line);
        QCOMPARE(linesOf(sub.messagesOn(ReadingTopic)), expected);
        // Losses not yet told (reports come at most every 10 s) are told at the latest on stop.
        QSignalSpy stopped(&publisher, &MqttPublisher::stopped);
        publisher.stop();
        QVERIFY(stopped.wait(5000));
        QCOMPARE(dropped.last().at(0).toULongLong(), 30u);
        QVERIFY(dropped.size() <= 2);
    }

    // Retained status through a session, an orderly stop, and the last will of a killed process.
    void statusAndLastWill()
    {
        Broker broker;
        {
            MqttPublisher publisher;
            QSignalSpy stopped(&publisher, &MqttPublisher::stopped);
            publisher.start(optionsFor(broker.url()));
            publisher.setStatus(Serial, MqttPublisher::Status::Online);
            QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
            auto retained = [&](const QByteArray &topic) { return retainedOn(broker.port(), topic); };
            QTRY_COMPARE_WITH_TIMEOUT(retained(StatusTopic), QByteArray("online"), 5000);
            publisher.setStatus(Serial, MqttPublisher::Status::Lost);
            QTRY_COMPARE_WITH_TIMEOUT(retained(StatusTopic), QByteArray("lost"), 5000);
            publisher.publishReading(reading(1));
            publisher.stop();
            QVERIFY(stopped.wait(5000));
            QCOMPARE(retained(StatusTopic), QByteArray("offline"));
            QCOMPARE(publisher.droppedCount(), 0u);
        }

        // A process that dies without a word: the broker publishes its will.
        const QByteArray childTopic = "qvt/4343/status";
        Subscriber sub(broker.port(), childTopic);
        QProcess child;
        child.start(QStringLiteral(QVT_PUBLISH_CHILD), {broker.url(), QStringLiteral("4343")});
        QVERIFY(child.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] {
            const QList<Received> m = sub.messagesOn(childTopic);
            return !m.isEmpty() && m.last().payload == "online";
        }, 10000));
        QTest::qWait(200); // the status is published right after the reconnection that set the will
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QVERIFY(QTest::qWaitFor([&] {
            const QList<Received> m = sub.messagesOn(childTopic);
            return !m.isEmpty() && m.last().payload == "offline";
        }, 10000));
        Subscriber fresh(broker.port(), childTopic);
        QVERIFY(fresh.waitForCount(childTopic, 1, 5000));
        QCOMPARE(fresh.messagesOn(childTopic).last().payload, QByteArray("offline"));
        QVERIFY(fresh.messagesOn(childTopic).last().retained);
    }

    // A clean stop that exits at once says "offline" once: the DISCONNECT
    // reaches the broker before the process ends, so the will is dropped.
    void cleanStopSaysOfflineOnce()
    {
        Broker broker;
        const QByteArray childTopic = "qvt/4344/status";
        Subscriber sub(broker.port(), childTopic);
        QProcess child;
        child.start(QStringLiteral(QVT_PUBLISH_CHILD), {broker.url(), QStringLiteral("4344")});
        QVERIFY(child.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] {
            const QList<Received> m = sub.messagesOn(childTopic);
            return !m.isEmpty() && m.last().payload == "online";
        }, 10000));
        QTest::qWait(200);
        child.write("stop\n");
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitCode(), 0);
        auto offlines = [&] {
            int n = 0;
            for (const Received &m : sub.messagesOn(childTopic))
                n += m.payload == "offline";
            return n;
        };
        QVERIFY(QTest::qWaitFor([&] { return offlines() >= 1; }, 5000));
        // A will would follow within the broker's keep-alive handling of the
        // cut socket: a cut connection is noticed at once on loopback.
        QTest::qWait(1000);
        QCOMPARE(offlines(), 1);
    }

    // A broker restarted without its store has forgotten the retained status
    // while readings go on: the status is said again on the new connection.
    void statusSaidAgainAfterBrokerRestart()
    {
        Broker broker;
        MqttPublisher publisher;
        publisher.start(optionsFor(broker.url()));
        publisher.setStatus(Serial, MqttPublisher::Status::Online);
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 10000));
        // Each look takes a subscription of its own: bounded by time, not by a count of looks.
        auto online = [&] { return retainedOn(broker.port(), StatusTopic) == "online"; };
        QVERIFY(QTest::qWaitFor(online, 5000));
        broker.stop();
        QVERIFY(QTest::qWaitFor(
            [&] { return publisher.brokerState() != MqttPublisher::BrokerState::Connected; }, 5000));
        broker.start();
        QVERIFY(waitForState(publisher, MqttPublisher::BrokerState::Connected, 20000));
        publisher.publishReading(reading(1));
        QVERIFY(QTest::qWaitFor(online, 5000));
    }

    void tls_data()
    {
        QTest::addColumn<bool>("rightCa");
        QTest::addColumn<bool>("insecure");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("client"); // 0: no client certificate asked; 1: asked and given; 2: asked, not given
        QTest::newRow("the broker's CA") << true << false << true << "connected to mqtts://127.0.0.1:" << 0;
        QTest::newRow("another CA") << false << false << false << "certificate verify failed" << 0;
        QTest::newRow("another CA, --mqtt-insecure") << false << true << true << "INSECURE" << 0;
        QTest::newRow("client certificate") << true << false << true << "connected to mqtts://127.0.0.1:" << 1;
        QTest::newRow("client certificate asked, none given") << true << false << false << "unreachable" << 2;
    }

    void tls()
    {
        QFETCH(bool, rightCa);
        QFETCH(bool, insecure);
        QFETCH(bool, connects);
        QFETCH(QString, text);
        QFETCH(int, client);
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            QSKIP("openssl is not installed");
        QTemporaryDir dir;
        const QString ec = QStringLiteral("ec"), curve = QStringLiteral("ec_paramgen_curve:prime256v1");
        for (const QString &ca : {QStringLiteral("ca"), QStringLiteral("other")}) {
            const QString err = runOpenssl(dir.path(), {"req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-days", "2",
                                                        "-keyout", ca + ".key", "-out", ca + ".crt", "-subj", "/CN=qvt test " + ca});
            QVERIFY2(err.isEmpty(), qPrintable(err));
        }
        QFile ext(dir.filePath("san.ext"));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        QString err = runOpenssl(dir.path(), {"req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", "server.key",
                                              "-out", "server.csr", "-subj", "/CN=127.0.0.1"});
        QVERIFY2(err.isEmpty(), qPrintable(err));
        err = runOpenssl(dir.path(), {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                                      "-days", "2", "-out", "server.crt", "-extfile", "san.ext"});
        QVERIFY2(err.isEmpty(), qPrintable(err));

        if (client == 1) {
            err = runOpenssl(dir.path(), {"req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-keyout", "client.key",
                                          "-out", "client.csr", "-subj", "/CN=qvt10 client"});
            QVERIFY2(err.isEmpty(), qPrintable(err));
            err = runOpenssl(dir.path(), {"x509", "-req", "-in", "client.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                          "-CAcreateserial", "-days", "2", "-out", "client.crt"});
            QVERIFY2(err.isEmpty(), qPrintable(err));
        }

        Broker::Config config;
        config.certFile = dir.filePath("server.crt");
        config.keyFile = dir.filePath("server.key");
        if (client != 0)
            config.clientCaFile = dir.filePath("ca.crt");
        Broker broker(config);
        MqttOptions o = optionsFor(QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()));
        o.caFile = dir.filePath(rightCa ? "ca.crt" : "other.crt");
        if (client == 1) {
            o.certFile = dir.filePath("client.crt");
            o.keyFile = dir.filePath("client.key");
        }
        o.insecure = insecure;
        MqttPublisher publisher;
        publisher.start(o);
        QVERIFY(waitForState(publisher, connects ? MqttPublisher::BrokerState::Connected : MqttPublisher::BrokerState::Unreachable, 10000));
        QVERIFY2(publisher.brokerStateText().contains(text), qPrintable(publisher.brokerStateText()));
    }
};

QTEST_GUILESS_MAIN(TestPublish)
#include "tst_publish.moc"
