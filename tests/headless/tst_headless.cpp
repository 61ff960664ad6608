// The headless program against the emulator and a real broker: what reaches
// the broker, the log, the exit codes and the signals.

#include "MqttTestSupport.h"
#include "FileLines.h"
#include "SimProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>

using namespace qvt::test;

namespace {

// The program in its headless mode, its events on standard error.
class Headless
{
public:
    explicit Headless(QStringList args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProgram(QStringLiteral(QVT10_PROGRAM));
        m_process.setArguments(QStringList{QStringLiteral("--headless")} + args);
        QProcessEnvironment e = env;
        e.remove(QStringLiteral("DISPLAY"));
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
        m_process.setProcessEnvironment(e);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            qFatal("QVT10 did not start");
    }
    ~Headless()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    void signal(int sig) { ::kill(pid_t(m_process.processId()), sig); }
    bool waitForExit(int ms = 10000) { return m_process.waitForFinished(ms); }
    int exitCode() const { return m_process.exitCode(); }
    QString events()
    {
        m_events += QString::fromUtf8(m_process.readAllStandardError());
        return m_events;
    }
    bool waitForEvent(const QString &text, int ms)
    {
        return QTest::qWaitFor([&] { return events().contains(text); }, ms);
    }

private:
    QProcess m_process;
    QString m_events;
};

// Each message's values against the log line with the same number.
void compareWithLog(const QList<Received> &readings, const QList<QByteArray> &log)
{
    for (const Received &r : readings) {
        const QJsonObject o = QJsonDocument::fromJson(r.payload).object();
        const int line = o.value("line").toInt();
        QVERIFY2(line >= 1 && line <= log.size(), r.payload.constData());
        const QList<QByteArray> f = log.at(line - 1).trimmed().split('\t');
        QCOMPARE(f.at(0).toInt(), line);
        QCOMPARE(qRound(o.value("dew_point_c").toDouble() * 100), f.at(2).toInt());
        QCOMPARE(qRound(o.value("relative_humidity_pct").toDouble() * 100), f.at(3).toInt());
        QCOMPARE(qRound(o.value("ambient_temperature_c").toDouble() * 100), f.at(4).toInt());
        QCOMPARE(o.value("mirror_condensation").toInt(), f.at(9).toInt());
        QCOMPARE(o.value("frost").toInt(), f.at(10).toInt());
        QVERIFY(o.value("time").toString().contains('T'));
        // The derived quantities at the instrument's pressure (1 bar).
        QCOMPARE(o.value("pressure_hpa").toDouble(), 1000.0);
        QVERIFY(o.value("volume_ratio_ppmv").toDouble() > 1000);
        QVERIFY(o.value("mixing_ratio_g_kg").toDouble() > 1);
    }
}

QList<int> lineNumbers(const QList<Received> &readings)
{
    QList<int> n;
    for (const Received &r : readings)
        n << QJsonDocument::fromJson(r.payload).object().value("line").toInt();
    return n;
}

} // namespace

class TestHeadless : public QObject
{
    Q_OBJECT

private slots:
    // Every reply once, in order, matching the log; the broker away for
    // 10 s loses nothing; the status is retained and ends "offline".
    void publishesEveryReadingThroughABrokerOutage()
    {
        SimProcess sim({"--serial", "321"});
        Broker::Config keep;
        keep.persistence = true;
        Broker broker(keep);
        Subscriber sub(broker.port(), "qvt/#", "headless-test", false);
        QTemporaryDir data;
        Headless app({"--port", sim.device(), "--data-dir", data.path(), "--mqtt", broker.url()});
        QVERIFY(app.waitForEvent("connected", 10000));
        QVERIFY(sub.waitForCount("qvt/321/reading", 3, 10000));
        QCOMPARE(sub.messagesOn("qvt/321/status").last().payload, QByteArray("online"));

        broker.stop();
        QVERIFY(app.waitForEvent("broker unreachable", 5000));
        QTest::qWait(10000);
        QVERIFY(fileLines(data.filePath("jrt1.txt")).size() >= 12); // measuring went on
        broker.start();
        QTest::qWait(4000);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);

