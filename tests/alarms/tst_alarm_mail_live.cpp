// The mail notice of a real run: the headless program against the emulator,
// whose schedule takes the dew point over a limit, and a mail server on
// loopback (Python's aiosmtpd, with STARTTLS on a certificate made here and a
// login) that keeps every message as a mail reader decodes it. A refused
// login, a server nobody runs and one that never answers are failures in the
// record, and measuring goes on.
#include "FileLines.h"
#include "MqttTestSupport.h"
#include "SimProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace qvt;
using qvt::test::fileLines;

namespace {

// Debian's interpreter: the one python3-aiosmtpd installs for.
const QString Python = QStringLiteral("/usr/bin/python3");

// Truncates and rewrites the file, then sets its permissions. The default is owner read and write
// only, so the password file below gets no group or world bits. A file that cannot be opened
// aborts the whole test program through qFatal instead of failing one test.
void writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
    f.close();
    f.setPermissions(perms);
}

// A Python program on loopback that prints its port, then serves.
class Server
{
public:
    // Standard error goes to the test's own standard error. Standard output stays piped because
    // the first line printed there must be the port.
    explicit Server(const QStringList &args)
    {
        m_process.setProgram(Python);
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            qFatal("%s did not start", qPrintable(Python));
        // Waits at most 100 rounds of 100 ms, about 10 s, for one complete line. A server that
        // prints nothing in that time leaves the read empty, which gives port 0 and the qFatal
        // below.
        for (int i = 0; i < 100 && !m_process.canReadLine(); ++i)
            m_process.waitForReadyRead(100);
        // toInt yields 0 for text that is not a number, so an unexpected first line also ends in
        // the qFatal.
        m_port = m_process.readLine().trimmed().toInt();
        if (m_port <= 0)
            qFatal("the test server printed no port");
    }
    ~Server()
    {
        // terminate sends SIGTERM first. Only when the server has not ended after 5 s is it
        // killed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // The last wait collects the killed process before the QProcess member is destroyed.
        m_process.waitForFinished(1000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

QList<QJsonObject> mails(const QString &folder)
{
    QList<QJsonObject> out;
    // The files come back sorted by name. The tests below treat the list's order as the order the
    // mails arrived: got[0] is the first notice, last() the latest.
    const QStringList names = QDir(folder).entryList({"*.json"}, QDir::Files, QDir::Name);
    for (const QString &n : names) {
        QFile f(QDir(folder).filePath(n));
        // An unreadable file is skipped. A file that is not valid JSON still adds an entry, an
        // empty object, because fromJson then returns an empty document.
        if (f.open(QIODevice::ReadOnly))
            out << QJsonDocument::fromJson(f.readAll()).object();
    }
    return out;
}

QStringList recipients(const QJsonObject &mail)
{
    QStringList out;
    // Keeps the order of the envelope's recipients. The list comparisons in the tests are
    // order-sensitive, so lab then boss is not the same list as boss then lab.
    for (const QJsonValue &v : mail.value("rcpt_to").toArray())
        out << v.toString();
    return out;
}

// The headless program, its standard error kept for the event lines' milliseconds.
class Headless
{
public:
    Headless(const QString &device, const QString &dataDir, const QString &rules, const QStringList &more = {})
    {
        m_process.setProgram(QStringLiteral(QVT10_PROGRAM));
        // The fixed options come first and the caller's extra options are appended. Standard error
        // is not forwarded, so errors() can collect it for the timestamp and password checks.
        m_process.setArguments(QStringList{"--headless", "--port", device, "--data-dir", dataDir, "--alarms", rules} + more);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            qFatal("the program did not start");
    }
    ~Headless()
    {
        // After a successful stop() the process has already ended, so only a test that failed
        // midway kills it here.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString errors()
    {
        // readAllStandardError empties the process buffer. The member therefore keeps everything
        // read so far, and each call returns the whole text from the start of the run.
        m_errors += m_process.readAllStandardError();
        return QString::fromUtf8(m_errors);
    }
    // SIGTERM; the exit code, or -1 when it does not end within the time.
    int stop(int withinMs)
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // On a timeout the process is left running. The destructor kills it when the test ends.
        if (!m_process.waitForFinished(withinMs))
            return -1;
        // Collects the last lines written before the exit, such as the cut-off note the
        // dead-server test looks for.
        errors();
        return m_process.exitCode();
    }

private:
    QProcess m_process;
    QByteArray m_errors;
};

// The record's lines are joined with newlines. Callers search the whole text with contains, so a
// match can be anywhere in the file.
QString eventsOf(const QString &dir)
{
    QStringList out;
    for (const QByteArray &l : fileLines(QDir(dir).filePath("events.csv")))
        out << QString::fromUtf8(l);
    return out.join(u'\n');
}

// The time of an event's line on standard error, to the millisecond.
QDateTime eventLineTime(const QString &errors, const QString &event)
{
    // Matches an ISO 8601 time with milliseconds and a Z or ±hh:mm offset, then a space, the event
    // name and a space. The name is put into the pattern as it is, so it must contain no
    // regular-expression metacharacters. Only the first match counts.
    const QRegularExpression re(QStringLiteral("(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(?:Z|[+-]\\d\\d:\\d\\d)) %1 ").arg(event));
    const QRegularExpressionMatch m = re.match(errors);
    // Without a match the result is an invalid QDateTime. The caller checks this with isValid().
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), Qt::ISODateWithMs) : QDateTime();
}

// Every rules file in this test puts the limit at 10, so 12 is over it. A rule named dew-high is
// therefore raised soon after the program starts reading.
const QByteArray OverTheLimit = "0 5 20\n4 12 20 step\n"; // the dew point at 12 °C from 4 s on

} // namespace

