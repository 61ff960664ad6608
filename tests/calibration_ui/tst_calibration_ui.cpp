/*
 * Drives the calibration page through its widgets, found by object name, against a simulated
 * instrument process and a session that writes to a temporary data folder. Each test routes the
 * error and confirm boxes through boxHooks() to collect their texts and script the answers. Most
 * tests also give the page a clock they control and feed HumidityReading values straight to
 * addReading, so the soak, the averaging window and gap detection run in exact steps. Results are
 * checked in the page's run, its table cells, the JSON run file, the events record and the report
 * files, including the program run from the command line with pdftotext reading the PDFs.
 */
#include "CalibrationPage.h"
#include "ErrorBox.h"
#include "HumidityPage.h"
#include "LabProfileDialog.h"
#include "UserError.h"
#include "AlarmPage.h"
#include "MainWindow.h"
#include "Session.h"
#include "SimProcess.h"

#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace qvt;

namespace {

// Only the time, dew point and stability verdict vary. Ambient at 22 °C and instrument pressure at
// 1000 hPa stay fixed, so a point's result depends only on the dew points and flags a test feeds.
HumidityReading reading(qint64 ms, double td, bool stable)
{
    HumidityReading r;
    r.time = QDateTime::fromMSecsSinceEpoch(ms);
    r.dewPointC = td;
    r.ambientC = 22.0;
    r.pressureSource = PressureSource::Instrument;
    r.pressureHpa = 1000.0;
    r.stability.verdict = stable ? humidity::Verdict::Stable : humidity::Verdict::NotStable;
    return r;
}

// Aborts the whole test binary with qFatal instead of returning null, so renaming an object in the
// page's code stops the run at the first lookup rather than crashing later on a null pointer.
template <typename T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QLatin1String(name));
    if (!c)
        qFatal("no %s", name);
    return c;
}

} // namespace

class TestCalibrationUi : public QObject
{
    Q_OBJECT
private slots:
    // Points QStandardPaths at test locations, so anything the page keeps in a standard location,
    // such as the lab profile, stays out of the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // The hooks hold lambdas that capture a test's locals by reference. Clearing them after each
    // test keeps a box raised later from calling into a finished test's frame.
    void cleanup()
    {
        boxHooks().error = nullptr;
        boxHooks().confirm = nullptr;
    }

    // Seven tabs, with humidity at index 4, calibration at 5 and alarms at 6. A tab inserted
    // before any of these shifts every index checked here.
    void windowHasTheSixthPage()
    {
        MainWindow w;
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QCOMPARE(tabs->count(), 7); // the alarms come after it
        QCOMPARE(tabs->widget(4), static_cast<QWidget *>(w.humidityPage));
        QCOMPARE(tabs->widget(5), static_cast<QWidget *>(w.calibrationPage));
        QCOMPARE(tabs->tabText(5), QStringLiteral("Kalibracja"));
        QCOMPARE(tabs->widget(6), static_cast<QWidget *>(w.alarmPage));
    }

