// The site page without a browser: the table on its own (bounds, bad
// messages, removals), then the program with --site against a real broker
// and fake instruments published with mosquitto_pub, read over HTTP and
// over the WebSocket.
#include "SiteTable.h"

#include "MqttTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <functional>

using namespace qvt::web;
using namespace qvt::test;

namespace {

// Pulls the "instruments" array out of a table's JSON. Text that does not parse, or has no such
// key, gives an empty array, so a comparison against it fails instead of stopping the test.
QJsonArray instruments(const QByteArray &json) { return QJsonDocument::fromJson(json).object().value("instruments").toArray(); }

// Lists each entry's serial in order, so one comparison checks both which instruments are present
// and how they are ranked. An entry without a numeric serial counts as 0.
QList<int> serials(const QJsonArray &list)
{
    QList<int> out;
    for (const QJsonValue &v : list)
        out << v.toObject().value("serial").toInt();
    return out;
}

// Linear search by serial. It returns an empty object when nothing matches, so later value() calls
// read as undefined and the checks that follow fail cleanly.
QJsonObject find(const QJsonArray &list, int serial)
{
    for (const QJsonValue &v : list)
        if (v.toObject().value("serial").toInt() == serial)
            return v.toObject();
    return {};
}

// Alarm message for serial 23: one raised, unacknowledged alarm-level rule and one cleared warning
// rule, so a test can show that only the active rule reaches the table.
const QByteArray ActiveAlarm = "{\"time\":\"2026-12-14T01:00:00+01:00\",\"serial\":23,\"worst\":\"alarm\",\"active\":1,\"unacknowledged\":2, \"alarms\":{\"dew-high\":{\"state\":\"raised\",\"active\":true,\"acknowledged\":false,\"level\":\"alarm\",\"value\":4.5,\"limit\":\"> 4\"}, \"rh-low\":{\"state\":\"cleared\",\"active\":false,\"acknowledged\":false,\"level\":\"warning\",\"limit\":\"< 20\"}}}";
// Alarm message for serial 22 whose only active rule is a warning, so it ranks below serial 23 and
// above instruments with no alarms.
const QByteArray ActiveWarning = "{\"time\":\"2026-12-14T01:00:00+01:00\",\"serial\":22,\"worst\":\"warning\",\"active\":1,\"unacknowledged\":1, \"alarms\":{\"system:no-reply\":{\"state\":\"raised\",\"active\":true,\"acknowledged\":false,\"level\":\"warning\",\"limit\":\"60 s without a reply\"}}}";

// Runs the command-line publisher once per message at QoS 1 and waits for it to exit, so messages
// reach the broker in the order they are sent. A failed check here only returns from this helper,
// so the caller carries on.
void publish(quint16 port, const QByteArray &topic, const QByteArray &payload, bool retain = true)
{
    QProcess p;
    QStringList args{QStringLiteral("-p"), QString::number(port), QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                     QString::fromUtf8(topic), QStringLiteral("-m"), QString::fromUtf8(payload)};
    // -r makes the broker keep the message as the topic's retained value. A client that subscribes
    // later still receives it.
    if (retain)
        args << QStringLiteral("-r");
    p.start(QStringLiteral("mosquitto_pub"), args);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
}

} // namespace

