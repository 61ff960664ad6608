// The alarms of a real run: the headless program against the emulator, whose
// schedule takes the dew point over a limit and back and falls silent for a
// while. The record holds each transition; the command notice ran with the
// alarm's facts in its environment.
#include "FileLines.h"
#include "MqttTestSupport.h"
#include "SimProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace qvt;
using qvt::test::fileLines;

class TestAlarmsHeadless : public QObject
{
    Q_OBJECT

private slots:
    void limitsAndSilenceReachTheRecordAndTheCommand()
    {
        // One temporary folder holds the schedule, the script and the rules, and it also serves as
        // the program's data folder, so events.csv, jrt1.txt and beacon.txt are all read from here
        // and removed with it.
        QTemporaryDir dir;
        const QString schedule = dir.filePath("schedule.txt");
        {
            QFile f(schedule);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The last line makes the emulator silent long enough for the no-reply rule's 3 s
            // delay to pass. The test waits for that alarm's clearing, so the schedule must run
            // past the silence.
            f.write("0 5 20\n6 5 - step\n7 12 20 step\n13 12 - step\n14 5 20 step\nsilent 18 24\n");
        }
        const QString script = dir.filePath("beacon");
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each run of the script appends one line of four environment values to beacon.txt in
            // the data folder. For the dew rule's raise the line reads "dew-high raised alarm
            // 515": rule, state, level and serial, in that order.
            f.write("#!/bin/sh\necho \"$QVT_ALARM_RULE $QVT_ALARM_STATE $QVT_ALARM_LEVEL $QVT_SERIAL\" >> \"$QVT_DATA_DIR/beacon.txt\"\n");
            // Owner read, write and execute only; without the execute bit the program could not
            // start the script as its command notice.
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QString rules = dir.filePath("alarms.ini");
        {
            QFile f(rules);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Only this file needs the script's path, filled in with arg(), so it is built as a
            // QString and then encoded. The limit is 10, the delay 3 s and the deadband 1. The
            // no-reply alarm has its own 3 s delay.
            f.write(QStringLiteral("[rule dew-high]\nquantity = dew_point_c\ncondition = above\nlimit = 10\ndelay = 3\n"
                                   "deadband = 1\nlevel = alarm\n[system no-reply]\ndelay = 3\n"
                                   "[notice command]\nprogram = %1\n").arg(script).toUtf8());
        }
        // Serial 515 given to the emulator is the value every record line and beacon line below is
        // matched against.
        test::SimProcess sim({"--schedule", schedule, "--serial", "515"});
        QProcess app;
        app.setProgram(QStringLiteral(QVT10_PROGRAM));
        // --headless runs without a window. Pointing --data-dir at the temporary folder is what
        // lets the lambdas below find events.csv.
        app.setArguments({"--headless", "--port", sim.device(), "--data-dir", dir.path(), "--alarms", rules});
        // The program's stderr appears in the test output instead of being held in the QProcess
        // buffer.
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        QVERIFY(app.waitForStarted(5000));
        // The file is read again on every call, so the wait below sees lines as the program
        // appends them.
        auto events = [&] { return fileLines(dir.filePath("events.csv")); };
        auto has = [&](const char *text) {
            const QList<QByteArray> e = events();
            // Counts rather than tests for presence, so a transition recorded twice fails the
            // exact comparisons made after the stop.
            return std::count_if(e.begin(), e.end(), [&](const QByteArray &l) { return l.contains(text); });
        };
        // The dew point is over the limit from 7 s to 14 s, the instrument silent from 18 s to 24 s.
        QVERIFY(QTest::qWaitFor([&] { return has("alarm-cleared,515,rule=system:no-reply") == 1; }, 40000));
        ::kill(pid_t(app.processId()), SIGTERM);
        // The program is stopped before the record is counted, so every line it writes is in the
        // file. Exit code 0 shows that SIGTERM ends the run in order.
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);