    // Default options give the session no port, so the start must fail with exactly one error and
    // no run.
    void runWithoutAnInstrumentIsRefused()
    {
        QStringList errors;
        boxHooks().error = [&](const QString &t) { errors << t; };
        SessionOptions o;
        Session s(o);
        CalibrationPage page(s, QLocale(QLocale::Polish));
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].contains(QStringLiteral("Połącz")));
        QVERIFY(!page.run());
    }

    // The run's whole road on the page: started against the emulator (identity,
    // version, settings), the point fed readings with a controlled clock, the
    // event, the typed reading, the run file, the report, reopening.
    void pointTakenTypedSavedReportedReopened()
    {
        QStringList errors;
        boxHooks().error = [&](const QString &t) { errors << t; };
        test::SimProcess sim;
        QTemporaryDir dir;
        SessionOptions o;
        o.ports = {sim.device()};
        o.dataDir = dir.path();
        Session s(o);
        QSignalSpy started(&s, &Session::measuringStarted);
        QSignalSpy events(&s, &Session::eventRecorded);
        const QLocale pl(QLocale::Polish, QLocale::Poland);
        CalibrationPage page(s, pl);
        // The clock returns now, which each feed below moves forward by one second. Soak and
        // window durations are therefore counted in fed readings, not in wall time.
        double now = 0;
        page.setClock([&now] { return now; });
        s.connectInstrument();
        // The run copies the instrument's identity, version and settings, so the start is clicked
        // only after measuring has begun.
        QVERIFY(started.wait(10000));

        // The page parses numbers with its Polish locale, so the decimal sign is a comma.
        child<QLineEdit>(page, "CalReferenceU")->setText(QStringLiteral("0,10"));
        // A non-numeric soak is the first refusal. The message quotes the text and gives an
        // example with a comma.
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("x"));
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], QStringLiteral("Wygrzewanie: „x” nie jest liczbą; wpisz np. 31,5."));
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("3"));
        child<QLineEdit>(page, "CalAveraging")->setText(QStringLiteral("4"));
        // No due date typed, then an expired one: no run, the certificate named.
        child<QLineEdit>(page, "CalCertificate")->setText(QStringLiteral("ŚW-9/2025"));
        // A certificate without a due date is refused, and the message names the certificate.
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 2);
        QVERIFY2(errors[1].contains(QStringLiteral("ŚW-9/2025")), qPrintable(errors[1]));
        // A due date six months back is refused as expired, and the message names the certificate
        // and its validity.
        child<QDateEdit>(page, "CalDue")->setDate(QDate::currentDate().addMonths(-6));
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 3);
        QVERIFY2(errors[2].contains(QStringLiteral("ŚW-9/2025")) && errors[2].contains(QStringLiteral("ważność")),
                 qPrintable(errors[2]));
        QVERIFY(!page.run());
        // The placeholder keeps later indices meaningful: after it, the size stays 1 on a
        // successful start, and every later error adds one to it (2 and 3 below).
        errors.clear();
        errors << QStringLiteral("(the first)");
        child<QDateEdit>(page, "CalDue")->setDate(QDate::currentDate().addMonths(6));
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 1);
        QVERIFY(page.run());
        // The serial comes from the session's version record, and the identity comes from the
        // emulator.
        QCOMPARE(page.run()->serial, QString::number(s.version().SerialNumber));
        QCOMPARE(page.run()->identity, QStringLiteral("QVT-10"));
        QVERIFY(!page.run()->settingsAtStart.empty());
        // The run file exists as soon as the run starts, and it is placed in the session's data
        // folder.
        QVERIFY(QFile::exists(page.runPath()));
        QCOMPARE(QFileInfo(page.runPath()).absolutePath(), QDir(dir.path()).absolutePath());
        // From here the test feeds the readings; the session goes on measuring
        // so that its record takes the events.
        QObject::disconnect(&s, &Session::humidityReading, &page, nullptr);

        // From here, each feed moves the clock and the reading time by one second together, so the
        // page's clock and the readings' timestamps agree.
        child<QPushButton>(page, "CalStartPoint")->click();
        auto *status = child<QLabel>(page, "CalStatus");
        qint64 ms = 1765620000000LL;
        const auto feed = [&](double td, bool stable) {
            now += 1;
            ms += 1000;
            page.addReading(reading(ms, td, stable));
        };
        // Trace with soak 3 and averaging 4. Reading 1 is unstable, so the page keeps waiting.
        // Reading 2 (now=2) starts the soak. Reading 3 leaves 2 s. Reading 5 (now=5) has held the
        // soak 3 s and opens the window. Readings 6 to 8 add samples, and reading 9 at now=9 is 4
        // s after opening and takes the point.
        feed(10.5, false);
        QVERIFY2(status->text().contains(QStringLiteral("czekam na stabilność")), qPrintable(status->text()));
        feed(10.0, true); // soak starts
        feed(10.0, true);
        QVERIFY2(status->text().contains(QStringLiteral("zostało 2 s")), qPrintable(status->text()));
        feed(10.0, true);
        feed(10.0, true); // soak held 3 s: window opens
        feed(10.02, true);
        feed(10.04, true);
        feed(10.06, true);
        // At now=8 the window has run 3 of its 4 seconds, so nothing has been taken yet.
        QVERIFY(page.run()->points.empty());
        feed(10.08, true); // 4 s after the window opened: taken
        QCOMPARE(page.run()->points.size(), size_t(1));
        const calibration::TakenPoint &p = page.run()->points[0];
        // The logged dew point of 10.030 matches the mean of 10.00, 10.02, 10.04 and 10.06. That
        // is consistent with the reading that opened the window being a sample and the one that
        // closed it being left out.
        QCOMPARE(p.samples.size(), size_t(4));
        QVERIFY(!p.early);
        QCOMPARE(p.soakHeldSeconds, 3.0);
        // The signal's argument 1 carries the event's kind and argument 2 its detail text, which
        // begins with the point's label and its dew point to three decimals.
        QCOMPARE(events.size() >= 1, true);
        const QList<QVariant> last = events.last();
        QCOMPARE(last.at(1).toString(), QStringLiteral("point-taken"));
        QVERIFY2(last.at(2).toString().startsWith(QStringLiteral("label=P1 dew_point_C=10.030 ")),
                 qPrintable(last.at(2).toString()));

        // The operator types the instrument's readings; a bad text changes nothing.
        auto *taken = child<QTableWidget>(page, "CalTaken");
        // Column 6 holds the first instrument's typed readings. The text "abc" raises one error
        // (count 2 with the placeholder) and leaves the stored list empty.
        QCOMPARE(taken->rowCount(), 1);
        taken->item(0, 6)->setText(QStringLiteral("abc"));
        QCOMPARE(errors.size(), 2);
        QVERIFY(page.run()->points[0].readings[0].empty());
        // Values are separated by semicolons and read with the decimal comma. They are stored as
        // doubles and shown again with two decimals.
        taken->item(0, 6)->setText(QStringLiteral("41,5; 41,7"));
        QCOMPARE(page.run()->points[0].readings[0], (std::vector<double>{41.5, 41.7}));
        QCOMPARE(taken->item(0, 6)->text(), QStringLiteral("41,50; 41,70"));
        // Once readings exist, columns 7 and 8 are filled from them.
        QVERIFY(!taken->item(0, 7)->text().isEmpty() && !taken->item(0, 8)->text().isEmpty());

        // The next untaken point in plan order, not the row edited last.
        auto *plan = child<QTableWidget>(page, "CalPlan");
        // Two plan rows are added at 5 and -5. The current cell is put on row 2, but the next
        // point still comes from row 1, labelled P2.
        child<QPushButton>(page, "CalAddPoint")->click();
        child<QPushButton>(page, "CalAddPoint")->click();
        plan->item(1, 1)->setText(QStringLiteral("5"));
        plan->item(2, 1)->setText(QStringLiteral("-5"));
        plan->setCurrentCell(2, 1);
        // Taken early: from waiting, the window starts at once, once the operator says so.
        QStringList asked;
        bool yes = false;
        // The confirm hook records each question and answers with yes, so the test decides each
        // answer before the click.
        boxHooks().confirm = [&](const QString &t) { asked << t; return yes; };
        // The first Take now is answered no, so the page stays waiting. The second is answered yes
        // and opens the window at once. With one reading in it, the take is refused as too few
        // (error 3). After a second reading, P2 is taken early and marked as not stable
        // throughout.
        child<QPushButton>(page, "CalStartPoint")->click();
        feed(5.0, false);
        child<QPushButton>(page, "CalTakeNow")->click();
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("nie jest jeszcze stabilny")), qPrintable(asked[0]));
        QVERIFY2(status->text().contains(QStringLiteral("czekam na stabilność")), qPrintable(status->text()));
        yes = true;
        child<QPushButton>(page, "CalTakeNow")->click();
        QCOMPARE(asked.size(), 2);
        feed(5.1, false);
        child<QPushButton>(page, "CalTakeNow")->click(); // one reading: too few
        QCOMPARE(errors.size(), 3);
        feed(5.2, false);
        child<QPushButton>(page, "CalTakeNow")->click();
        QCOMPARE(page.run()->points.size(), size_t(2));
        QCOMPARE(page.run()->points[1].label, QStringLiteral("P2"));
        QVERIFY(page.run()->points[1].early);
        QVERIFY(!page.run()->points[1].stableThroughout);

        // The file holds both points with their raw readings.
        QFile f(page.runPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
        const QJsonArray points = json[QStringLiteral("points")].toArray();
        QCOMPARE(points.size(), 2);
        QCOMPARE(points[0].toObject()[QStringLiteral("samples")].toArray().size(), 4);
        QCOMPARE(points[0].toObject()[QStringLiteral("readings")].toArray()[0].toArray()[1].toDouble(), 41.7);

        // The report yields three paths: the PDF, a CSV and a third file, later seen as the
        // budgets CSV. Making them raises no error.
        const QStringList files = page.makeReport();
        QCOMPARE(files.size(), 3);
        QVERIFY(QFileInfo(files[0]).size() > 1000);
        QVERIFY(files[0].endsWith(QStringLiteral(".pdf")) && files[1].endsWith(QStringLiteral(".csv")));
        QCOMPARE(errors.size(), 3);
        // After the report, the status line still shows the PDF's path when a new reading arrives.
        feed(5.3, false); // a reading after the report: the page still says where it went
        QVERIFY2(status->text().contains(files[0]), qPrintable(status->text()));

        // Both points are in the data folder's record of events.
        s.stop();
        QFile eventsFile(QDir(dir.path()).filePath(QStringLiteral("events.csv")));
        QVERIFY(eventsFile.open(QIODevice::ReadOnly));
        const QByteArray record = eventsFile.readAll();
        // Each taken point leaves exactly one point-taken entry, with the same detail text as the
        // signal carried.
        QCOMPARE(record.count("point-taken"), 2);
        QVERIFY(record.contains("label=P1 dew_point_C=10.030 "));

        // Reopened on a fresh page: the same points, the report made again.
        const QString path = page.runPath();
        // Ending the run drops it from the page, so run() is null again.
        child<QPushButton>(page, "CalEndRun")->click();
        QVERIFY(!page.run());
        // Runs started in the same second keep files of their own.
        page.setClock([] { return 0.0; });
        // The session was stopped above, so it is connected again, and the test waits for
        // measuring before a run can start.
        QSignalSpy again1(&s, &Session::measuringStarted);
        s.connectInstrument();
        QVERIFY(again1.wait(10000));
        child<QPushButton>(page, "CalStartRun")->click();
        const QString first = page.runPath();
        // A point under way must be taken or cancelled before the run can end.
        child<QPushButton>(page, "CalStartPoint")->click();
        QVERIFY(!child<QPushButton>(page, "CalEndRun")->isEnabled());
        child<QPushButton>(page, "CalCancelPoint")->click();
        child<QPushButton>(page, "CalEndRun")->click();
        QVERIFY(!page.run());
        child<QPushButton>(page, "CalStartRun")->click();
        QVERIFY(page.runPath() != first && page.runPath() != path);
        QVERIFY(QFile::exists(first) && QFile::exists(page.runPath()));
        s.stop();
        // A separate page opened on the saved path shows the same two points and the stored
        // readings in the same format.
        CalibrationPage again(s, pl);
        QVERIFY(again.openRun(path));
        QCOMPARE(again.run()->points.size(), size_t(2));
        QCOMPARE(child<QTableWidget>(again, "CalTaken")->rowCount(), 2);
        // With the PDF deleted, making the report again recreates it at the same path and adds no
        // error.
        QFile::remove(files[0]);
        QCOMPARE(again.makeReport().size(), 3);
        QVERIFY(QFile::exists(files[0]));
        QCOMPARE(errors.size(), 3);
        QCOMPARE(child<QTableWidget>(again, "CalTaken")->item(0, 6)->text(), QStringLiteral("41,50; 41,70"));
    }

    // A reopened run is a closed record: while an instrument measures, its
    // readings do not reach it, no point can be started, its readings cannot
    // be typed, and ending it writes nothing. Its report is made again with
    // the same numbers; continuing it is a new run that names it.
    void reopenedRunIsLocked()
    {
        QStringList errors;
        boxHooks().error = [&](const QString &t) { errors << t; };
        test::SimProcess sim;
        QTemporaryDir dir;
        SessionOptions o;
        o.ports = {sim.device()};
        o.dataDir = dir.path();
        Session s(o);
        QSignalSpy started(&s, &Session::measuringStarted);
        const QLocale pl(QLocale::Polish, QLocale::Poland);
        CalibrationPage page(s, pl);
        double now = 0;
        page.setClock([&now] { return now; });
        s.connectInstrument();
        QVERIFY(started.wait(10000));
        // The test feeds readings itself, while the session keeps measuring.
        QObject::disconnect(&s, &Session::humidityReading, &page, nullptr);
        // The lab profile, kept once: an expired ambient sensor's certificate
        // refuses the start and is named.
        calibration::LabProfile lab;
        lab.name = QStringLiteral("Lab Testowe");
        // Each chamber entry holds a name, an identity and two numbers. Index 1 (INW-2) is chosen
        // below.
        lab.chambers = {{QStringLiteral("K1"), QStringLiteral("INW-1"), 0.1, 0.05},
                        {QStringLiteral("K2"), QStringLiteral("INW-2"), 0.3, 0.1}};
        lab.reference = {QStringLiteral("REF-7"), QStringLiteral("Instytut"), QDate::currentDate().addYears(-1),
                         QDate::currentDate().addYears(1)};
        // The ambient sensor's certificate expired yesterday, while the reference is valid for a
        // year.
        lab.ambient = {QStringLiteral("AMB-3"), QStringLiteral("Lab T"), QDate::currentDate().addYears(-2),
                       QDate::currentDate().addDays(-1)};
        // Setting the profile saves it to labProfilePath() and fills the certificate and due date
        // fields from the reference entry.
        QVERIFY(page.setLabProfile(lab));
        QVERIFY(QFile::exists(CalibrationPage::labProfilePath()));
        QCOMPARE(child<QLineEdit>(page, "CalCertificate")->text(), QStringLiteral("REF-7"));
        QCOMPARE(child<QDateEdit>(page, "CalDue")->date(), QDate::currentDate().addYears(1));
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("0"));
        child<QLineEdit>(page, "CalAveraging")->setText(QStringLiteral("3"));
        // With a valid reference, the start is still refused, and the error names the expired
        // ambient certificate.
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("AMB-3")), qPrintable(errors[0]));
        QVERIFY(!page.run());
        errors.clear();
        // Once the ambient due date is moved a year ahead, the saved profile allows the run.
        lab.ambient.due = QDate::currentDate().addYears(1);
        QVERIFY(page.setLabProfile(lab));
        {
            // Kept: another page reads it back.
            CalibrationPage other(s, QLocale(QLocale::Polish, QLocale::Poland));
            // A page built afterwards loads the saved profile, with both chambers and a chamber
            // list of two entries.
            QCOMPARE(other.labProfile().chambers.size(), size_t(2));
            QCOMPARE(child<QComboBox>(other, "CalChamber")->count(), 2);
        }
        child<QComboBox>(page, "CalChamber")->setCurrentIndex(1);
        child<QPushButton>(page, "CalStartRun")->click();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(page.run()->lab.name, QStringLiteral("Lab Testowe"));
        QCOMPARE(page.run()->chamber.identity, QStringLiteral("INW-2"));
        qint64 ms = 1765620000000LL;
        child<QPushButton>(page, "CalStartPoint")->click();
        // With soak 0 and averaging 3, the first stable reading opens the window and the one 3 s
        // later takes the point. The fifth reading comes after the point is taken, which leaves
        // one point.
        for (int i = 0; i < 5; ++i) {
            now += 1;
            ms += 1000;
            page.addReading(reading(ms, 12.0 + 0.01 * i, true));
        }
        QCOMPARE(page.run()->points.size(), size_t(1));
        child<QTableWidget>(page, "CalTaken")->item(0, 6)->setText(QStringLiteral("55,1; 55,3"));
        const QStringList made = page.makeReport();
        QCOMPARE(made.size(), 3);
        // Returns an empty array when the file cannot be opened, so a missing file compares
        // unequal to real content.
        const auto bytes = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray csvBefore = bytes(made[1]), budgetsBefore = bytes(made[2]);
        const QString path = page.runPath();
        child<QPushButton>(page, "CalEndRun")->click();
        // After the run ends, its file holds an ended field whose value starts with "20". These
        // bytes are the reference for everything done to the reopened run below.
        const QByteArray closed = bytes(path);
        QVERIFY(closed.contains("\"ended\": \"20"));

        // Reopened on the page while the instrument still measures.
        QObject::connect(&s, &Session::humidityReading, &page, &CalibrationPage::addReading);
        QVERIFY(page.openRun(path));
        QVERIFY(page.locked());
        QSignalSpy more(&s, &Session::humidityReading);
        // Two readings are waited for, so that the page has had live readings to ignore before the
        // checks.
        QVERIFY(more.wait(5000) && more.wait(5000));
        QVERIFY(!child<QPushButton>(page, "CalStartPoint")->isEnabled());
        QVERIFY(child<QPushButton>(page, "CalContinueRun")->isEnabled());
        auto *taken = child<QTableWidget>(page, "CalTaken");
        // Typed reading cells lose the editable flag when a run is reopened.
        QVERIFY(!(taken->item(0, 6)->flags() & Qt::ItemIsEditable));
        child<QPushButton>(page, "CalStartPoint")->click(); // refused
        QCOMPARE(page.run()->points.size(), size_t(1));
        const QStringList again = page.makeReport();
        QCOMPARE(again.size(), 3);
        // The remade CSV and budgets files match the earlier bytes, and the trace length matches
        // what loadRun reads from disk.
        QCOMPARE(bytes(again[1]), csvBefore);
        QCOMPARE(bytes(again[2]), budgetsBefore);
        QCOMPARE(page.run()->trace.size(), calibration::loadRun(path, nullptr)->trace.size());
        child<QPushButton>(page, "CalEndRun")->click();
        // Ending a reopened run leaves its file byte for byte as it was.
        QCOMPARE(bytes(path), closed);

        // From the command line, with no display: the same files, the same text.
        const auto cli = [](const QStringList &args, QByteArray *err) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QLatin1String(v));
            env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pl_PL.UTF-8"));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(QVT10_PROGRAM), args);
            p.waitForFinished(60000);
            *err = p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray err;
        const QString cliPdf = dir.filePath(QStringLiteral("cli.pdf"));
        // With --out naming a PDF, the CSV and budgets CSV are written beside it under derived
        // names, and they match the page's output byte for byte.
        QCOMPARE(cli({QStringLiteral("--calibration-report"), path, QStringLiteral("--out"), cliPdf}, &err), 0);
        QCOMPARE(bytes(dir.filePath(QStringLiteral("cli.csv"))), csvBefore);
        QCOMPARE(bytes(dir.filePath(QStringLiteral("cli-budgets.csv"))), budgetsBefore);
        // Extracts the PDF's text with layout kept, so two PDFs compare by visible text rather
        // than by bytes.
        const auto pdfText = [](const QString &pdf) {
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            p.waitForFinished(60000);
            return p.readAllStandardOutput();
        };
        QCOMPARE(pdfText(cliPdf), pdfText(again[0]));
        QFile damaged(dir.filePath(QStringLiteral("calibration-damaged.json")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The averaging value is changed without updating the stored hash. The program exits with
        // 1 and names content_sha256 on standard error.
        damaged.write(QByteArray(closed).replace("\"averaging_s\": 3", "\"averaging_s\": -5"));
        damaged.close();
        QCOMPARE(cli({QStringLiteral("--calibration-report"), damaged.fileName()}, &err), 1);
        QVERIFY2(err.contains("content_sha256"), err.constData()); // edited by hand
        // An unsupported language gives exit code 2, which is distinct from the exit code for a
        // damaged file.
        QCOMPARE(cli({QStringLiteral("--calibration-report"), path, QStringLiteral("--language"), QStringLiteral("de")}, &err), 2);

        // Continued: a new file that names the old one by its hash.
        QVERIFY(page.openRun(path));
        const QString hash = page.run()->contentSha256;
        // The hash is 64 characters long, the length of a SHA-256 digest written in hex.
        QCOMPARE(hash.size(), 64);
        errors.clear();
        // Continuing unlocks the page, starts a new file with no points and records the old file's
        // name and hash in continues. The old file is left untouched.
        child<QPushButton>(page, "CalContinueRun")->click();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QVERIFY(!page.locked());
        QVERIFY(page.runPath() != path);
        QVERIFY(page.run()->points.empty());
        QCOMPARE(page.run()->continues, QFileInfo(path).fileName() + QStringLiteral(" sha256:") + hash);
        QCOMPARE(bytes(path), closed);
        s.stop();
        // Removing the saved profile keeps the following tests from starting with this lab's
        // certificates.
        QFile::remove(CalibrationPage::labProfilePath());
    }

    // A gap inside the window (a lost port, a silent instrument) marks it;
    // short of its plan, the operator keeps the point or waits for a new
    // window. A point below 0 °C between -20 and 0 asks dew or frost.
    void interruptedWindowAndFrost()
    {
        QStringList errors, questions;
        QList<bool> answers;
        boxHooks().error = [&](const QString &t) { errors << t; };
        // The confirm hook logs each question and returns the next scripted answer, or no once the
        // answers run out.
        boxHooks().confirm = [&](const QString &t) {
            questions << t;
            return answers.isEmpty() ? false : answers.takeFirst();
        };
        test::SimProcess sim;
        QTemporaryDir dir;
        SessionOptions o;
        o.ports = {sim.device()};
        o.dataDir = dir.path();
        Session s(o);
        QSignalSpy started(&s, &Session::measuringStarted);
        CalibrationPage page(s, QLocale(QLocale::Polish, QLocale::Poland));
        double now = 0;
        page.setClock([&now] { return now; });
        s.connectInstrument();
        QVERIFY(started.wait(10000));
        QObject::disconnect(&s, &Session::humidityReading, &page, nullptr);
        // No profile is saved now, so a future due date is what lets the run start.
        child<QDateEdit>(page, "CalDue")->setDate(QDate::currentDate().addYears(1));
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("0"));
        child<QLineEdit>(page, "CalAveraging")->setText(QStringLiteral("5"));
        child<QPushButton>(page, "CalStartRun")->click();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        qint64 ms = 1765620000000LL;
        // The step moves both the clock and the timestamp, so a step of 3 leaves a 3 s gap between
        // readings.
        const auto feed = [&](double step, double td) {
            now += step;
            ms += qint64(step * 1000);
            page.addReading(reading(ms, td, true));
        };
        child<QPushButton>(page, "CalStartPoint")->click();
        // Soak 0 and averaging 5. The window opens at now=1, and the reading at now=5 follows a 3
        // s gap, which marks the window interrupted.
        feed(1, -10.0); // stable: the window opens
        feed(1, -10.0);
        feed(3, -10.0); // three seconds without a reading: interrupted
        QVERIFY(child<QLabel>(page, "CalStatus")->text().contains(QStringLiteral("okno przerwane")));
        answers = {false}; // wait for a new window
        // At now=6 the 5 s window is over with the readings from now=1, 2 and 5, which is 3 of 5.
        // Answering no discards them and waits for a new window.
        feed(1, -10.0);    // the window's time is up with 3 of 5 readings
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions[0].contains(QStringLiteral("3 z 5")), qPrintable(questions[0]));
        QVERIFY(page.run()->points.empty());
        for (int i = 0; i < 4; ++i)
            feed(1, -10.0); // the new window
        // The first yes keeps the short second window (4 of 5 samples). The second yes answers the
        // question that -10 °C, between -20 and 0, raises about the mirror, and marks the point as
        // frost.
        answers = {true, true}; // keep it; and the mirror holds frost
        feed(3, -10.0);         // interrupted again, and over
        // Three questions in all: the first short window, the second short window, and dew or
        // frost.
        QVERIFY2(questions.size() == 3, qPrintable(questions.join(QStringLiteral("\n"))));
        QVERIFY2(questions[2].contains(QStringLiteral("szron")), qPrintable(questions[2]));
        QCOMPARE(page.run()->points.size(), size_t(1));
        const calibration::TakenPoint &p = page.run()->points[0];
        QVERIFY(p.interrupted);
        QCOMPARE(p.samples.size(), size_t(4));
        QCOMPARE(p.plannedSamples, 5);
        QCOMPARE(p.phase, std::optional(humidity::PointKind::FrostPoint));
        auto *taken = child<QTableWidget>(page, "CalTaken");
        // Column 5 shows the interruption and column 1 shows the frost phase, in the page's Polish
        // text.
        QVERIFY2(taken->item(0, 5)->text().contains(QStringLiteral("okno przerwane")), qPrintable(taken->item(0, 5)->text()));
        QVERIFY2(taken->item(0, 1)->text().contains(QStringLiteral("szron")), qPrintable(taken->item(0, 1)->text()));
        // The file keeps it: reopened, the point is still interrupted and frost.
        const std::optional<calibration::Run> back = calibration::loadRun(page.runPath(), nullptr);
        QVERIFY(back && back->points[0].interrupted && back->points[0].phase == humidity::PointKind::FrostPoint);
        s.stop();
    }

    // The profile's form gives back what it was given; a value that a run
    // file would refuse is refused here, the field named.
    void labProfileForm()
    {
        calibration::LabProfile lab;
        lab.name = QStringLiteral("Lab");
        lab.chambers = {{QStringLiteral("K1"), QStringLiteral("INW-1"), 0.1, 0.05}};
        lab.reference = {QStringLiteral("REF-7"), QStringLiteral("Instytut"), QDate(2026, 1, 5), QDate(2027, 1, 5)};
        lab.referenceCorrections = {{-20, 0.05, 0.2}, {10, 0.02, 0.1}};
        lab.referenceDriftC = 0.03;
        const QLocale pl(QLocale::Polish, QLocale::Poland);
        LabProfileDialog d(lab, pl);
        // The dialog built from a profile gives back a profile with the same JSON, so no field is
        // lost or reformatted.
        QCOMPARE(calibration::labProfileJson(d.profile()), calibration::labProfileJson(lab));
        // Returns the UserError message that profile() throws for the current fields, or an empty
        // string when the fields are accepted.
        const auto refused = [&d] {
            try {
                d.profile();
            } catch (const UserError &e) {
                return e.message();
            }
            return QString();
        };
        // A drift of 9 is refused, and the message starts with the drift field's name.
        child<QLineEdit>(d, "LabRefDrift")->setText(QStringLiteral("9"));
        QVERIFY2(refused().startsWith(QStringLiteral("Dryf wzorca")), qPrintable(refused()));
        child<QLineEdit>(d, "LabRefDrift")->setText(QStringLiteral("0,03"));
        auto *corrections = child<QTableWidget>(d, "LabCorrections");
        // Setting row index 1 to -30 is refused, and the message names the row counting from one.
        corrections->item(1, 0)->setText(QStringLiteral("-30"));
        QVERIFY2(refused().contains(QStringLiteral("wiersz 2")), qPrintable(refused()));
        corrections->item(1, 0)->setText(QStringLiteral("10"));
        // A non-numeric chamber value is refused, and the message quotes the text.
        child<QTableWidget>(d, "LabChambers")->item(0, 2)->setText(QStringLiteral("abc"));
        QVERIFY2(refused().contains(QStringLiteral("abc")), qPrintable(refused()));
    }

    // Three points at three dew points, the emulator stepping through its
    // schedule, run in the window as an operator would; the certificate in
    // Polish from the window and in English from the command line.
    // QVT_KEEP_REPORT_DIR keeps both PDFs for a look.
    void threePointsAgainstTheSchedule()
    {
        QStringList errors;
        boxHooks().error = [&](const QString &t) { errors << t; };
        QTemporaryDir dir;
        QFile schedule(dir.filePath(QStringLiteral("schedule.txt")));
        QVERIFY(schedule.open(QIODevice::WriteOnly));
        // Each line starts at 0, 25 or 50 s, with dew points 15, 5 and -25 in the second column.
        // These match levels[] and the 25 s steps of the loop below.
        schedule.write("0 15 23\n25 15 23\n25.01 5 22 step\n50 5 22\n50.01 -25 21 step\n");
        schedule.close();
        // The window's regional settings: Polish, as a lab in Poland has them.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        QElapsedTimer since;
        since.start();
        // The elapsed timer starts before the emulator, so waits measured from it never run ahead
        // of the emulator's schedule.
        test::SimProcess sim({QStringLiteral("--schedule"), schedule.fileName()});
        StartOptions so({sim.device()});
        so.dataDir = dir.path();
        MainWindow w(so);
        Session &s = w.session();
        // A short stability window, so that a level is stable in seconds.
        QVERIFY(s.humidity().setLimits({6.0, 60.0, 0.05, 5}));
        QSignalSpy started(&s, &Session::measuringStarted);
        s.connectInstrument();
        QVERIFY(started.wait(10000));
        CalibrationPage &page = *w.calibrationPage;

        calibration::LabProfile lab;
        lab.name = QStringLiteral("Laboratorium Wilgotności Przykład");
        lab.address = QStringLiteral("ul. Pomiarowa 1, 00-001 Warszawa");
        lab.accreditation = QStringLiteral("AP 999");
        lab.chambers = {{QStringLiteral("Komora klimatyczna K1"), QStringLiteral("INW-0815"), 0.10, 0.05}};
        lab.reference = {QStringLiteral("ŚW-123/2026"), QStringLiteral("Instytut Wzorców"),
                         QDate::currentDate().addMonths(-5), QDate::currentDate().addMonths(7)};
        lab.referenceCorrections = {{-40, 0.06, 0.20}, {0, 0.03, 0.12}, {20, 0.02, 0.10}};
        lab.referenceDriftC = 0.03;
        lab.ambient = {QStringLiteral("T-77/2026"), QStringLiteral("Lab Temperatury"), QDate::currentDate().addMonths(-2),
                       QDate::currentDate().addMonths(10)};
        lab.authoriserName = QStringLiteral("Anna Kierownik");
        lab.authoriserFunction = QStringLiteral("kierownik laboratorium");
        QVERIFY(page.setLabProfile(lab));
        child<QLineEdit>(page, "CalCustomer")->setText(QStringLiteral("Zakład Przykładowy sp. z o.o."));
        child<QLineEdit>(page, "CalOperator")->setText(QStringLiteral("Jan Operator"));
        child<QLineEdit>(page, "CalCertificateNumber")->setText(QStringLiteral("WZ/0042/2026"));
        child<QLineEdit>(page, "CalEnvironment")->setText(QStringLiteral("23,0 ± 1,0 °C, 45 ± 10 %RH"));
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("2"));
        child<QLineEdit>(page, "CalAveraging")->setText(QStringLiteral("5"));
        auto *items = child<QTableWidget>(page, "CalInstruments");
        const QStringList first{QStringLiteral("Sonda A"), {}, QStringLiteral("0,1"), QStringLiteral("Wytwórca A"),
                                QStringLiteral("RH-2"), QStringLiteral("S123"), QStringLiteral("bez uszkodzeń")};
        // Column 1 is skipped because it holds a combo box widget, not an item. The second
        // instrument's combo box is set to index 1 below.
        for (int c : {0, 2, 3, 4, 5, 6})
            items->item(0, c)->setText(first[c]);
        child<QPushButton>(page, "CalAddInstrument")->click();
        const QStringList second{QStringLiteral("Lustro B"), {}, QStringLiteral("0,01"), QStringLiteral("Wytwórca B"),
                                 QStringLiteral("DP-1"), QStringLiteral("77"), QStringLiteral("ślady zabrudzeń lustra")};
        for (int c : {0, 2, 3, 4, 5, 6})
            items->item(1, c)->setText(second[c]);
        qobject_cast<QComboBox *>(items->cellWidget(1, 1))->setCurrentIndex(1);
        auto *plan = child<QTableWidget>(page, "CalPlan");
        child<QPushButton>(page, "CalAddPoint")->click();
        child<QPushButton>(page, "CalAddPoint")->click();
        const double levels[] = {15.0, 5.0, -25.0};
        // Levels are typed with the Polish locale, such as "-25", to match the page's parser.
        for (int r = 0; r < 3; ++r)
            plan->item(r, 1)->setText(QLocale(QLocale::Polish).toString(levels[r]));
        child<QPushButton>(page, "CalStartRun")->click();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));

        // What the items showed (RH from the levels: 60.7, 33.0 and 2.6 %RH).
        const QStringList readings[] = {{QStringLiteral("60,9; 61,0; 60,8"), QStringLiteral("15,05; 15,06")},
                                        {QStringLiteral("33,2; 33,4; 33,1"), QStringLiteral("5,02; 5,04")},
                                        {QStringLiteral("2,7; 2,9; 2,8"), QStringLiteral("-24,90; -24,92")}};
        auto *taken = child<QTableWidget>(page, "CalTaken");
        for (int k = 0; k < 3; ++k) {
            // The schedule's next level has come.
            while (since.elapsed() < qint64(k * 25000 + 1000))
                QTest::qWait(200);
            child<QPushButton>(page, "CalStartPoint")->click();
            QTRY_COMPARE_WITH_TIMEOUT(page.run()->points.size(), size_t(k + 1), 30000);
            // Column 6 takes the first instrument's readings and column 9 the second instrument's.
            // The first sample must lie within 0.1 °C of the planned level.
            taken->item(k, 6)->setText(readings[k][0]);
            taken->item(k, 9)->setText(readings[k][1]);
            QVERIFY(std::fabs(page.run()->points[std::size_t(k)].samples.front().dewPointC - levels[k]) < 0.1);
        }
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        // No confirm hook is set in this test, and the point at -25 °C is still frost.
        QCOMPARE(page.run()->points[2].phase, std::optional(humidity::PointKind::FrostPoint)); // below -20 °C
        QVERIFY(taken->item(2, 1)->text().contains(QStringLiteral("szron")));
        // With the variable set, the window is resized, switched to this page and saved as an
        // image in that folder.
        if (qEnvironmentVariableIsSet("QVT_KEEP_REPORT_DIR")) {
            w.resize(1100, 800);
            w.ui.PageControl1->setCurrentWidget(&page);
            w.grab().save(QDir(qEnvironmentVariable("QVT_KEEP_REPORT_DIR")).filePath(QStringLiteral("page.png")));
        }
        const QString runPath = page.runPath();
        // The report is made from the reopened run, so it reflects what the file holds.
        child<QPushButton>(page, "CalEndRun")->click();
        QVERIFY(page.openRun(runPath));
        const QStringList files = page.makeReport();
        QCOMPARE(files.size(), 3);
        s.stop();

        // English, from the command line, with the point as decimal sign.
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
        cli.setProcessEnvironment(env);
        const QString english = dir.filePath(QStringLiteral("certificate-en.pdf"));
        cli.start(QStringLiteral(QVT10_PROGRAM), {QStringLiteral("--calibration-report"), runPath, QStringLiteral("--out"),
                                                 english, QStringLiteral("--language"), QStringLiteral("en")});
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        if (qEnvironmentVariableIsSet("QVT_KEEP_REPORT_DIR")) {
            const QDir keep(qEnvironmentVariable("QVT_KEEP_REPORT_DIR"));
            QFile::copy(files[0], keep.filePath(QStringLiteral("certificate-pl.pdf")));
            QFile::copy(english, keep.filePath(QStringLiteral("certificate-en.pdf")));
            QFile::copy(runPath, keep.filePath(QStringLiteral("run.json")));
        }
        const auto text = [](const QString &pdf) {
            QProcess p;
            p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            p.waitForFinished(60000);
            // The PDF keeps the font's "fi" and "fl" ligatures.
            return QString::fromUtf8(p.readAllStandardOutput())
                .replace(QChar(0xFB01), QStringLiteral("fi"))
                .replace(QChar(0xFB02), QStringLiteral("fl"));
        };
        const QString pl = text(files[0]), en = text(english);
        // Phrases expected in the Polish certificate include the number typed earlier, the frost
        // point wording, the page numbering and both instruments with their described condition.
        for (const char *e : {"Świadectwo wzorcowania nr WZ/0042/2026", "punkt szronu", "Tf -2", "strona 1 z ",
                              "Koniec świadectwa", "Sonda A", "Lustro B", "ślady zabrudzeń lustra"})
            QVERIFY2(pl.contains(QString::fromUtf8(e)), e);
        for (const char *e : {"Calibration certificate No. WZ/0042/2026", "frost point", "page 1 of ",
                              "End of calibration certificate", "The results relate only to the item calibrated",
                              "approximately 95 %", "Date of issue"})
            QVERIFY2(en.contains(QString::fromUtf8(e)), e);
        // Four-digit years in both.
        const QString year = QString::number(QDate::currentDate().year());
        // The current year followed by a dash must appear in both texts, which requires four-digit
        // years in dates.
        QVERIFY(pl.contains(year + QLatin1Char('-')) && en.contains(year + QLatin1Char('-')));
        // The saved profile is removed so that no later run starts with it.
        QFile::remove(CalibrationPage::labProfilePath());
    }
};

QTEST_MAIN(TestCalibrationUi)
#include "tst_calibration_ui.moc"
