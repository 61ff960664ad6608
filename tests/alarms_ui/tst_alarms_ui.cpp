// The program's alarms in the window: against the emulator, a schedule over
// a rule's limit brings the banner, the marked title and tab, the sound;
// Acknowledge records who and the comment. The rule editor writes a file
// that reads back the same and refuses a bad typed value naming its field;
// a bad rule file is refused naming its line; the desktop notice reaches a
// notification service on a private bus, and its absence is one event.
#include "AlarmPage.h"
#include "AlarmRuleEditor.h"
#include "AlarmWatch.h"
#include "Contrast.h"
#include "ErrorBox.h"
#include "FileLines.h"
#include "Language.h"
#include "ProgramTexts.h"
#include "MainWindow.h"
#include "Session.h"
#include "SimProcess.h"
#include "WebPage.h"

#include <QCheckBox>
#include <QCommandLineParser>
#include <QTcpServer>
#include <QTcpSocket>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <future>

using namespace qvt;
using qvt::test::fileLines;

namespace {

// Aborts the whole run on a failed open or a short write, so no test goes on against a
// half-written schedule or rule file.
void writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The window's list of this run's events ("time  name  details"): what is
// recorded while no run holds the folder reaches events.csv at the next Connect.
int listedEvents(const MainWindow &w, const QString &text)
{
    // Counts list items containing the text. The items separate fields with two spaces, as the
    // match strings in the tests show.
    int n = 0;
    for (int i = 0; i < w.eventsList->count(); ++i)
        n += w.eventsList->item(i)->text().contains(text) ? 1 : 0;
    return n;
}

int eventCount(const QString &folder, const QByteArray &text)
{
    // Reads events.csv afresh on each call, so it reflects what the window has written so far.
    const QList<QByteArray> lines = fileLines(QDir(folder).filePath("events.csv"));
    return int(std::count_if(lines.begin(), lines.end(), [&](const QByteArray &l) { return l.contains(text); }));
}

// QVT_SCREENSHOT_DIR set: the widget as a PNG there, named with the language.
// One GET to the window's page, the body back. From a thread of its own:
// the page is served by this thread's event loop, which must go on meanwhile.
QByteArray httpGet(quint16 port, const QByteArray &path)
{
    // The socket is made inside the async thread, so its waits block only that thread and not the
    // event loop serving the page.
    auto body = std::async(std::launch::async, [port, path] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(5000))
            return QByteArray();
        // "Connection: close" lets the server end the stream. A reply without Content-Length is
        // then read until the socket stays quiet for 5 s or closes.
        s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        QByteArray all;
        qsizetype end = -1, length = -1;
        // Reads until the header's length is known and the buffer reaches header end + 4 + length.
        // For example, a header ending at 100 with length 50 stops once 154 bytes are in.
        while ((length < 0 || all.size() < end + 4 + length) && s.waitForReadyRead(5000)) {
            all += s.readAll();
            end = all.indexOf("\r\n\r\n");
            // A lower-cased copy makes the header name match regardless of case. The name counts
            // only before the blank line, so body text never sets the length.
            const qsizetype at = all.toLower().indexOf("content-length:");
            if (end >= 0 && at >= 0 && at < end)
                length = all.mid(at + 15, all.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        }
        return all.mid(end + 4);
    });
    // Polls the future every 10 ms with qWait, which processes events so the window's web page can
    // answer meanwhile.
    while (body.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QTest::qWait(10);
    return body.get();
}

// Does nothing unless the variable names a folder. The language in the file name keeps the Polish
// and English shots apart.
void shot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("QVT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Pending layout and paint events are processed first, so grab() shows the current state.
    QCoreApplication::processEvents();
    w->grab().save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), languageName(EnglishTexts))));
}

// Picks the caption in the active caption set, so each expectation holds whether or not the
// English texts are installed.
QString pl(const char *polish, const char *english)
{
    return QString::fromUtf8(EnglishTexts ? english : polish);
}