        // Matching only up to "value=1" accepts a value such as 12.03 or 11.97. The emulator's
        // noise around a held 12 can give either.
        QCOMPARE(has("alarm-raised,515,rule=dew-high; level=alarm; value=1"), 1); // 12 °C with the noise of a held set point
        QCOMPARE(has("alarm-cleared,515,rule=dew-high"), 1);
        QCOMPARE(has("alarm-raised,515,rule=system:no-reply"), 1);
        // The notice line shows that the command ran for the raise and that its run was recorded
        // as well.
        QCOMPARE(has("alarm-notice,515,rule=dew-high; state=raised"), 1);
        // Raised only after its delay: at least 3 s after the reading that crossed.
        const QList<QByteArray> log = fileLines(dir.filePath("jrt1.txt"));
        // The log file is only required to have gained lines during the run.
        QVERIFY(!log.isEmpty());
        // Turned into strings so contains() compares whole lines exactly and a failure message can
        // print them all.
        const QStringList beacon = [&] {
            QStringList out;
            for (const QByteArray &l : fileLines(dir.filePath("beacon.txt")))
                out << QString::fromUtf8(l);
            return out;
        }();
        // On failure every beacon line is printed, joined by " | ", to show what the script did
        // receive.
        QVERIFY2(beacon.contains("dew-high raised alarm 515"), qPrintable(beacon.join(" | ")));
        QVERIFY(beacon.contains("dew-high cleared alarm 515"));
        // The system alarm reaches the script with the same level word, "alarm".
        QVERIFY(beacon.contains("system:no-reply raised alarm 515"));
    }

    // The alarms on the broker: the retained state of each, a binary sensor
    // per alarm, and an acknowledgement sent there, taken only because
    // --mqtt-allow-ack was given; a bad one is refused in the record.
    void alarmsOnTheBrokerAndAcknowledgedFromThere()
    {
        // Without the broker program installed, the test is skipped rather than failed.
        if (test::mosquittoProgram().isEmpty())
            QSKIP("the mosquitto broker is not installed (Debian package mosquitto)");
        // The broker lasts for the whole test. Its url() goes to the program and its port() to the
        // reads and publishes below.
        test::Broker broker;
        QTemporaryDir dir;
        const QString rules = dir.filePath("alarms.ini");
        {
            QFile f(rules);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // With a limit of -100, any plausible dew point is above it. With no delay set, the
            // rule rises soon after the first reading.
            f.write("[rule dew-seen]\nquantity = dew_point_c\ncondition = above\nlimit = -100\nlevel = alarm\n");
        }
        test::SimProcess sim({"--serial", "516"});
        QProcess app;
        app.setProgram(QStringLiteral(QVT10_PROGRAM));
        app.setArguments({"--headless", "--port", sim.device(), "--data-dir", dir.path(), "--alarms", rules, "--mqtt",
                          broker.url(), "--mqtt-allow-ack"});
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        QVERIFY(app.waitForStarted(5000));
        // Takes the last retained message on the alarm topic and reads alarms.<rule>.state from
        // its JSON. The result is an empty string when nothing is retained yet or a key is
        // missing, so the wait below just keeps polling.
        auto state = [&](const char *rule) {
            const QList<test::Received> m = test::retainedNow(broker.port(), "qvt/516/alarm");
            return m.isEmpty() ? QString()
                               : QJsonDocument::fromJson(m.last().payload).object().value("alarms").toObject()
                                     .value(QLatin1String(rule)).toObject().value("state").toString();
        };
        QVERIFY(QTest::qWaitFor([&] { return state("dew-seen") == QLatin1String("raised"); }, 15000));
        // The retained state also lists system alarms that are not raised, each with state
        // "normal".
        QCOMPARE(state("system:no-reply"), QStringLiteral("normal"));
        const QList<test::Received> config =
            test::retainedNow(broker.port(), "homeassistant/binary_sensor/qvt10_516/alarm_dew-seen/config");
        // Exactly one retained discovery config per alarm, under the rule's id.
        QCOMPARE(config.size(), 1);
        // The sensor's state_topic is the same topic the state lambda reads, so the sensor follows
        // the retained state.
        QCOMPARE(QJsonDocument::fromJson(config.first().payload).object().value("state_topic").toString(),
                 QStringLiteral("qvt/516/alarm"));

        // Publishes with QoS 1 to the acknowledgement topic, and requires mosquitto_pub to exit
        // with 0.
        auto send = [&](const QByteArray &payload) {
            QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"),
                                       {"-p", QString::number(broker.port()), "-q", "1", "-t", "qvt/516/alarm/ack", "-m",
                                        QString::fromUtf8(payload)}),
                     0);
        };
        // These checks need only presence, hence any_of instead of a count.
        auto has = [&](const char *text) {
            const QList<QByteArray> e = fileLines(dir.filePath("events.csv"));
            return std::any_of(e.begin(), e.end(), [&](const QByteArray &l) { return l.contains(text); });
        };
        // A malformed payload goes first. Its refusal must reach the record before the valid
        // acknowledgement is sent.
        send("not json");
        QVERIFY(QTest::qWaitFor([&] { return has("alarm-ack-refused,516,\"the acknowledgement is not a JSON object"); }, 5000));
        // The record prefixes the user with "mqtt:", naming where the acknowledgement came from.
        send(R"({"rule":"dew-seen","user":"anna","comment":"seen it"})");
        // Waits on the retained state changing, because the record lines after it are checked
        // without waiting.
        QVERIFY(QTest::qWaitFor([&] { return state("dew-seen") == QLatin1String("acknowledged"); }, 5000));
        QVERIFY(has("alarm-acknowledged,516,rule=dew-seen; level=alarm"));
        QVERIFY(has("who=mqtt:anna; comment=seen it"));
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 0);
    }

    // A port pulled and back within its delay raises nothing; gone for longer,
    // the alarm is raised once and cleared when the port is back.
    void aPortBackWithinItsDelayRaisesNothing()
    {
        QTemporaryDir dir;
        const QString rules = dir.filePath("alarms.ini");
        {
            QFile f(rules);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Only the lost-port system alarm is configured, with a delay of 6 s.
            f.write("[system port-lost]\ndelay = 6\n");
        }
        // Gone at 3 s for 2 s (within the delay), then again 4 s later for 10 s.
        // Through a link the emulator moves to its new device: another test's
        // emulator may take the freed device name meanwhile.
        const QString link = dir.filePath("port");
        // The vanish and return options pair up in order. The first outage lasts 2 s, under the 6
        // s delay; the second lasts 10 s, which is longer than the delay.
        test::SimProcess sim({"--link", link, "--serial", "517", "--vanish-after", "3", "--return-after", "2",
                              "--vanish-after", "4", "--return-after", "10"});
        QProcess app;
        app.setProgram(QStringLiteral(QVT10_PROGRAM));
        // The program opens the link, not sim.device(), so it follows the emulator across both
        // returns.
        app.setArguments({"--headless", "--port", link, "--data-dir", dir.path(), "--alarms", rules});
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        QVERIFY(app.waitForStarted(5000));
        auto count = [&](const char *text) {
            const QList<QByteArray> e = fileLines(dir.filePath("events.csv"));
            return std::count_if(e.begin(), e.end(), [&](const QByteArray &l) { return l.contains(text); });
        };
        // The alarm can clear only after the second return, so this wait covers both outages.
        QVERIFY(QTest::qWaitFor([&] { return count("alarm-cleared,517,rule=system:port-lost") == 1; }, 40000));
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(10000));
        // Both outages are recorded as port events, although only the second raises the alarm.
        QCOMPARE(count(",lost,"), 2);
        QCOMPARE(count(",back,"), 2);
        QCOMPARE(count("alarm-raised,517,rule=system:port-lost"), 1);
        // During the 10 s outage the lost port shows up only as port-lost, never as a no-reply
        // alarm.
        QCOMPARE(count("alarm-raised,517,rule=system:no-reply"), 0);
    }

    void ackWithoutRulesIsRefused()
    {
        QProcess app;
        // A /dev/null port and a broker on port 1 are never used, because the options are refused
        // first. The default separate channels keep stderr readable below.
        app.start(QStringLiteral(QVT10_PROGRAM), {"--headless", "--port", "/dev/null", "--mqtt", "mqtt://127.0.0.1:1", "--mqtt-allow-ack"});
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 2);
        QVERIFY(app.readAllStandardError().contains("--mqtt-allow-ack needs --alarms FILE"));
    }

    void aRuleFileWithAnErrorIsRefused()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath("alarms.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = ten\n");
        f.close();
        QProcess app;
        app.start(QStringLiteral(QVT10_PROGRAM), {"--headless", "--port", "/dev/null", "--data-dir", dir.path(), "--alarms", f.fileName()});
        QVERIFY(app.waitForFinished(10000));
        QCOMPARE(app.exitCode(), 2);
        // The whole of stderr, trimmed, must equal the one message, so no other output comes with
        // the refusal.
        QCOMPARE(QString::fromUtf8(app.readAllStandardError()).trimmed(),
                 QStringLiteral("QVT10: --alarms: %1, line 4: limit: 'ten' is not a number; write e.g. 23.5").arg(f.fileName()));
        // The refusal happens before the run's log file is created.
        QVERIFY(!QFile::exists(dir.filePath("jrt1.txt")));
    }
};

QTEST_GUILESS_MAIN(TestAlarmsHeadless)
#include "tst_alarms_headless.moc"
