// The headless program against the emulator and a real broker: what reaches
// the broker, the log, the exit codes and the signals.

#include "MqttTestSupport.h"
#include "FileLines.h"
#include "JsonSchemaCheck.h"
#include "SimProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <cstring>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

QList<Received> retainedUnder(quint16 port, const QByteArray &filter)
{
    return retainedNow(port, filter);
}

QList<int> lineNumbers(const QList<Received> &readings)
{
    QList<int> n;
    for (const Received &r : readings)
        n << QJsonDocument::fromJson(r.payload).object().value("line").toInt();
    return n;
}

} // namespace

// One run of the program with what it talks to. Every run a slot needs is
// started at once in initTestCase, so their connects and first readings are
// waited for together; each slot then does the rest of its own script.
struct Run
{
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Broker> broker;
    std::unique_ptr<Subscriber> sub;
    QTemporaryDir data;
    std::unique_ptr<Headless> app;
    QDateTime started; // a second before the program started
    QString path(const char *name) const { return data.filePath(QString::fromLatin1(name)); }
};

class TestHeadless : public QObject
{
    Q_OBJECT

    std::map<QString, std::unique_ptr<Run>> m_runs;
    // The service manager's end of the notification socket of serviceNotifications.
    QTemporaryDir m_notifyDir;
    int m_notifyFd = -1;

    // The run a slot started, taken out so that it ends with the slot; none
    // when initTestCase did not get to start it.
    std::unique_ptr<Run> take(const char *name)
    {
        auto it = m_runs.find(QString::fromLatin1(name));
        if (it == m_runs.end())
            return nullptr;
        std::unique_ptr<Run> r = std::move(it->second);
        m_runs.erase(it);
        return r;
    }

