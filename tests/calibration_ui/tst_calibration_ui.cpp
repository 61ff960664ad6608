#include "CalibrationPage.h"
#include "ErrorBox.h"
#include "HumidityPage.h"
#include "MainWindow.h"
#include "Session.h"
#include "SimProcess.h"

#include <QFile>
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
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void cleanup() { boxHooks().error = nullptr; }

    void windowHasTheSixthPage()
    {
        MainWindow w;
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("PageControl1"));
        QCOMPARE(tabs->count(), 6);
        QCOMPARE(tabs->widget(4), static_cast<QWidget *>(w.humidityPage));
        QCOMPARE(tabs->widget(5), static_cast<QWidget *>(w.calibrationPage));
        QCOMPARE(tabs->tabText(5), QStringLiteral("Kalibracja"));
    }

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
        double now = 0;
        page.setClock([&now] { return now; });
        s.connectInstrument();
        QVERIFY(started.wait(10000));

        child<QLineEdit>(page, "CalReferenceU")->setText(QStringLiteral("0,10"));
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("x"));
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], QStringLiteral("Wygrzewanie: „x” nie jest liczbą; wpisz np. 31,5."));
        child<QLineEdit>(page, "CalSoak")->setText(QStringLiteral("3"));
        child<QLineEdit>(page, "CalAveraging")->setText(QStringLiteral("4"));
        child<QPushButton>(page, "CalStartRun")->click();
        QCOMPARE(errors.size(), 1);
        QVERIFY(page.run());
        QCOMPARE(page.run()->serial, QString::number(s.version().SerialNumber));
        QCOMPARE(page.run()->identity, QStringLiteral("QVT-10"));
        QVERIFY(!page.run()->settingsAtStart.empty());
        QVERIFY(QFile::exists(page.runPath()));
        QCOMPARE(QFileInfo(page.runPath()).absolutePath(), QDir(dir.path()).absolutePath());
        // From here the test feeds the readings; the session goes on measuring
        // so that its record takes the events.
        QObject::disconnect(&s, &Session::humidityReading, &page, nullptr);

        child<QPushButton>(page, "CalStartPoint")->click();
        auto *status = child<QLabel>(page, "CalStatus");
        qint64 ms = 1765620000000LL;
        const auto feed = [&](double td, bool stable) {
            now += 1;
            ms += 1000;
            page.addReading(reading(ms, td, stable));
        };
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
        QVERIFY(page.run()->points.empty());
        feed(10.08, true); // 4 s after the window opened: taken
        QCOMPARE(page.run()->points.size(), size_t(1));
        const calibration::TakenPoint &p = page.run()->points[0];
        QCOMPARE(p.samples.size(), size_t(4));
        QVERIFY(!p.early);
        QCOMPARE(p.soakHeldSeconds, 3.0);
        QCOMPARE(events.size() >= 1, true);
        const QList<QVariant> last = events.last();
        QCOMPARE(last.at(1).toString(), QStringLiteral("point-taken"));
        QVERIFY2(last.at(2).toString().startsWith(QStringLiteral("label=P1 dew_point_C=10.030 ")),
                 qPrintable(last.at(2).toString()));

        // The operator types the instrument's reading; a bad text changes nothing.
        auto *taken = child<QTableWidget>(page, "CalTaken");
        QCOMPARE(taken->rowCount(), 1);
        taken->item(0, 6)->setText(QStringLiteral("abc"));
        QCOMPARE(errors.size(), 2);
        QVERIFY(!page.run()->points[0].readings[0]);
        taken->item(0, 6)->setText(QStringLiteral("41,5"));
        QCOMPARE(page.run()->points[0].readings[0], std::optional<double>(41.5));
        QVERIFY(!taken->item(0, 7)->text().isEmpty());

        // Taken early: from waiting, the window starts at once.
        child<QPushButton>(page, "CalAddPoint")->click();
        child<QTableWidget>(page, "CalPlan")->setCurrentCell(-1, -1);
        child<QPushButton>(page, "CalStartPoint")->click();
        feed(5.0, false);
        child<QPushButton>(page, "CalTakeNow")->click();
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
        QCOMPARE(points[0].toObject()[QStringLiteral("readings")].toArray()[0].toDouble(), 41.5);

        const QStringList files = page.makeReport();
        QCOMPARE(files.size(), 2);
        QVERIFY(QFileInfo(files[0]).size() > 1000);
        QVERIFY(files[0].endsWith(QStringLiteral(".pdf")) && files[1].endsWith(QStringLiteral(".csv")));
        QCOMPARE(errors.size(), 3);
        feed(5.3, false); // a reading after the report: the page still says where it went
        QVERIFY2(status->text().contains(files[0]), qPrintable(status->text()));

        // Both points are in the data folder's record of events.
        s.stop();
        QFile eventsFile(QDir(dir.path()).filePath(QStringLiteral("events.csv")));
        QVERIFY(eventsFile.open(QIODevice::ReadOnly));
        const QByteArray record = eventsFile.readAll();
        QCOMPARE(record.count("point-taken"), 2);
        QVERIFY(record.contains("label=P1 dew_point_C=10.030 "));

        // Reopened on a fresh page: the same points, the report made again.
        const QString path = page.runPath();
        child<QPushButton>(page, "CalEndRun")->click();
        QVERIFY(!page.run());
        // Runs started in the same second keep files of their own.
        page.setClock([] { return 0.0; });
        QSignalSpy again1(&s, &Session::measuringStarted);
        s.connectInstrument();
        QVERIFY(again1.wait(10000));
        child<QPushButton>(page, "CalStartRun")->click();
        const QString first = page.runPath();
        child<QPushButton>(page, "CalEndRun")->click();
        child<QPushButton>(page, "CalStartRun")->click();
        QVERIFY(page.runPath() != first && page.runPath() != path);
        QVERIFY(QFile::exists(first) && QFile::exists(page.runPath()));
        s.stop();
        CalibrationPage again(s, pl);
        QVERIFY(again.openRun(path));
        QCOMPARE(again.run()->points.size(), size_t(2));
        QCOMPARE(child<QTableWidget>(again, "CalTaken")->rowCount(), 2);
        QCOMPARE(child<QTableWidget>(again, "CalTaken")->item(0, 6)->text(), QStringLiteral("41,50"));
        QFile::remove(files[0]);
        QCOMPARE(again.makeReport().size(), 2);
        QVERIFY(QFile::exists(files[0]));
        QCOMPARE(errors.size(), 3);
    }
};

QTEST_MAIN(TestCalibrationUi)
#include "tst_calibration_ui.moc"