// A plausible reading of dew point dewC at 20 °C ambient.
Reading reading(double dewC)
{
    // The time comes from the watch's own monotonic clock, so delays are measured on the
    // evaluator's timeline.
    Reading r;
    r.monotonicMs = AlarmWatch::monotonicMs();
    r.time = QDateTime::currentDateTime();
    // Stored in hundredths: 12 °C becomes 1200. The ambient 2000 likewise stands for 20.00 °C.
    r.telemetry.DewPoint = qint16(std::lround(dewC * 100));
    r.telemetry.AmbientTemperature = 2000;
    r.plausible = true;
    // Derives the other quantities, among them dew_point_c which the rules test, from the
    // instrument pressure of 1013.25.
    computeQuantities(r, {PressureSource::Instrument, 1013.25});
    return r;
}

} // namespace

// The notification service as a desktop has it, reduced to what we call.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One entry per Notify call: "summary | body | urgency=N". The tests sort it, then match its
    // beginning and end.
    QStringList received; // "summary | body"
public slots:
    // Matches the argument order of the standard Notify method: app name, replaced id, icon,
    // summary, body, actions, hints, timeout. Returning the count gives each notification a
    // distinct non-zero id.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body, const QStringList &,
                const QVariantMap &hints, int)
    {
        // Urgency 2 is "critical" in the desktop notification hints. The tests expect it for
        // alarm-level rules.
        received << summary + QStringLiteral(" | ") + body + QStringLiteral(" | urgency=")
                        + QString::number(hints.value(QStringLiteral("urgency")).toInt());
        return uint(received.size());
    }
};