class TestSite : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a topic with a message the table must refuse and count: broken or wrongly
    // shaped JSON, an unknown status word, serials that are not numbers, 70000 or negative, leaves
    // and prefixes it does not follow, and a reading of just over 70000 bytes.
    void tableLeavesOutWhatItCannotRead_data()
    {
        QTest::addColumn<QByteArray>("topic");
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("reading not JSON") << QByteArray("qvt/5/reading") << QByteArray("{\"dew_point_c\":");
        QTest::newRow("reading an array") << QByteArray("qvt/5/reading") << QByteArray("[1,2]");
        QTest::newRow("unknown status") << QByteArray("qvt/5/status") << QByteArray("sleeping");
        QTest::newRow("serial not a number") << QByteArray("qvt/abc/status") << QByteArray("online");
        QTest::newRow("serial too large") << QByteArray("qvt/70000/status") << QByteArray("online");
        QTest::newRow("serial negative") << QByteArray("qvt/-1/status") << QByteArray("online");
        QTest::newRow("other leaf") << QByteArray("qvt/5/alarm/ack") << QByteArray("{}");
        QTest::newRow("other prefix") << QByteArray("lab/5/status") << QByteArray("online");
        QTest::newRow("discovery not JSON") << QByteArray("homeassistant/sensor/qvt10_5/dew_point_c/config") << QByteArray("<x>");
        QTest::newRow("oversize") << QByteArray("qvt/5/reading") << QByteArray("{\"a\":\"" + QByteArray(70000, 'x') + "\"}");
    }
    void tableLeavesOutWhatItCannotRead()
    {
        QFETCH(QByteArray, topic);
        QFETCH(QByteArray, payload);
        SiteTable table;
        // A known instrument goes in first, so the test can show that a refused message neither
        // adds an entry nor disturbs this one.
        QVERIFY(table.take("qvt/5/status", "online"));
        QVERIFY(!table.take(topic, payload));
        // The refusal is counted once, both on the object and in the "ignored" field of the JSON
        // the page reads.
        QCOMPARE(table.ignored(), 1u);
        QCOMPARE(serials(instruments(table.json())), QList<int>{5});
        QCOMPARE(QJsonDocument::fromJson(table.json()).object().value("ignored").toInt(), 1);
    }

    void tableIsBoundedAndForgetsRemovedInstruments()
    {
        // The third argument caps the table at three instruments. The fourth new serial is
        // refused, and the table then reports itself full.
        SiteTable table(QStringLiteral("qvt"), QStringLiteral("homeassistant"), 3);
        for (int s : {1, 2, 3})
            QVERIFY(table.take("qvt/" + QByteArray::number(s) + "/status", "online"));
        QVERIFY(!table.take("qvt/4/status", "online"));
        QCOMPARE(table.size(), 3);
        QVERIFY(QJsonDocument::fromJson(table.json()).object().value("full").toBool());
        QVERIFY(table.take("qvt/2/reading", "{\"dew_point_c\":1.5}")); // a known one still changes
        // An empty retained message clears the topic: the instrument is gone for good.
        QVERIFY(table.take("qvt/2/status", ""));
        // Clearing an instrument's discovery config also removes it. With serial 2 cleared by
        // status and serial 3 by config, only serial 1 is left of the three.
        QVERIFY(table.take("homeassistant/sensor/qvt10_3/dew_point_c/config", ""));
        QCOMPARE(serials(instruments(table.json())), QList<int>{1});
        // Now that there is room, the serial refused earlier is accepted, leaving serials 1 and 4.
        QVERIFY(table.take("qvt/4/status", "online"));
        QCOMPARE(table.size(), 2);
    }

    // Only http and https URLs with a host pass into the "url" field. Another scheme, or a URL
    // with no host, is shown as empty text.
    void linkIsOnlyAWebPage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("http") << "http://lab-7:8080/" << "http://lab-7:8080/";
        QTest::newRow("https") << "https://lab-7.example/" << "https://lab-7.example/";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>" << "";
        QTest::newRow("no host") << "http:///x" << "";
    }
    void linkIsOnlyAWebPage()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        SiteTable table;
        // The link comes in the device block of a discovery config, which is also where the name
        // comes from. The serial, 7, is taken from the topic.
        const QJsonObject config{{"device", QJsonObject{{"name", "QVT10 7"}, {"configuration_url", url}}}};
        QVERIFY(table.take("homeassistant/sensor/qvt10_7/dew_point_c/config", QJsonDocument(config).toJson()));
        // A fresh table holds only this instrument, so it is at index 0.
        QCOMPARE(instruments(table.json()).at(0).toObject().value("url").toString(), shown);
    }

    // Each row is a combination of options that must be refused, together with the text expected
    // on standard error.
    void siteOptionsAreChecked_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("no --http") << QStringList{"--site", "mqtt://127.0.0.1:1"} << "--site needs --http";
        QTest::newRow("with --port") << QStringList{"--site", "mqtt://127.0.0.1:1", "--http", "0", "--port", "/dev/null"} << "--site and --port";
        QTest::newRow("with --mqtt") << QStringList{"--site", "mqtt://127.0.0.1:1", "--http", "0", "--mqtt", "mqtt://127.0.0.1:1"}
                                     << "--site and --mqtt";
        QTest::newRow("not MQTT") << QStringList{"--site", "http://127.0.0.1:1", "--http", "0"} << "--site: 'http://127.0.0.1:1' is not an MQTT URL";
        QTest::newRow("cafile without TLS") << QStringList{"--site", "mqtt://127.0.0.1:1", "--http", "0", "--mqtt-cafile", "/etc/hostname"}
                                            << "--mqtt-cafile needs an mqtts:// URL";
    }
    void siteOptionsAreChecked()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        QProcess p;
        p.start(QStringLiteral(QVT10D_PROGRAM), QStringList{QStringLiteral("--headless")} + args);
        QVERIFY(p.waitForFinished(20000));
        // Exit code 2 marks refused options, which is different from a crash or a normal end. The
        // message is matched by substring, so the wording around it may change.
        QCOMPARE(p.exitCode(), 2);
        const QString text = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(text.contains(error), qPrintable(text));
    }

    // The program against a broker: fake instruments, the table over HTTP, ordered by trouble.
    void siteShowsEveryInstrumentTroubleFirst()
    {
        Broker broker;
        // freeLoopbackPort picks the port for the program's HTTP side, and the broker's own port
        // is handed to the publisher below.
        const quint16 httpPort = freeLoopbackPort();
        QProcess site;
        // The program's standard error goes straight into the test's own output, so a failure
        // shows the program's messages.
        site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        site.start(QStringLiteral(QVT10D_PROGRAM), {QStringLiteral("--headless"), QStringLiteral("--site"), broker.url(),
                                                    QStringLiteral("--http"), QStringLiteral("127.0.0.1:%1").arg(httpPort)});
        QVERIFY(site.waitForStarted(10000));
        // The guard stops the program however the test ends, including on a failed check, so no
        // program outlives the run.
        auto cleanup = qScopeGuard([&] { site.terminate(); site.waitForFinished(10000); });
        // Publishing starts only once the HTTP port accepts connections, which shows the program
        // is up.
        QTRY_VERIFY_WITH_TIMEOUT(portAccepts(httpPort), 20000);

        const quint16 p = broker.port();
        // Five fake instruments: 21 online with a reading and a config giving its name and link,
        // 22 with a warning, 23 with an alarm, 24 not replying, and 25 with a reading that is not
        // JSON.
        publish(p, "qvt/21/status", "online");
        publish(p, "qvt/21/reading", "{\"serial\":21,\"dew_point_c\":-3.25,\"ambient_temperature_c\":21.5,\"relative_humidity_pct\":40.1}", false);
        publish(p, "homeassistant/sensor/qvt10_21/dew_point_c/config",
                "{\"name\":\"Dew point\",\"state_topic\":\"qvt/21/reading\",\"device\":{\"name\":\"QVT10 21\",\"model\":\"QVT10\",\"configuration_url\":\"http://lab-21:8080/\"}}");
        publish(p, "qvt/22/status", "online");
        publish(p, "qvt/22/alarm", ActiveWarning);
        publish(p, "qvt/23/status", "online");
        publish(p, "qvt/23/alarm", ActiveAlarm);
        publish(p, "qvt/24/status", "no-reply");
        publish(p, "qvt/25/status", "online");
        publish(p, "qvt/25/reading", "{\"dew_point_c\":", false);

        QNetworkAccessManager net;
        // Fetches /api/site once and returns the body. It waits up to ten seconds for the reply to
        // finish.
        auto table = [&] {
            QNetworkReply *r = net.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/site").arg(httpPort))));
            QSignalSpy done(r, &QNetworkReply::finished);
            done.wait(10000);
            r->deleteLater();
            return r->readAll();
        };
        // Trouble comes first: 23 with an alarm, then 22 with a warning, then 24, which is not
        // measuring, then the online 21 and 25 by serial. The check is retried until every message
        // has been taken in.
        QTRY_COMPARE_WITH_TIMEOUT(serials(instruments(table())), (QList<int>{23, 22, 24, 21, 25}), 20000);
        QByteArray json = table();
        const QJsonArray list = instruments(json);
        // Serial 25 is listed as soon as its status arrives, so its bad reading may still be on
        // the way when the order already matches. The ignored count is therefore waited for on its
        // own.
        QTRY_COMPARE_WITH_TIMEOUT(QJsonDocument::fromJson(table()).object().value("ignored").toInt(), 1, 10000);

        // Instrument 21's name and link come from its discovery config, and its values come from
        // the reading.
        const QJsonObject i21 = find(list, 21);
        QCOMPARE(i21.value("status").toString(), QStringLiteral("online"));
        QCOMPARE(i21.value("name").toString(), QStringLiteral("QVT10 21"));
        QCOMPARE(i21.value("url").toString(), QStringLiteral("http://lab-21:8080/"));
        const QJsonObject v = i21.value("values").toObject();
        QCOMPARE(v.value("dew_point_c").toDouble(), -3.25);
        QCOMPARE(v.value("ambient_temperature_c").toDouble(), 21.5);
        QCOMPARE(v.value("relative_humidity_pct").toDouble(), 40.1);

        // Only the active alarm is shown; the cleared one waits on the instrument's own page.
        const QJsonArray alarms = find(list, 23).value("alarms").toArray();
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(alarms.at(0).toObject().value("id").toString(), QStringLiteral("dew-high"));
        QCOMPARE(alarms.at(0).toObject().value("level").toString(), QStringLiteral("alarm"));
        QCOMPARE(alarms.at(0).toObject().value("limit").toString(), QStringLiteral("> 4"));
        QCOMPARE(find(list, 22).value("worst").toString(), QStringLiteral("warning"));

        // The page's live table comes over the WebSocket, whole.
        QWebSocket socket;
        // The spy is attached before opening, so the first message, which is sent on connect,
        // cannot be missed.
        QSignalSpy message(&socket, &QWebSocket::textMessageReceived);
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/site-live").arg(httpPort)));
        QVERIFY(message.wait(10000));
        // The first message already carries the whole table in trouble order, as the HTTP view
        // gives it.
        QCOMPARE(serials(instruments(message.first().first().toString().toUtf8())), (QList<int>{23, 22, 24, 21, 25}));

        // An instrument's program ends (its will says offline): down among those not measuring, by serial.
        publish(p, "qvt/21/status", "offline");
        // 21 now ranks before 24 because both are not measuring and are ordered by serial. 25
        // stays at the end as the only online instrument.
        QTRY_COMPARE_WITH_TIMEOUT(serials(instruments(table())), (QList<int>{23, 22, 21, 24, 25}), 20000);
        QCOMPARE(find(instruments(table()), 21).value("status").toString(), QStringLiteral("offline"));
        // and the browser hears of it without asking.
        QTRY_VERIFY_WITH_TIMEOUT(serials(instruments(message.last().first().toString().toUtf8())) == (QList<int>{23, 22, 21, 24, 25}), 10000);
        // The "broker" flag is true while the program holds its broker connection.
        QVERIFY(QJsonDocument::fromJson(table()).object().value("broker").toBool());

        // The broker goes away: the page must not pass old values off as live ones.
        broker.stop();
        // Once the broker stops, the flag drops but all five instruments stay listed, so the page
        // can mark their values as old instead of dropping them.
        QTRY_VERIFY_WITH_TIMEOUT(!QJsonDocument::fromJson(table()).object().value("broker").toBool(), 20000);
        QCOMPARE(instruments(table()).size(), 5);
        // The program must reconnect on its own and still be running. The 30-second wait allows
        // for its reconnect delay.
        broker.start();
        QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(table()).object().value("broker").toBool(), 30000);
        QCOMPARE(site.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestSite)
#include "tst_site.moc"