class TestAlarmMailLive : public QObject
{
    Q_OBJECT

private slots:
    // The notice settings count in minutes. repeat = 0.05 gives 0.05 × 60 = 3 s between reminders,
    // and escalate-after = 0.1 gives 6 s. The whole chain of notices therefore fits in well under
    // the 60 s wait.
    void mailsArriveRemindAndEscalate()
    {
        QTemporaryDir dir;
        const QString inbox = dir.filePath("inbox");
        QVERIFY(QDir().mkpath(inbox));
        const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                                  "-out", cert, "-days", "1", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
        QVERIFY(openssl.waitForFinished(20000));
        QCOMPARE(openssl.exitCode(), 0);
        // The server starts before the rules file is written because its port goes into that file.
        // The login and password given here must match the password file written next.
        Server smtp({QStringLiteral(SMTP_SINK), inbox, "--tls", cert, key, "--login", "qvt", "s3cr3t-Pa55"});
        writeFile(dir.filePath("smtp-password"), "s3cr3t-Pa55\n");
        writeFile(dir.filePath("schedule.txt"), OverTheLimit);
        const QString rules = dir.filePath("alarms.ini");
        // The program reads the password from password-file, not from the rules. This lets the
        // last check confirm that the password never reaches the record or standard error.
        writeFile(rules, QStringLiteral("[rule dew-high]\nquantity = dew_point_c\ncondition = above\nlimit = 10\nlevel = warning\n"
                                        "[notice mail]\nserver = smtp://127.0.0.1:%1\ncafile = %2\nuser = qvt\npassword-file = %3\n"
                                        "from = qvt10@lab.test\nto = lab@lab.test\nrepeat = 0.05\nescalate-after = 0.1\n"
                                        "escalate-to = boss@lab.test\n")
                             .arg(smtp.port()).arg(cert, dir.filePath("smtp-password")).toUtf8());
        test::SimProcess sim({"--schedule", dir.filePath("schedule.txt"), "--serial", "515"});
        // Acknowledged over MQTT at the end: the reminders stop.
        test::Broker broker;
        // Acknowledgements over MQTT are refused unless --mqtt-allow-ack is given.
        Headless app(sim.device(), dir.path(), rules, {"--mqtt", broker.url(), "--mqtt-allow-ack"});
        // Reminders every 3 s, the escalation at 6 s, then reminders to both lists.
        const QStringList both{"lab@lab.test", "boss@lab.test"};
        // A mail to both lists only comes after the escalation. Once one has arrived, the first
        // notice, reminder 1 and the escalation have already been sent. On a timeout the program's
        // standard error is printed.
        QVERIFY2(QTest::qWaitFor([&] {
                     const QList<QJsonObject> m = mails(inbox);
                     return std::any_of(m.begin(), m.end(), [&](const QJsonObject &o) { return recipients(o) == both; });
                 }, 60000),
                 qPrintable(app.errors()));
        // The acknowledgement is sent with QoS 1 on the topic for serial 515. The payload names
        // the rule and the user, and mosquitto_pub must exit with 0.
        QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"), {"-p", QString::number(broker.port()), "-q", "1", "-t",
                                                                     "qvt/515/alarm/ack", "-m", R"({"rule":"dew-high","user":"anna"})"}),
                 0);
        QVERIFY(QTest::qWaitFor([&] { return eventsOf(dir.path()).contains("alarm-acknowledged,515,rule=dew-high"); }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return eventsOf(dir.path()).contains("state=acknowledged; mail to="); }, 10000));
        // The count is taken only after the record shows the acknowledgement's own notice, so the
        // wait that follows sees no more sending.
        const qsizetype afterAck = mails(inbox).size();
        // 7 s is more than two 3 s reminder periods. A reminder that still went out after the
        // acknowledgement would raise the count.
        QTest::qWait(7000); // two reminder periods
        QCOMPARE(mails(inbox).size(), afterAck);
        // The newest mail is the acknowledgement notice. Its subject names the source, mqtt:,
        // followed by the user.
        QVERIFY2(mails(inbox).last().value("subject").toString().contains(QLatin1String("mqtt:anna")),
                 qPrintable(mails(inbox).last().value("subject").toString()));
        QCOMPARE(app.stop(15000), 0);
        const QString errors = app.errors();
        const QString events = eventsOf(dir.path());
        const QList<QJsonObject> got = mails(inbox);
        // At least four mails: the first notice, reminder 1, the escalation and one or more to
        // both lists.
        QVERIFY(got.size() >= 4);

        // The first: within 2 s of the raise, over STARTTLS with the login, the subject in both languages.
        const QJsonObject first = got[0];
        const QDateTime raised = eventLineTime(errors, "alarm-raised");
        QVERIFY2(raised.isValid(), qPrintable(errors));
        // arrived is the sink's arrival time in seconds since the epoch. The raise time is
        // converted from milliseconds to seconds. For example, raised at 10.250 s and arrived at
        // 11.400 s gives 1.15, which passes.
        const double delay = first.value("arrived").toDouble() - raised.toMSecsSinceEpoch() / 1000.0;
        QVERIFY2(delay >= 0 && delay <= 2.0, qPrintable(QString::number(delay)));
        QVERIFY(first.value("tls").toBool());
        QCOMPARE(first.value("login").toString(), QStringLiteral("qvt"));
        QCOMPARE(recipients(first), QStringList{"lab@lab.test"});
        QCOMPARE(first.value("mail_from").toString(), QStringLiteral("qvt10@lab.test"));
        const QString subject = first.value("subject").toString();
        // The value may be 11 or 12 followed by any decimals, for example 12, 12.0 or 11.97.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\[QVT10 OSTRZEŻENIE / WARNING\\] dew-high: dew_point_c 1[12]\\.?\\d* > 10 "
                                                   "\\(nr seryjny / serial 515\\)$")).match(subject).hasMatch(),
                 qPrintable(subject));
        QCOMPARE(first.value("charset").toString(), QStringLiteral("utf-8"));
        // CRLF line ends become LF, so the checks below can look for "\n" whatever ending the mail
        // used.
        const QString body = first.value("body").toString().replace("\r\n", "\n");
        QVERIFY2(body.contains("Reguła: dew-high\n") && body.contains("Rule: dew-high\n"), qPrintable(body));
        // The Polish part of the body must come before the English part.
        QVERIFY(body.indexOf("Reguła:") < body.indexOf("Rule:"));
        QVERIFY(body.contains("Stan: wzbudzone, bez potwierdzenia\n"));
        QVERIFY(body.contains("Instrument: serial 515\n"));
        QVERIFY(body.contains("Data folder: " + QDir(dir.path()).absolutePath()));
        QVERIFY(first.value("message_id").toString().endsWith("@lab.test>"));

        // Then the reminder, the escalation to the second list alone, the reminders to both.
        QVERIFY2(got[1].value("subject").toString().endsWith(" - przypomnienie 1, bez potwierdzenia / reminder 1, not acknowledged"),
                 qPrintable(got[1].value("subject").toString()));
        QCOMPARE(recipients(got[1]), QStringList{"lab@lab.test"});
        // The escalation is the mail whose only recipient is the second list. It is searched for
        // anywhere in the list, not at a fixed position.
        const auto escalation = std::find_if(got.begin(), got.end(), [](const QJsonObject &o) { return recipients(o) == QStringList{"boss@lab.test"}; });
        QVERIFY(escalation != got.end());
        QVERIFY2(escalation->value("subject").toString().contains(" - bez potwierdzenia od "), qPrintable(escalation->value("subject").toString()));
        QVERIFY(events.contains("alarm-notice,515,rule=dew-high; state=raised; mail to=lab@lab.test"));
        QVERIFY(events.contains("alarm-notice,515,rule=dew-high; state=raised; reminder 1; mail to=lab@lab.test"));
        QVERIFY(events.contains("alarm-notice,515,rule=dew-high; state=raised; escalation; mail to=boss@lab.test"));
        // The reminders after the escalation go to both lists, in the order lab then boss.
        QVERIFY(events.contains("; mail to=lab@lab.test,boss@lab.test"));
        // Neither the record nor standard error may contain the password.
        QVERIFY(!events.contains("s3cr3t") && !errors.contains("s3cr3t"));
    }

    // The mail does not go: a failure in the record, with what the server
    // or the network said and never the password; the readings go on.
    void aFailedMailIsAnEventAndMeasuringGoesOn_data()
    {
        // With login true, the rules point at the sink with a wrong password and the server's
        // reply 535 is expected. With login false, they point at port 1, where the connection
        // itself fails.
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("said");
        QTest::newRow("login refused") << true << "535";
        QTest::newRow("nobody at the port") << false << "Couldn't connect to server";
    }

    void aFailedMailIsAnEventAndMeasuringGoesOn()
    {
        QFETCH(bool, login);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("inbox")));
        // The sink starts in both rows, but it is only reached in the login row. It runs without
        // --tls, which is why the rules set starttls = off.
        Server smtp({QStringLiteral(SMTP_SINK), dir.filePath("inbox"), "--login", "qvt", "right-one"});
        // This password differs from the one the sink expects, so a reached server refuses the
        // login.
        writeFile(dir.filePath("smtp-password"), "wrong-one\n");
        writeFile(dir.filePath("schedule.txt"), OverTheLimit);
        const QString rules = dir.filePath("alarms.ini");
        // Port 1 of loopback: nobody listens there.
        writeFile(rules, QStringLiteral("[rule dew-high]\nquantity = dew_point_c\ncondition = above\nlimit = 10\nlevel = alarm\n"
                                        "[notice mail]\nserver = smtp://127.0.0.1:%1\nstarttls = off\nuser = qvt\npassword-file = %2\n"
                                        "from = qvt10@lab.test\nto = lab@lab.test\n")
                             .arg(login ? smtp.port() : 1).arg(dir.filePath("smtp-password")).toUtf8());
        test::SimProcess sim({"--schedule", dir.filePath("schedule.txt"), "--serial", "515"});
        Headless app(sim.device(), dir.path(), rules);
        QVERIFY2(QTest::qWaitFor([&] { return eventsOf(dir.path()).contains("alarm-notice-failed"); }, 30000), qPrintable(app.errors()));
        // jrt1.txt is counted after the failure is recorded. Three new lines then show that
        // readings are still written after the failed send.
        const qsizetype logged = fileLines(dir.filePath("jrt1.txt")).size();
        QVERIFY(QTest::qWaitFor([&] { return fileLines(dir.filePath("jrt1.txt")).size() >= logged + 3; }, 15000));
        QCOMPARE(app.stop(15000), 0);
        const QString events = eventsOf(dir.path());
        // Takes the text after the first alarm-notice-failed,515, up to the end of that line,
        // which is the failure's details.
        const QString failed = events.section("alarm-notice-failed,515,", 1).section(u'\n', 0, 0);
        // The details field is accepted with or without a leading CSV quote.
        QVERIFY2(failed.startsWith("\"rule=dew-high; state=raised; mail to=lab@lab.test: smtp://127.0.0.1:") || failed.startsWith("rule=dew-high; state=raised; mail to=lab@lab.test: smtp://127.0.0.1:"),
                 qPrintable(failed));
        QVERIFY2(failed.contains(said), qPrintable(failed));
        // The failure line also says when the send is tried again: in 30 s.
        QVERIFY(failed.contains("; tried again in 30 s"));
        QVERIFY(!events.contains("wrong-one") && !app.errors().contains("wrong-one"));
        // No message got through in either row.
        QVERIFY(mails(dir.filePath("inbox")).isEmpty());
    }

    // A server that takes the connection and never answers: the readings go
    // on, and a stop cuts the send off after its grace instead of waiting
    // for the send's own time limit (30 s).
    void aDeadServerHoldsNeitherMeasuringNorTheExit()
    {
        QTemporaryDir dir;
        // Binding port 0 makes the system pick a free port, which is printed as the first line.
        // The script accepts one connection and then sleeps 120 s without sending anything, so the
        // program's send waits on a silent connection.
        Server silent({"-c", "import socket, time\ns = socket.socket()\ns.bind(('127.0.0.1', 0))\ns.listen()\n"
                             "print(s.getsockname()[1], flush=True)\nc = s.accept()\ntime.sleep(120)\n"});
        writeFile(dir.filePath("schedule.txt"), OverTheLimit);
        const QString rules = dir.filePath("alarms.ini");
        // No user and no password, so the send only stalls on the silent server. It never gets as
        // far as a login.
        writeFile(rules, QStringLiteral("[rule dew-high]\nquantity = dew_point_c\ncondition = above\nlimit = 10\n"
                                        "[notice mail]\nserver = smtp://127.0.0.1:%1\nstarttls = off\n"
                                        "from = qvt10@lab.test\nto = lab@lab.test\n").arg(silent.port()).toUtf8());
        test::SimProcess sim({"--schedule", dir.filePath("schedule.txt"), "--serial", "515"});
        Headless app(sim.device(), dir.path(), rules);
        // The raise must be in the record, and three new readings must follow it. This shows that
        // the stalled send does not hold up measuring.
        QVERIFY2(QTest::qWaitFor([&] { return eventsOf(dir.path()).contains("alarm-raised"); }, 30000), qPrintable(app.errors()));
        const qsizetype logged = fileLines(dir.filePath("jrt1.txt")).size();
        QVERIFY(QTest::qWaitFor([&] { return fileLines(dir.filePath("jrt1.txt")).size() >= logged + 3; }, 15000));
        QElapsedTimer stopping;
        stopping.start();
        // stop() may wait up to 25 s, but the check below requires less than 20 s. That is shorter
        // than the send's own 30 s limit, so the program must have cut the send off itself.
        QCOMPARE(app.stop(25000), 0);
        QVERIFY2(stopping.elapsed() < 20000, qPrintable(QString::number(stopping.elapsed())));
        // The cut-off send is still reported as a notice failure on standard error.
        QVERIFY2(app.errors().contains("alarm-notice-failed rule=dew-high; state=raised; mail to=lab@lab.test: smtp://127.0.0.1:"),
                 qPrintable(app.errors()));
        QVERIFY(app.errors().contains(": cut off, the program stopped"));
    }
};

// A QCoreApplication without a GUI is enough for QProcess and for the event loop that qWaitFor
// runs.
QTEST_GUILESS_MAIN(TestAlarmMailLive)
#include "tst_alarm_mail_live.moc"