class TestAlarmsUi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Acknowledgements from the window record this user name as "who=".
        qputenv("USER", "lab-operator");
        // QVT_TEST_LANGUAGE=en: the same cases in the English caption set.
        if (qEnvironmentVariable("QVT_TEST_LANGUAGE") == QLatin1String("en")) {
            EnglishTexts = true;
            QVERIFY(installProgramTexts());
        }
        // Information boxes are swallowed so that none blocks a test with a modal dialog.
        boxHooks().info = [](const QString &, const QString &) {};
        // A session bus of our own, as under dbus-run-session, before anything looks for one.
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        // The daemon prints its address on its stdout, fd 1, which becomes the first line read
        // here.
        QVERIFY2(m_daemon.waitForStarted(5000), "dbus-daemon (package dbus) is needed");
        QVERIFY(m_daemon.waitForReadyRead(5000));
        m_bus = m_daemon.readLine().trimmed();
        QVERIFY(!m_bus.isEmpty());
        // Set before anything connects, since the session bus connection is made from this
        // variable.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
    }
    void cleanupTestCase()
    {
        // Resets all box hooks and stops the private bus daemon.
        boxHooks() = {};
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }

    void bannerTitleAcknowledgeAgainstTheEmulator()
    {
        QTemporaryDir dir;
        // The dew point is 12 from 5 s to 15 s, above the rule's limit of 10, which has a delay of
        // 1 s.
        writeFile(dir.filePath("schedule.txt"), "0 5 20\n5 12 20 step\n15 5 20 step\n");
        writeFile(dir.filePath("alarms.ini"), "[rule dew-high]\nquantity = dew_point_c\ncondition = above\nlimit = 10\n"
                                              "delay = 1\ndeadband = 1\nlevel = alarm\n");
        QStringList errors;
        // Every error box is collected here, and none may appear in this run.
        boxHooks().error = [&](const QString &text) { errors << text; };
        test::SimProcess sim({"--schedule", dir.filePath("schedule.txt"), "--serial", "515"});
        StartOptions o({sim.device()});
        o.dataDir = dir.path();
        // The page in a browser runs in the window too, with the window's alarms.
        quint16 webPort = 0;
        {
            // The probe listens on any free port and closes at the end of the scope, so the web
            // page can bind the same port.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            webPort = probe.serverPort();
        }
        o.web = std::make_shared<WebPage>();
        QCommandLineParser webOptions;
        o.web->addOptions(webOptions);
        // The first list entry stands as the program name, as QCommandLineParser expects.
        QVERIFY(webOptions.parse({"qvt10", "--http", QStringLiteral("127.0.0.1:%1").arg(webPort)}));
        QString webError;
        QVERIFY2(o.web->configure(webOptions, &webError), qPrintable(webError));
        MainWindow w(o);
        w.show();
        AlarmPage *page = w.alarmPage;
        // With the window always in front, no desktop notice is sent, so only the banner, title
        // and tab are tested here.
        page->windowInFront = [] { return true; };
        auto *pages = w.findChild<QTabWidget *>("PageControl1");
        const QString title = w.windowTitle();
        QSignalSpy connected(&w, &MainWindow::connectFinished);
        w.ui.Connect->click();
        QVERIFY(connected.wait(15000));
        // The status counts the running rules; here it shows the one rule read from the file.
        QVERIFY(page->rulesStatus->text().contains(pl("Działa reguł: 1", "Rules running: 1")));

        // The banner needs the crossing at 5 s plus the 1 s delay.
        QTRY_VERIFY_WITH_TIMEOUT(w.alarmBanner->isVisible(), 20000);
        QVERIFY2(w.alarmBanner->text().startsWith(pl("ALARM: dew-high wartość 1", "ALARM: dew-high value 1")), qPrintable(w.alarmBanner->text()));
        QVERIFY(w.alarmBanner->text().contains(pl("(granica > 10)", "(limit > 10)")));
        // White on dark red, and the contrast check below shows the pair reaches 4.5:1, the usual
        // minimum for normal text.
        QVERIFY(w.alarmBanner->styleSheet().contains("background: #c00000; color: #ffffff"));
        QVERIFY(httpGet(webPort, "/").contains("<title>QVT 515"));
        const QByteArray listed = httpGet(webPort, "/api/alarms");
        QVERIFY2(listed.contains("\"dew-high\""), listed.constData());
        QVERIFY(contrastRatio(QColor(0xc0, 0, 0), Qt::white) >= 4.5);
        // The banner pushes the page tabs down by its height without changing their size. After
        // clearing they are back at y 0.
        QCOMPARE(pages->geometry(), QRect(0, MainWindow::AlarmBannerHeight, 785, 593));
        // "(!1)" counts unacknowledged alarms. It marks the title and the tab, and both lose it on
        // acknowledgement.
        QCOMPARE(w.windowTitle(), "(!1) " + title);
        QCOMPARE(pages->tabText(pages->indexOf(page)), pl("Alarmy (!1)", "Alarms (!1)"));
        QCOMPARE(page->list->rowCount(), 1);
        // Column 2 holds the alarm's state and column 3 its acknowledgement.
        QCOMPARE(page->list->item(0, 2)->text(), pl("trwa", "active"));
        QCOMPARE(page->list->item(0, 3)->text(), pl("niepotwierdzony", "unacknowledged"));
        shot(&w, "alarm-banner");
        // A click on the banner brings the alarms page to the front.
        w.alarmBanner->click();
        QCOMPARE(pages->currentWidget(), page);
        shot(&w, "alarm-list");

        QVERIFY(page->soundOn());
        QVERIFY(page->silenceButton->isEnabled());
        // Silencing turns the sound off while the alarm stays raised.
        page->silenceButton->click();
        QVERIFY(!page->soundOn());

        QStringList asked;
        // Stands in for the comment dialog. It receives the ids to acknowledge and returns the
        // comment.
        page->askComment = [&](const QStringList &rules) -> std::optional<QString> {
            asked = rules;
            return QStringLiteral("door of the chamber, closed");
        };
        page->acknowledgeButton->click();
        QCOMPARE(asked, QStringList{"dew-high"});
        // The field starts with a quote because the comment contains a comma, so CSV quotes it.
        QCOMPARE(eventCount(dir.path(), "alarm-acknowledged,515,\"rule=dew-high; level=alarm; value=1"), 1); // quoted: the comment has a comma
        QCOMPARE(eventCount(dir.path(), "limit=> 10; who=lab-operator; comment=door of the chamber, closed"), 1);
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(pages->tabText(pages->indexOf(page)), pl("Alarmy", "Alarms"));
        // Acknowledgement clears the marks but not the banner, which stays while the value is
        // above the limit.
        QVERIFY(w.alarmBanner->isVisible()); // still above the limit

        // The schedule drops back to 5 at 15 s, which clears the alarm and hides the banner.
        QTRY_VERIFY_WITH_TIMEOUT(!w.alarmBanner->isVisible(), 30000);
        QCOMPARE(eventCount(dir.path(), "alarm-cleared,515,rule=dew-high"), 1);
        QCOMPARE(pages->geometry(), QRect(0, 0, 785, 593));
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(page->list->rowCount(), 0);
        // One raise in the whole run, although the value stayed above the limit for ten seconds.
        QCOMPARE(eventCount(dir.path(), "alarm-raised,515,rule=dew-high"), 1);
        QCOMPARE(errors, QStringList{});
        w.DisconnectClick();
        boxHooks().error = {};
    }

    void aBadRuleFileIsRefusedNamingItsLine()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("alarms.ini"), "[rule a]\nquantity = dew_point_c\ncondition = above\nlimit = ten\n");
        QStringList errors;
        boxHooks().error = [&](const QString &text) { errors << text; };
        // A port that does not exist is enough: the rule file is read at Connect whatever the port
        // does.
        StartOptions o({dir.filePath("no-such-port")});
        o.dataDir = dir.path();
        MainWindow w(o);
        w.ui.Connect->click();
        QTRY_VERIFY(!errors.isEmpty());
        const QString path = dir.filePath("alarms.ini");
        QCOMPARE(errors.first(), pl("Plik reguł alarmów odrzucony: %1, wiersz 4: limit: 'ten' is not a number; write e.g. 23.5\n"
                                    "Nie działa żadna reguła z tego pliku; działają tylko alarmy systemowe.",
                                    "Alarm rule file refused: %1, line 4: limit: 'ten' is not a number; write e.g. 23.5\n"
                                    "No rule of that file runs; only the system alarms do.")
                                     .arg(path));
        QVERIFY(w.alarmPage->rulesRefused());
        QVERIFY(w.alarmPage->rulesStatus->text().startsWith(
            pl("Plik reguł odrzucony: nie działa żadna reguła, działają tylko alarmy systemowe.",
               "Rule file refused: no rule runs, only the system alarms do.")));
        // The watch still runs, with no rules from the file, so the system alarms keep working.
        QVERIFY(w.alarmPage->watch());
        QVERIFY(w.alarmPage->watch()->evaluator().rules().rules.isEmpty());
        // The editor does not open over it: saving would lose what the file holds.
        errors.clear();
        // Asking to edit only shows the file error again, and no editor is created.
        w.alarmPage->EditRulesClick();
        QVERIFY(!w.alarmPage->editor);
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors.first().contains(pl("alarms.ini, wiersz 4: limit:", "alarms.ini, line 4: limit:")));
        boxHooks().error = {};
    }

    void ruleEditorWritesWhatReadsBack()
    {
        QTemporaryDir dir;
        const QString script = dir.filePath("beacon");
        // The script writes the rule, the state and the test flag, so a test run can be told from
        // a real alarm.
        writeFile(script, "#!/bin/sh\necho \"$QVT_ALARM_RULE $QVT_ALARM_STATE test=$QVT_ALARM_TEST\" >> \"$QVT_DATA_DIR/beacon.txt\"\n");
        QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(dir.filePath("alarms.ini"), "[rule room-warm]\nquantity = ambient_temperature_c\ncondition = above\nlimit = 23.0\n");
        QStringList errors;
        boxHooks().error = [&](const QString &text) { errors << text; };
        // No port: the editor works without any connection.
        StartOptions o;
        o.dataDir = dir.path();
        MainWindow w(o);
        InstrumentSettings instrument;
        // The thresholds are in tenths. The test expects 315 and -100 back as 31.5 and -10, and
        // 250 and 200 shown as 25 and 20.
        instrument.DisplayUnit = 0; // °Cdp
        instrument.Alarm1UpThreshold = 315;
        instrument.Alarm1DownThreshold = -100;
        instrument.Alarm2Mode = 3; // "between"
        instrument.Alarm2UpThreshold = 250;
        instrument.Alarm2DownThreshold = 200;
        // Replaces reading the settings from the instrument, so the take buttons use these values.
        w.alarmPage->instrumentSettings = [&] { return std::optional<InstrumentSettings>(instrument); };
        w.alarmPage->EditRulesClick();
        AlarmRuleEditor *e = w.alarmPage->editor;
        QVERIFY(e);
        QCOMPARE(e->rules->count(), 1);
        // 23.0 is shown as "23".
        QCOMPARE(e->limit->text(), QStringLiteral("23"));

        e->addButton->click();
        e->ruleId->setText("room-humid");
        e->quantity->setCurrentIndex(e->quantity->findData(int(humidity::QuantityId::RelativeHumidity)));
        e->condition->setCurrentIndex(e->condition->findData(int(AlarmCondition::Outside)));
        // Typed with a comma, yet read back below as 40.5.
        QTest::keyClicks(e->low, "40,5"); // either decimal mark, whatever the locale
        QTest::keyClicks(e->high, "60.25");
        e->delay->setText("30");
        QTest::keyClicks(e->delay, "");
        e->level->setCurrentIndex(e->level->findData(int(AlarmLevel::Alarm)));
        e->mustAcknowledge->setChecked(false);
        // Taking alarm 2 adds a new rule rather than overwriting room-humid. The count of 2 after
        // the removal, and room-humid still in the saved file, show this.
        e->takeAlarm2->click();
        QCOMPARE(e->ruleId->text(), QStringLiteral("instrument-alarm-2"));
        QCOMPARE(e->condition->currentData().toInt(), int(AlarmCondition::Inside));
        QCOMPARE(e->low->text(), QStringLiteral("20"));
        QCOMPARE(e->high->text(), QStringLiteral("25"));
        // Removes the rule taken from alarm 2, so only alarm 1's rule is taken into the file.
        e->removeButton->click();
        QCOMPARE(e->rules->count(), 2);
        e->takeAlarm1->click();
        QCOMPARE(e->ruleId->text(), QStringLiteral("instrument-alarm-1"));
        shot(e, "alarm-rule-editor");
        e->noReplyDelay->setText("90");
        e->command->setChecked(true);
        e->program->setText(script);
        // Saved as two arguments, split at the space.
        e->arguments->setText("--lamp red");
        e->timeout->setText("5");
        e->saveButton->click();
        QCOMPARE(errors, QStringList{});

        QString error;
        // Reading the saved file back through the program's own parser is the round trip this test
        // checks.
        const auto back = readAlarmRules(dir.filePath("alarms.ini"), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->rules.size(), 3);
        const AlarmRule &warm = back->rules[0];
        QCOMPARE(warm.id, QStringLiteral("room-warm"));
        QCOMPARE(warm.condition, AlarmCondition::Above);
        QCOMPARE(warm.limit, 23.0);
        const AlarmRule &humid = back->rules[1];
        QCOMPARE(humid.id, QStringLiteral("room-humid"));
        QCOMPARE(humid.quantity, humidity::QuantityId::RelativeHumidity);
        QCOMPARE(humid.condition, AlarmCondition::Outside);
        QCOMPARE(humid.low, 40.5);
        QCOMPARE(humid.high, 60.25);
        QCOMPARE(humid.delaySeconds, 30.0);
        QCOMPARE(humid.level, AlarmLevel::Alarm);
        QVERIFY(!humid.mustAcknowledge);
        const AlarmRule &taken = back->rules[2];
        QCOMPARE(taken.quantity, humidity::QuantityId::DewPoint);
        QCOMPARE(taken.condition, AlarmCondition::Outside);
        // Alarm 1's thresholds arrive in degrees: -100 becomes -10.0 and 315 becomes 31.5.
        QCOMPARE(taken.low, -10.0);
        QCOMPARE(taken.high, 31.5);
        QCOMPARE(back->system.noReplySeconds, 90.0);
        QVERIFY(back->command);
        QCOMPARE(back->command->program, script);
        QCOMPARE(back->command->arguments, (QStringList{"--lamp", "red"}));
        QCOMPARE(back->command->timeoutSeconds, 5);

        // Opened again it shows the same; a bad typed value names its rule and field, and nothing is written.
        QTRY_VERIFY(!w.alarmPage->editor);
        w.alarmPage->EditRulesClick();
        e = w.alarmPage->editor;
        QVERIFY(e);
        QCOMPARE(e->rules->count(), 3);
        e->rules->setCurrentRow(1);
        QCOMPARE(e->ruleId->text(), QStringLiteral("room-humid"));
        // Shown in the locale's decimal form, whichever mark was typed.
        QCOMPARE(e->low->text(), QLocale().toString(40.5));
        // The file is kept as it was, to prove that a failed save writes nothing.
        const QByteArray saved = fileLines(dir.filePath("alarms.ini")).join('\n');
        e->rules->setCurrentRow(0);
        e->limit->setText("23,5x");
        QTest::keyClicks(e->limit, "");
        // save() returns false, shows exactly one error naming rule room-warm and its field, and
        // leaves the file untouched.
        QVERIFY(!e->save());
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(pl("Reguła room-warm: Granica: „23,5x” nie jest liczbą",
                                              "Rule room-warm: Limit: '23,5x' is not a number")),
                 qPrintable(errors.first()));
        QCOMPARE(fileLines(dir.filePath("alarms.ini")).join('\n'), saved);
        errors.clear();
        e->limit->setText("23.5");
        e->rules->setCurrentRow(1);
        // A high of 30 below the low of 40.5 makes the band invalid.
        e->high->setText("30");
        QVERIFY(!e->save());
        QCOMPARE(errors.size(), 1);
        // Both spellings of 40.5 are replaced with the locale's form, so the expectation holds
        // under any locale.
        QVERIFY2(errors.first().startsWith(pl("Reguła room-humid: Dół pasma (40,5) jest powyżej góry (30)",
                                              "Rule room-humid: Band low (40.5) is above its high (30)").replace(
                                               QStringLiteral("40,5"), QLocale().toString(40.5)).replace(QStringLiteral("40.5"), QLocale().toString(40.5))),
                 qPrintable(errors.first()));

        // Test runs the notices once, marked as a test, and records it.
        e->TestClick();
        QTRY_COMPARE_WITH_TIMEOUT(fileLines(dir.filePath("beacon.txt")), QList<QByteArray>{"test raised test=1"}, 10000);
        QCOMPARE(listedEvents(w, "alarm-test  rule=test; level=warning; test=yes"), 1);
        // Retried, since the command's exit is recorded only after the script has run.
        QTRY_COMPARE(listedEvents(w, "alarm-notice  rule=test; state=raised; command " + script + " exit=0"), 1);
        // Closes the editor without saving.
        e->reject();
        boxHooks().error = {};
    }

    void desktopNoticeOnAPrivateBus()
    {
        const QByteArray address = m_bus;
        QTemporaryDir dir;
        // The first rule has no level and shows up below as a warning. The second is an alarm. A
        // dew point of 12 raises both.
        writeFile(dir.filePath("alarms.ini"), "[rule dew-high]\nquantity = dew_point_c\ncondition = above\nlimit = 10\n"
                                              "acknowledge = optional\n[rule dew-higher]\nquantity = dew_point_c\n"
                                              "condition = above\nlimit = 11\nlevel = alarm\nacknowledge = optional\n");
        StartOptions o;
        o.dataDir = dir.path();
        MainWindow w(o);
        AlarmPage *page = w.alarmPage;
        bool inFront = true;
        page->windowInFront = [&] { return inFront; };
        // The watch starts without any connection; readings go straight to its evaluator.
        page->startWatch();
        QSignalSpy done(page, &AlarmPage::desktopNoticeFinished);
        AlarmEvaluator &alarms = page->watch()->evaluator();

        // In front: no notice.
        alarms.take(reading(12));
        // 5 clears both rules again.
        alarms.take(reading(5));
        // Leaves time for any notice to finish. None does while the window is in front.
        QTest::qWait(200);
        QCOMPARE(done.size(), 0);

        // No service on the bus: told once, not at every alarm.
        inFront = false;
        // Raising both rules gives two finished signals, both failures, yet only one failed-notice
        // event.
        alarms.take(reading(12));
        QTRY_COMPARE(done.size(), 2);
        QVERIFY(!done.at(0).at(0).toBool());
        // The reply's error name shows the bus was reached but had no notification service on it.
        QVERIFY2(done.at(0).at(1).toString().contains("org.freedesktop.DBus.Error.ServiceUnknown"), qPrintable(done.at(0).at(1).toString()));
        QCOMPARE(listedEvents(w, "alarm-notice-failed  desktop: "), 1);

        // A second connection to the same private bus owns the service, so the page's own
        // connection finds it there.
        QDBusConnection service = QDBusConnection::connectToBus(QString::fromUtf8(address), "fake-notifications");
        QVERIFY(service.isConnected());
        FakeNotifications fake;
        QVERIFY(service.registerObject("/org/freedesktop/Notifications", &fake, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService("org.freedesktop.Notifications"));
        // Clearing and raising again sends a notice for each of the two rules.
        alarms.take(reading(5));
        alarms.take(reading(12));
        QTRY_COMPARE(fake.received.size(), 2);
        // Silenced until the next new raise.
        QVERIFY(page->soundOn());
        // Silencing keeps the sound off until the next new raise.
        page->SilenceClick();
        QVERIFY(!page->soundOn());
        QTRY_COMPARE(done.size(), 4);
        QVERIFY(done.at(2).at(0).toBool() && done.at(3).at(0).toBool());
        // Sorting puts the alarm before the warning by summary, in both caption sets.
        fake.received.sort();
        QVERIFY2(fake.received[0].startsWith(pl("QVT10 ALARM: dew-higher | dew-higher: wartość 12", "QVT10 ALARM: dew-higher | dew-higher: value 12")),
                 qPrintable(fake.received[0]));
        QVERIFY(fake.received[0].contains(pl("granica > 11", "limit > 11")));
        // The body names the data folder, in native separators.
        QVERIFY(fake.received[0].contains(QDir::toNativeSeparators(dir.path())));
        QVERIFY(fake.received[0].endsWith("urgency=2"));
        QVERIFY2(fake.received[1].startsWith(pl("QVT10 OSTRZEŻENIE: dew-high | dew-high:", "QVT10 WARNING: dew-high | dew-high:")),
                 qPrintable(fake.received[1]));
        QCOMPARE(listedEvents(w, "alarm-notice  desktop: notification"), 2);

        // No bus at all: one event that says so, at once.
        page->setNoticeBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=%1").arg(dir.filePath("no-bus")), "no-bus"));
        // Clearing leaves the sound off; only the new raise turns it back on.
        alarms.take(reading(5));
        QVERIFY(!page->soundOn());
        alarms.take(reading(12));
        QVERIFY(page->soundOn());
        // Each of the two raises fails at once with "no session bus", yet that failure is listed
        // only once.
        QTRY_COMPARE(done.size(), 6);
        QVERIFY(done.at(4).at(1).toString().startsWith("desktop: no session bus"));
        QCOMPARE(listedEvents(w, "alarm-notice-failed  desktop: no session bus"), 1);
    }

private:
    QProcess m_daemon;
    QByteArray m_bus;
};

QTEST_MAIN(TestAlarmsUi)
#include "tst_alarms_ui.moc"