    // sim: the emulator's options; broker: none, or the broker's config;
    // filter: the subscriber's, none when empty; keepSession: the broker keeps its session.
    Run &start(const char *name, const QStringList &simArgs, const std::optional<Broker::Config> &broker,
               const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
               const QByteArray &filter = "qvt/#", bool keepSession = false)
    {
        auto r = std::make_unique<Run>();
        r->sim = std::make_unique<SimProcess>(simArgs);
        QStringList all{"--port", r->sim->device(), "--data-dir", r->data.path()};
        if (broker) {
            r->broker = std::make_unique<Broker>(*broker);
            if (!filter.isEmpty())
                r->sub = keepSession ? std::make_unique<Subscriber>(r->broker->port(), filter, "headless-test", false)
                                     : std::make_unique<Subscriber>(r->broker->port(), filter);
            all << "--mqtt" << r->broker->url();
        }
        r->started = QDateTime::currentDateTime().addSecs(-1);
        r->app = std::make_unique<Headless>(all + args, env);
        Run &ref = *r;
        m_runs[QString::fromLatin1(name)] = std::move(r);
        return ref;
    }

private slots:
    void initTestCase()
    {
        Broker::Config keep;
        keep.persistence = true;
        start("outage", {"--serial", "321"}, keep, {}, QProcessEnvironment::systemEnvironment(), "qvt/#", true);
        start("stopMidCycle", {"--serial", "323"}, Broker::Config(), {});
        start("lastWill", {"--serial", "322"}, Broker::Config(), {});
        start("silence", {"--serial", "324"}, Broker::Config(), {});
        start("implausible", {"--serial", "325", "--garbage", "--faults-for", "t"}, Broker::Config(), {});

        Broker::Config auth;
        auth.user = "lab";
        auth.password = "right-one";
        QProcessEnvironment wrong = QProcessEnvironment::systemEnvironment();
        wrong.insert("QVT_MQTT_PASSWORD", "wrong-secret");
        start("wrongPassword", {}, auth, {"--mqtt-user", "lab"}, wrong, {}); // a subscriber would be refused too

        start("sigterm", {}, std::nullopt, {});
        start("schema", {"--serial", "331", "--version", "3", "--revision", "12"}, Broker::Config(), {},
              QProcessEnvironment::systemEnvironment(), "#");

        const QByteArray path = QFile::encodeName(m_notifyDir.filePath("notify"));
        m_notifyFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(m_notifyFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        QProcessEnvironment notify = QProcessEnvironment::systemEnvironment();
        notify.insert("NOTIFY_SOCKET", QString::fromLocal8Bit(path));
        notify.insert("WATCHDOG_USEC", "2000000");
        start("notify", {}, std::nullopt, {}, notify);

        QProcessEnvironment polish = QProcessEnvironment::systemEnvironment();
        polish.insert("LC_ALL", "pl_PL.UTF-8");
        start("csv", {}, std::nullopt, {"--csv-dialect", "excel"}, polish);

        start("twoRuns", {"--serial", "324"}, Broker::Config(), {});
    }

    void cleanupTestCase()
    {
        m_runs.clear();
        if (m_notifyFd >= 0)
            ::close(m_notifyFd);
    }

    // The instrument falls silent with the port open: one event line and
    // the retained status "no-reply"; "online" again when it answers.
    void silenceIsPublished()
    {
        const auto r = take("silence");
        QVERIFY2(r, "not started");
        Subscriber &sub = *r->sub;
        QVERIFY(sub.waitForCount("qvt/324/reading", 1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(sub.messagesOn("qvt/324/status").last().payload, QByteArray("online"), 5000);
        r->sim->toggleMute();
        QTRY_COMPARE_WITH_TIMEOUT(sub.messagesOn("qvt/324/status").last().payload, QByteArray("no-reply"), 8000);
        QVERIFY(r->app->waitForEvent(" no-reply 3 polls in a row unanswered", 2000));
        r->sim->toggleMute();
        QTRY_COMPARE_WITH_TIMEOUT(sub.messagesOn("qvt/324/status").last().payload, QByteArray("online"), 5000);
        QVERIFY(r->app->waitForEvent(" replies-again ", 2000));
        QCOMPARE(r->app->events().count(" no-reply "), 1);
    }

    // Stopped while a cycle waits for its reply: that last reading still
    // reaches the companion log and the broker.
    void stopMidCycleKeepsTheLastReading()
    {
        const auto r = take("stopMidCycle");
        QVERIFY2(r, "not started");
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(r->path("jrt1.txt")).size() >= 1, 10000);
        // Polls start on the whole second and read half a second later.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentMSecsSinceEpoch() % 1000 >= 100
                                     && QDateTime::currentMSecsSinceEpoch() % 1000 < 200, 2000);
        r->app->signal(SIGTERM);
        QVERIFY(r->app->waitForExit());
        const qsizetype lines = fileLines(r->path("jrt1.txt")).size();
        QCOMPARE(fileLines(r->path("jrt1.csv")).size(), lines + 1); // and the header
        QVERIFY(r->sub->waitForCount("qvt/323/reading", lines, 5000));
        QCOMPARE(lineNumbers(r->sub->messagesOn("qvt/323/reading")).last(), int(lines));
    }

    // Killed outright: the broker's last will says "offline".
    void lastWillSaysOffline()
    {
        const auto r = take("lastWill");
        QVERIFY2(r, "not started");
        QVERIFY(r->sub->waitForCount("qvt/322/reading", 1, 10000));
        r->app->signal(SIGKILL);
        QVERIFY(r->app->waitForExit());
        QTRY_COMPARE_WITH_TIMEOUT(r->sub->messagesOn("qvt/322/status").last().payload, QByteArray("offline"), 5000);
    }

    // Garbled replies reach the broker marked, in order with the log.
    void implausibleReadingsAreMarked()
    {
        const auto r = take("implausible");
        QVERIFY2(r, "not started");
        QVERIFY(r->sub->waitForCount("qvt/325/reading", 2, 10000));
        for (const Received &m : r->sub->messagesOn("qvt/325/reading")) {
            const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
            QCOMPARE(o.value("plausible"), QJsonValue(false));
            QVERIFY(!o.contains("vapour_pressure_hpa"));
        }
    }

    // The wrong password: one clear message, no password in it, measuring goes on.
    void wrongPasswordKeepsMeasuring()
    {
        const auto r = take("wrongPassword");
        QVERIFY2(r, "not started");
        QVERIFY(r->app->waitForEvent("authentication failed", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(r->path("jrt1.txt")).size() >= 2, 8000);
        QVERIFY(!r->app->events().contains("wrong-secret"));
        QCOMPARE(r->app->events().count("authentication failed"), 1);
    }

    // Lines the log would not take are all kept somewhere when the program
    // is told to stop.
    void sigtermKeepsUnwrittenLines()
    {
        const auto r = take("sigterm");
        QVERIFY2(r, "not started");
        Headless &app = *r->app;
        QVERIFY(app.waitForEvent("connected", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(r->path("jrt1.txt")).size() >= 2, 8000);
        // The log's own file refuses lines (made immutable: root, on a file
        // system that has the flag); a link to a full device would now be
        // left alone and the lines written beside it.
        struct Immutable
        {
            QString path;
            bool set = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
            ~Immutable()
            {
                if (set)
                    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
            }
        } immutable{r->path("jrt1.txt")};
        if (!immutable.set)
            QSKIP("chattr +i failed (not root, or the file system has no immutable flag)");
        QVERIFY(app.waitForEvent("log-trouble", 5000));
        // One reading more, seen in the companion log that still takes them: two lines
        // or more the log did not take.
        const qsizetype rows = fileLines(r->path("jrt1.csv")).size();
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(r->path("jrt1.csv")).size() > rows, 5000);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);
        const QString events = app.events();
        QVERIFY2(events.contains("log-saved-aside"), qPrintable(events));
        const QStringList aside = QDir(r->data.path()).entryList({"jrt1.txt.*.unwritten.txt"});
        QCOMPARE(aside.size(), 1);
        const QList<QByteArray> kept = fileLines(r->data.filePath(aside.first()));
        const int last = events.section("lines=", 1).section('\n', 0, 0).toInt();
        QVERIFY(kept.size() >= 2);
        QCOMPARE(kept.last().split('\t').first().toInt(), last);
        for (int i = 1; i < kept.size(); ++i)
            QCOMPARE(kept[i].split('\t').first().toInt(), kept[i - 1].split('\t').first().toInt() + 1);
    }

    // Every reply once, in order, matching the log; the broker away while
    // readings go on loses nothing; the status is retained and ends "offline".
    void publishesEveryReadingThroughABrokerOutage()
    {
        const auto r = take("outage");
        QVERIFY2(r, "not started");
        Headless &app = *r->app;
        Broker &broker = *r->broker;
        Subscriber &sub = *r->sub;
        QVERIFY(app.waitForEvent("connected", 10000));
        QVERIFY(sub.waitForCount("qvt/321/reading", 3, 10000));
        QCOMPARE(sub.messagesOn("qvt/321/status").last().payload, QByteArray("online"));

        broker.stop();
        QVERIFY(app.waitForEvent("broker unreachable", 5000));
        // Measuring goes on: readings the broker cannot take yet.
        const qsizetype atStop = fileLines(r->path("jrt1.txt")).size();
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(r->path("jrt1.txt")).size() >= atStop + 2, 8000);
        broker.start();
        // Back, the program sends what waited: the log's last line so far reaches the broker.
        const int last = int(fileLines(r->path("jrt1.txt")).size());
        QVERIFY(QTest::qWaitFor([&] { return lineNumbers(sub.messagesOn("qvt/321/reading")).contains(last); }, 20000));
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        QCOMPARE(app.exitCode(), 0);

        const QList<QByteArray> log = fileLines(r->path("jrt1.txt"));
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

    // What a real run publishes: readings the documented schema accepts, each
    // with the run's start; one discovery config per quantity, retained, that
    // the config schema accepts; and --mqtt-discovery-remove takes them back.
    void readingSchemaAndDiscoveryOnARealRun()
    {
        const QJsonObject readingSchema = loadSchema(QStringLiteral(QVT_SCHEMA_DIR "/reading.schema.json"));
        const QJsonObject configSchema = loadSchema(QStringLiteral(QVT_SCHEMA_DIR "/discovery-config.schema.json"));
        const auto r = take("schema");
        QVERIFY2(r, "not started");
        Subscriber &sub = *r->sub;
        Broker &broker = *r->broker;
        const QDateTime before = r->started;
        QVERIFY(sub.waitForCount("qvt/331/reading", 2, 10000));
        r->app->signal(SIGTERM);
        QVERIFY(r->app->waitForExit());
        const QList<Received> readings = sub.messagesOn("qvt/331/reading");
        QString run;
        for (const Received &m : readings) {
            const QString mismatch = schemaMismatch(m.payload, readingSchema);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch + " in " + m.payload));
            const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
            if (run.isEmpty())
                run = o.value("run").toString();
            QCOMPARE(o.value("run").toString(), run); // one run, one start
            const QDateTime start = QDateTime::fromString(run, Qt::ISODateWithMs);
            QVERIFY(start >= before);
            QVERIFY(start <= QDateTime::fromString(o.value("time").toString(), Qt::ISODateWithMs));
        }