        const QList<QByteArray> log = fileLines(data.filePath("jrt1.txt"));
        QVERIFY(sub.waitForCount("qvt/321/reading", log.size(), 10000));
        QList<int> numbers = lineNumbers(sub.messagesOn("qvt/321/reading"));
        // QoS 1 may repeat a message across the outage, never lose or reorder one.
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        QList<int> expected;
        for (int i = 1; i <= log.size(); ++i)
            expected << i;
        QCOMPARE(numbers, expected);
        compareWithLog(sub.messagesOn("qvt/321/reading"), log);
        QTRY_COMPARE_WITH_TIMEOUT(sub.messagesOn("qvt/321/status").last().payload, QByteArray("offline"), 5000);
        QVERIFY(app.events().contains("stopped exit=0"));
    }

    // Stopped while a cycle waits for its reply: that last reading still
    // reaches the companion log and the broker.
    void stopMidCycleKeepsTheLastReading()
    {
        SimProcess sim({"--serial", "323"});
        Broker broker;
        Subscriber sub(broker.port(), "qvt/#");
        QTemporaryDir data;
        Headless app({"--port", sim.device(), "--data-dir", data.path(), "--mqtt", broker.url()});
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= 3, 10000);
        // Polls start on the whole second and read half a second later.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() % 1000 >= 100
                                     && QDateTime::currentMSecsSinceEpoch() % 1000 < 200, 2000);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        const qsizetype lines = fileLines(data.filePath("jrt1.txt")).size();
        QCOMPARE(fileLines(data.filePath("jrt1.csv")).size(), lines + 1); // and the header
        QVERIFY(sub.waitForCount("qvt/323/reading", lines, 5000));
        QCOMPARE(lineNumbers(sub.messagesOn("qvt/323/reading")).last(), int(lines));
    }

    // Killed outright: the broker's last will says "offline".
    void lastWillSaysOffline()
    {
        SimProcess sim({"--serial", "322"});
        Broker broker;
        Subscriber sub(broker.port(), "qvt/#");
        QTemporaryDir data;
        Headless app({"--port", sim.device(), "--data-dir", data.path(), "--mqtt", broker.url()});
        QVERIFY(sub.waitForCount("qvt/322/reading", 1, 10000));
        app.signal(SIGKILL);
        QVERIFY(app.waitForExit());
        QTRY_COMPARE_WITH_TIMEOUT(sub.messagesOn("qvt/322/status").last().payload, QByteArray("offline"), 5000);
    }

    // The wrong password: one clear message, no password in it, measuring goes on.
    void wrongPasswordKeepsMeasuring()
    {
        SimProcess sim;
        Broker::Config auth;
        auth.user = "lab";
        auth.password = "right-one";
        Broker broker(auth);
        QTemporaryDir data;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QVT_MQTT_PASSWORD", "wrong-secret");
        Headless app({"--port", sim.device(), "--data-dir", data.path(), "--mqtt", broker.url(), "--mqtt-user", "lab"},
                     env);
        QVERIFY(app.waitForEvent("authentication failed", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= 3, 8000);
        QVERIFY(!app.events().contains("wrong-secret"));
        QCOMPARE(app.events().count("authentication failed"), 1);
    }

    // Lines the log would not take are all kept somewhere when the program
    // is told to stop.
    void sigtermKeepsUnwrittenLines()
    {
        SimProcess sim;
        QTemporaryDir data;
        Headless app({"--port", sim.device(), "--data-dir", data.path()});
        QVERIFY(app.waitForEvent("connected", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= 2, 8000);
        QVERIFY(QFile::remove(data.filePath("jrt1.txt")));
        QVERIFY(QFile::link("/dev/full", data.filePath("jrt1.txt")));
        QVERIFY(app.waitForEvent("log-trouble", 5000));
        QTest::qWait(2000);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);
        const QString events = app.events();
        QVERIFY2(events.contains("log-saved-aside"), qPrintable(events));
        const QStringList aside = QDir(data.path()).entryList({"jrt1.txt.*.unwritten.txt"});
        QCOMPARE(aside.size(), 1);
        const QList<QByteArray> kept = fileLines(data.filePath(aside.first()));
        const int last = events.section("lines=", 1).section('\n', 0, 0).toInt();
        QVERIFY(kept.size() >= 2);
        QCOMPARE(kept.last().split('\t').first().toInt(), last);
        for (int i = 1; i < kept.size(); ++i)
            QCOMPARE(kept[i].split('\t').first().toInt(), kept[i - 1].split('\t').first().toInt() + 1);
    }

    // Two runs on one folder, and a third program refused while the first
    // measures: every line of the first run is kept byte for byte, the
    // refused one exits 5 and touches nothing, SIGHUP stops like SIGTERM
    // ("offline" to the broker, "stopped", exit 0), events.csv holds both runs.
    void twoRunsOneFolder()
    {
        SimProcess sim({"--serial", "324"});
        Broker broker;
        Subscriber sub(broker.port(), "qvt/#");
        QTemporaryDir data;
        const QDir dir(data.path());
        Headless first({"--port", sim.device(), "--data-dir", data.path(), "--mqtt", broker.url()});
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= 2, 10000);

        Headless refused({"--port", sim.device(), "--data-dir", data.path()});
        QVERIFY(refused.waitForExit(10000));
        QCOMPARE(refused.exitCode(), 5);
        QVERIFY2(refused.events().contains("folder-in-use"), qPrintable(refused.events()));
        QVERIFY(refused.events().contains(QDir::toNativeSeparators(dir.absolutePath())));
        const int before = int(fileLines(data.filePath("jrt1.txt")).size());
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= before + 2, 8000);

        first.signal(SIGHUP);
        QVERIFY(first.waitForExit());
        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(first.events().contains("stopped exit=0"), qPrintable(first.events()));
        QTRY_COMPARE_WITH_TIMEOUT(sub.messagesOn("qvt/324/status").last().payload, QByteArray("offline"), 5000);
        const QList<QByteArray> log = fileLines(data.filePath("jrt1.txt"));
        for (int i = 0; i < log.size(); ++i)
            QCOMPARE(log[i].split('\t').first().toInt(), i + 1);
        QFile txt(data.filePath("jrt1.txt")), csv(data.filePath("jrt1.csv"));
        QVERIFY(txt.open(QIODevice::ReadOnly) && csv.open(QIODevice::ReadOnly));
        const QByteArray firstLog = txt.readAll(), firstCsv = csv.readAll();
        txt.close();
        csv.close();

        Headless second({"--port", sim.device(), "--data-dir", data.path()});
        QVERIFY(second.waitForEvent("connected", 10000));
        second.signal(SIGTERM);
        QVERIFY(second.waitForExit());
        for (const auto &[pattern, bytes] : {std::pair{"jrt1.2*.txt", firstLog}, std::pair{"jrt1.2*.csv", firstCsv}}) {
            const QStringList kept = dir.entryList({pattern});
            QCOMPARE(kept.size(), 1);
            QFile f(dir.filePath(kept.first()));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), bytes);
        }
        QVERIFY(second.events().contains("file-kept"));

        const QList<QByteArray> events = fileLines(data.filePath("events.csv"));
        QCOMPARE(events.value(0), QByteArray("time,event,serial,details\r"));
        auto rows = [&](const QByteArray &name) {
            return std::count_if(events.begin(), events.end(), [&](const QByteArray &l) { return l.contains(',' + name + ','); });
        };
        QCOMPARE(rows("started"), 2);
        QCOMPARE(rows("connected"), 2);
        QCOMPARE(rows("stopped"), 2);
        QCOMPARE(rows("folder-in-use"), 0);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("bad option") << QStringList{"--no-such-option"} << 2;
        QTest::newRow("bad broker URL") << QStringList{"--mqtt", "http://x"} << 2;
        QTest::newRow("password on the URL") << QStringList{"--mqtt", "mqtt://u:secret@h"} << 2;
        QTest::newRow("no instrument") << QStringList{"--port", "/dev/no-such-port"} << 3;
        QTest::newRow("log cannot be made") << QStringList{"--data-dir", "LOGDIR"} << 4;
    }
    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        SimProcess sim;
        QTemporaryDir data;
        QVERIFY(QDir(data.path()).mkdir("jrt1.txt")); // a folder where the log should go
        args.replaceInStrings("LOGDIR", data.path());
        if (!args.contains("--port"))
            args << "--port" << sim.device();
        Headless app(args);
        QVERIFY(app.waitForExit(15000));
        QCOMPARE(app.exitCode(), code);
        QVERIFY(!app.events().contains("secret"));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_headless.moc"