        // Keys of the reading schema that are quantities: one sensor each.
        int quantities = 0;
        for (const QString &key : readingSchema.value("properties").toObject().keys())
            quantities += QStringList{"time", "run", "line", "serial", "plausible"}.contains(key) ? 0 : 1;
        const QList<Received> configs = retainedUnder(broker.port(), "homeassistant/#");
        QCOMPARE(configs.size(), qsizetype(quantities));
        // Each sent once: a dashboard that listens live sees no repeats.
        for (const Received &c : configs)
            QCOMPARE(sub.messagesOn(c.topic).size(), qsizetype(1));
        for (const Received &c : configs) {
            QVERIFY2(c.topic.startsWith("homeassistant/sensor/qvt10_331/") && c.topic.endsWith("/config"), c.topic.constData());
            const QString mismatch = schemaMismatch(c.payload, configSchema);
            QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch + " in " + c.payload));
            const QJsonObject device = QJsonDocument::fromJson(c.payload).object().value("device").toObject();
            QCOMPARE(device.value("sw_version").toString(), QStringLiteral("3.12"));
            QCOMPARE(device.value("identifiers").toArray().first().toString(), QStringLiteral("qvt10_331"));
            QVERIFY(!device.value("model").toString().isEmpty());
        }
        QCOMPARE(retainedUnder(broker.port(), "qvt/331/status").last().payload, QByteArray("offline"));

        Headless remove({"--port", r->sim->device(), "--data-dir", r->data.path(), "--mqtt", broker.url(), "--mqtt-discovery-remove"});
        QVERIFY(remove.waitForExit(15000));
        QCOMPARE(remove.exitCode(), 0);
        QVERIFY(remove.events().contains("discovery-removed serial=331"));
        QCOMPARE(retainedUnder(broker.port(), "homeassistant/#").size(), qsizetype(0));
    }

    // As a Type=notify service: READY=1 only once the first reading is in the
    // log, then WATCHDOG=1 while the cycle goes round, STOPPING=1 at the end.
    void serviceNotifications()
    {
        const auto r = take("notify");
        QVERIFY2(r, "not started");
        QStringList received;
        auto receive = [&] {
            char buf[512];
            ssize_t n;
            while ((n = ::recv(m_notifyFd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
                received << QString::fromUtf8(buf, n);
        };
        Headless &app = *r->app;
        QVERIFY(QTest::qWaitFor([&] { receive(); return received.join('\n').contains("READY=1"); }, 15000));
        QVERIFY(!fileLines(r->path("jrt1.txt")).isEmpty());
        QCOMPARE(received.join('\n').count("READY=1"), 1);
        QVERIFY(QTest::qWaitFor([&] { receive(); return received.join('\n').count("WATCHDOG=1") >= 3; }, 6000));
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit());
        receive();
        QVERIFY(received.join('\n').contains("STOPPING=1"));
        QCOMPARE(received.join('\n').count("READY=1"), 1);
    }

    // The spreadsheet dialect in a Polish locale: semicolons, decimal commas, a BOM.
    void spreadsheetCsv()
    {
        const auto r = take("csv");
        QVERIFY2(r, "not started");
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(r->path("jrt1.csv")).size() >= 3, 10000);
        r->app->signal(SIGTERM);
        QVERIFY(r->app->waitForExit());
        const QList<QByteArray> lines = fileLines(r->path("jrt1.csv"));
        QVERIFY(lines.first().startsWith("\xEF\xBB\xBF" "Date and time"));
        const QList<QByteArray> header = lines.first().trimmed().split(';');
        const QList<QByteArray> row = lines.at(1).trimmed().split(';');
        QCOMPARE(row.size(), header.size());
        const qsizetype dew = header.indexOf("Dew point [°C]");
        QVERIFY(dew > 0);
        bool ok = false;
        QLocale(QLocale::Polish, QLocale::Poland).toDouble(QString::fromUtf8(row.at(dew)), &ok);
        QVERIFY2(ok && row.at(dew).contains(','), row.at(dew).constData());
    }

    // Bad options end with 2 in the window's mode too, display or not; with
    // good ones and no display a clear message instead of an abort.
    void windowModeWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "bogus";
        QTest::newRow("password in the URL") << QStringList{"--mqtt", "mqtt://u:secret@h x"} << 2 << "no user or password";
        QTest::newRow("bad CSV dialect") << QStringList{"--csv-dialect", "tsv"} << 2 << "rfc4180 or excel";
        QTest::newRow("bad language") << QStringList{"--language", "de"} << 2 << "use pl or en";
        QTest::newRow("missing data folder") << QStringList{"--data-dir", "/nonexistent/qvt"} << 2 << "no such folder";
        QTest::newRow("good options") << QStringList{"--port", "/dev/null"} << 1 << "--headless";
    }
    void windowModeWithoutDisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QVT10_PROGRAM), args);
        QVERIFY(p.waitForFinished(10000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        QVERIFY2(err.contains(message), qPrintable(err));
        QVERIFY(!err.contains("secret"));
    }

    // With a display the window would open and fail only at Connect.
    void missingDataFolderRefusedWithDisplay()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QVT10_PROGRAM), {QStringLiteral("--data-dir"), QStringLiteral("/nonexistent/qvt")});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains("no such folder"));
    }

    // Two runs on one folder, and a third program refused while the first
    // measures: every line of the first run is kept byte for byte, the
    // refused one exits 5 and touches nothing, SIGHUP stops like SIGTERM
    // ("offline" to the broker, "stopped", exit 0), events.csv holds both runs.
    void twoRunsOneFolder()
    {
        const auto r = take("twoRuns");
        QVERIFY2(r, "not started");
        SimProcess &sim = *r->sim;
        Subscriber &sub = *r->sub;
        QTemporaryDir &data = r->data;
        const QDir dir(data.path());
        Headless &first = *r->app;
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= 2, 10000);

        Headless refused({"--port", sim.device(), "--data-dir", data.path()});
        QVERIFY(refused.waitForExit(10000));
        QCOMPARE(refused.exitCode(), 5);
        QVERIFY2(refused.events().contains("folder-in-use"), qPrintable(refused.events()));
        QVERIFY(refused.events().contains(QDir::toNativeSeparators(dir.absolutePath())));
        const int before = int(fileLines(data.filePath("jrt1.txt")).size());
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= before + 1, 8000);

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

    // Each file of the folder as something other than a regular file at the
    // start: refused at once with exit status 4 and a message naming it and
    // what it is; nothing outside the folder written or made, nothing
    // followed, no port even opened.
    void folderEntriesAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        for (const char *name : {"jrt1.txt", "jrt1.csv", "events.csv", ".qvt10.lock"})
            for (const auto &[kind, says] : {std::pair{"fifo", "potok nazwany (FIFO)"},
                                             std::pair{"link to a file", "dowiązanie symboliczne do "},
                                             std::pair{"link to an empty file", "dowiązanie symboliczne do "},
                                             std::pair{"dangling link", "dowiązanie symboliczne do "},
                                             std::pair{"link to /dev/null", "dowiązanie symboliczne do /dev/null"},
                                             std::pair{"directory", "folder"}})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(name), QLatin1String(kind))))
                    << QString::fromLatin1(name) << QString::fromLatin1(kind) << QString::fromUtf8(says);
    }
    void folderEntriesAtStart()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir data, outside;
        const QString path = data.filePath(name);
        {
            QFile f(outside.filePath("precious.txt"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me\n");
            QFile e(outside.filePath("empty.txt"));
            QVERIFY(e.open(QIODevice::WriteOnly));
        }
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "directory") {
            QVERIFY(QDir().mkpath(path + "/inside"));
        } else
            QVERIFY(QFile::link(kind == "link to a file"         ? outside.filePath("precious.txt")
                                : kind == "link to an empty file" ? outside.filePath("empty.txt")
                                : kind == "dangling link"         ? outside.filePath("made.txt")
                                                                  : QStringLiteral("/dev/null"),
                                path));
        Headless app({"--port", "/dev/no-such-port", "--data-dir", data.path()});
        QVERIFY(app.waitForExit(10000));
        QCOMPARE(app.exitCode(), 4);
        const QString expected = QStringLiteral("Plik %1 w folderze danych jest: %2").arg(path, says);
        QVERIFY2(app.events().contains(expected), qPrintable(app.events()));
        QVERIFY2(app.events().contains("folder-refused"), qPrintable(app.events()));
        QVERIFY(!app.events().contains("searching"));
        QFile precious(outside.filePath("precious.txt"));
        QVERIFY(precious.open(QIODevice::ReadOnly));
        QCOMPARE(precious.readAll(), QByteArray("keep me\n"));
        QCOMPARE(QFileInfo(outside.filePath("empty.txt")).size(), 0);
        QVERIFY(!QFile::exists(outside.filePath("made.txt")));
        QCOMPARE(QFileInfo(path).isSymLink(), kind.startsWith("link") || kind == "dangling link");
    }

    // A lock naming another computer refuses the folder with that computer
    // named (exit 5); --take-over-lock takes it, and the record says so.
    void lockFromAnotherComputer()
    {
        QTemporaryDir data;
        {
            QFile lock(data.filePath(".qvt10.lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write("4242\nQVT10\nlab-pc-7\n");
        }
        Headless refused({"--port", "/dev/no-such-port", "--data-dir", data.path()});
        QVERIFY(refused.waitForExit(10000));
        QCOMPARE(refused.exitCode(), 5);
        QVERIFY2(refused.events().contains("folder-in-use") && refused.events().contains("na komputerze lab-pc-7")
                     && refused.events().contains("--take-over-lock"),
                 qPrintable(refused.events()));
        Headless taking({"--port", "/dev/no-such-port", "--data-dir", data.path(), "--take-over-lock"});
        QVERIFY(taking.waitForExit(10000));
        QCOMPARE(taking.exitCode(), 3);
        QVERIFY2(taking.events().contains("lock-taken-over"), qPrintable(taking.events()));
        const QList<QByteArray> events = fileLines(data.filePath("events.csv"));
        QVERIFY(std::any_of(events.begin(), events.end(), [](const QByteArray &l) {
            return l.contains(",lock-taken-over,") && l.contains("lab-pc-7");
        }));
    }

    // A read-only file of the folder is a regular file: no refusal. The
    // search goes on (and finds nothing here); the file keeps what it held.
    // A read-only stale lock is taken over where its owner may write it (root).
    void readOnlyFilesAreNoRefusal_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"jrt1.txt", "jrt1.csv", "events.csv", ".qvt10.lock"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void readOnlyFilesAreNoRefusal()
    {
        QFETCH(QString, name);
        QTemporaryDir data;
        const QString path = data.filePath(name);
        const QByteArray held = name == ".qvt10.lock" ? QByteArray("999999999\nQVT10\n") + QSysInfo::machineHostName().toUtf8() + "\n"
                                                      : QByteArray("earlier\r\n");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(held);
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        Headless app({"--port", "/dev/no-such-port", "--data-dir", data.path()});
        QVERIFY(app.waitForExit(10000));
        const bool mayWrite = ::geteuid() == 0;
        if (name == ".qvt10.lock" && !mayWrite) {
            QCOMPARE(app.exitCode(), 4);
            QVERIFY2(app.events().contains("folder-refused"), qPrintable(app.events()));
            return;
        }
        QCOMPARE(app.exitCode(), 3);
        QVERIFY2(app.events().contains("searching"), qPrintable(app.events()));
        if (name.startsWith("jrt1")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), held);
        }
        if (name == "events.csv" && mayWrite)
            QVERIFY(fileLines(path).size() > 1);
    }

    // A full disk at the start (root only: a small tmpfs, filled): no lock can
    // be made, so nothing is measured there; the reason and every event go
    // to standard error, exit status 4.
    void fullDiskRefusesTheStart()
    {
        QTemporaryDir data;
        if (::geteuid() != 0)
            QSKIP("not root: cannot mount a small tmpfs");
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=16k", "tmpfs", data.path()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP("mount -t tmpfs failed");
        struct Unmount
        {
            QString path;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
        } unmount{data.path()};
        {
            QFile filler(data.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush()) {
            }
        }
        SimProcess sim;
        Headless app({"--port", sim.device(), "--data-dir", data.path()});
        QVERIFY(app.waitForExit(10000));
        QCOMPARE(app.exitCode(), 4);
        QVERIFY2(app.events().contains("folder-refused") && app.events().contains("Disk full"), qPrintable(app.events()));
        QVERIFY(app.events().contains(" started "));
        QVERIFY(!app.events().contains("connected"));
        QVERIFY(!QFile::exists(data.filePath("jrt1.txt")));
        QVERIFY(!QFile::exists(data.filePath(".qvt10.lock")));
    }

    // A FIFO swapped in for the log while measuring holds nothing: the lines
    // go on beside it at once, told by "log-remade", and SIGTERM ends the run.
    void fifoSwappedInWhileMeasuring()
    {
        SimProcess sim;
        QTemporaryDir data;
        Headless app({"--port", sim.device(), "--data-dir", data.path()});
        QVERIFY(app.waitForEvent("connected", 10000));
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath("jrt1.txt")).size() >= 2, 10000);
        QVERIFY(QFile::rename(data.filePath("jrt1.txt"), data.filePath("moved.txt")));
        QCOMPARE(::mkfifo(QFile::encodeName(data.filePath("jrt1.txt")).constData(), 0600), 0);
        QVERIFY2(app.waitForEvent("log-remade", 5000), qPrintable(app.events()));
        QVERIFY(app.events().contains(QStringLiteral("Plik %1 w folderze danych jest: potok nazwany (FIFO)").arg(data.filePath("jrt1.txt"))));
        const QStringList beside = QDir(data.path()).entryList({"jrt1.2*.txt"});
        QCOMPARE(beside.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(fileLines(data.filePath(beside.first())).size() >= 2, 5000);
        app.signal(SIGTERM);
        QVERIFY(app.waitForExit(10000));
        QCOMPARE(app.exitCode(), 0);
        QVERIFY(QFileInfo(data.filePath("jrt1.txt")).isFile() == false);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("bad option") << QStringList{"--no-such-option"} << 2;
        QTest::newRow("bad CSV dialect") << QStringList{"--csv-dialect", "tsv"} << 2;
        QTest::newRow("bad language") << QStringList{"--language", "english"} << 2;
        QTest::newRow("password file /dev/zero") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "u", "--mqtt-password-file", "/dev/zero"} << 2;
        QTest::newRow("password file a FIFO") << QStringList{"--mqtt", "mqtt://h", "--mqtt-user", "u", "--mqtt-password-file", "LOGDIR/fifo"} << 2;
        QTest::newRow("password in an invalid URL") << QStringList{"--mqtt", "mqtt://bob:secretPW@broker example:1883"} << 2;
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
        QCOMPARE(::mkfifo(QFile::encodeName(data.filePath("fifo")).constData(), 0600), 0);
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
