#include "CalibrationReport.h"
#include "CalibrationRun.h"
#include "PointTaker.h"
#include "Uncertainty.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace qvt::calibration;

namespace {

Sample at(double t, double td, bool stable = true, double ambient = 23.0, double p = 1013.25)
{
    return {t, qint64(1765584000000LL + qint64(t * 1000)), td, ambient, p, stable};
}

// A minimal JSON Schema check for the keywords our schema uses: type,
// required, properties, items, enum, minimum, minItems, maxItems, oneOf, $ref.
class SchemaCheck
{
public:
    explicit SchemaCheck(QJsonObject root) : m_root(std::move(root)) {}

    QString check(const QJsonValue &v, const QJsonObject &schema, const QString &where) const
    {
        if (schema.contains("$ref")) {
            const QString ref = schema["$ref"].toString();
            Q_ASSERT(ref.startsWith("#/$defs/"));
            return check(v, m_root["$defs"].toObject()[ref.mid(8)].toObject(), where);
        }
        if (schema.contains("oneOf")) {
            int matches = 0;
            for (const QJsonValue &s : schema["oneOf"].toArray())
                matches += check(v, s.toObject(), where).isEmpty();
            return matches == 1 ? QString() : where + ": oneOf matched " + QString::number(matches);
        }
        if (schema.contains("type")) {
            const QJsonValue t = schema["type"];
            const QJsonArray types = t.isArray() ? t.toArray() : QJsonArray{t};
            bool ok = false;
            for (const QJsonValue &x : types)
                ok = ok || isType(v, x.toString());
            if (!ok)
                return where + ": not " + QJsonDocument(types).toJson(QJsonDocument::Compact);
        }
        if (schema.contains("enum") && !schema["enum"].toArray().contains(v))
            return where + ": not one of the enum";
        if (schema.contains("minimum") && v.isDouble() && v.toDouble() < schema["minimum"].toDouble())
            return where + ": below minimum";
        if (v.isObject()) {
            const QJsonObject o = v.toObject();
            for (const QJsonValue &r : schema["required"].toArray())
                if (!o.contains(r.toString()))
                    return where + ": missing " + r.toString();
            const QJsonObject props = schema["properties"].toObject();
            for (auto it = o.begin(); it != o.end(); ++it) {
                if (!props.contains(it.key()))
                    return where + ": property not in the schema: " + it.key();
                const QString e = check(it.value(), props[it.key()].toObject(), where + "." + it.key());
                if (!e.isEmpty())
                    return e;
            }
        }
        if (v.isArray()) {
            const QJsonArray a = v.toArray();
            if (schema.contains("minItems") && a.size() < schema["minItems"].toInt())
                return where + ": too few items";
            if (schema.contains("maxItems") && a.size() > schema["maxItems"].toInt())
                return where + ": too many items";
            for (int i = 0; i < a.size(); ++i) {
                const QString e = check(a[i], schema["items"].toObject(), where + "[" + QString::number(i) + "]");
                if (!e.isEmpty())
                    return e;
            }
        }
        return {};
    }

private:
    static bool isType(const QJsonValue &v, const QString &t)
    {
        if (t == "object")
            return v.isObject();
        if (t == "array")
            return v.isArray();
        if (t == "string")
            return v.isString();
        if (t == "number")
            return v.isDouble();
        if (t == "integer")
            return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
        if (t == "boolean")
            return v.isBool();
        if (t == "null")
            return v.isNull();
        return false;
    }

    QJsonObject m_root;
};

// Two points, two instruments (RH and dew point); the second point taken early
// and unstable, with one reading not typed.
Run sampleRun()
{
    Run run;
    run.started = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 0));
    run.header = {"Laboratorium Klienta", "Jan Operator", "ŚW-123/2026", QDate(2027, 6, 30), 0.10, 0.20, 600, 300};
    run.instruments = {{"Sonda A", Quantity::RelativeHumidity}, {"Lustro B", Quantity::DewPoint}};
    run.plan = {{"P1", 10.0}, {"P2", std::nullopt}};
    run.identity = "QVT-10";
    run.serial = "4660";
    run.version = "2.23";
    run.settingsAtStart = {{"Jednostka", "°C"}, {"Ciśnienie", "1,01 bar"}};
    run.pressureSource = "instrument";
    TakenPoint p1{"P1", 10.0, false, true, 600, 612, 300, {}, {44.1, 10.05}};
    for (int i = 0; i < 8; ++i)
        p1.samples.push_back(at(1000 + i, 10.0 + 0.01 * (i % 3), true, 23.0 + 0.01 * (i % 2), 1010.0));
    TakenPoint p2{"P2", std::nullopt, true, false, 600, 35, 300, {}, {std::nullopt, -4.9}};
    for (int i = 0; i < 5; ++i)
        p2.samples.push_back(at(3000 + i, -5.0 - 0.02 * i, i != 2, 22.5, 1010.0));
    run.points = {p1, p2};
    for (int i = 0; i < 40; ++i)
        run.trace.push_back({1765584000000LL + 100000LL * i, 12.0 - 0.4 * i});
    return run;
}

} // namespace

class TestCalibration : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void statisticsOfAWindow();
    void budgetHandWorked();
    void budgetEdges();
    void pointTaker_data();
    void pointTaker();
    void pointTakerEarlyAndClock();
    void runFileRoundTripAndSchema();
    void runFileRefused_data();
    void runFileRefused();
    void csvOfPoints();
    void reportHoldsEveryNumber();
};

void TestCalibration::statisticsOfAWindow()
{
    // 10.00 10.02 9.99 10.01 10.03 at t = 0..4 s: mean 10.01; deviations
    // -0.01 0.01 -0.02 0 0.02, sum of squares 0.001, s = sqrt(0.001/4) = 0.0158114;
    // slope sum(dt dy)/sum(dt^2) = 0.05/10 = 0.005 °C/s over 4 s: drift 0.020 °C.
    const double td[] = {10.00, 10.02, 9.99, 10.01, 10.03};
    std::vector<Sample> w;
    for (int i = 0; i < 5; ++i)
        w.push_back(at(1.7e9 + i, td[i], true, 20.0 + i, 1000.0 + i)); // epoch-sized times lose nothing
    const Statistics s = statistics(w);
    QCOMPARE(s.samples, 5);
    QVERIFY(std::fabs(s.dewPointC - 10.01) < 1e-9);
    QVERIFY(std::fabs(s.dewPointStdDevC - 0.0158114) < 1e-7);
    QVERIFY(std::fabs(s.driftC - 0.020) < 1e-9);
    QVERIFY(std::fabs(s.ambientC - 22.0) < 1e-9);
    QVERIFY(std::fabs(s.pressureHpa - 1002.0) < 1e-9);
    QCOMPARE(statistics({}).samples, 0);
    const Statistics one = statistics({at(0, 5.0)});
    QCOMPARE(one.dewPointStdDevC, 0.0);
    QCOMPARE(one.driftC, 0.0);
}

// Worked by hand (Sonntag 1990 over water, analytic derivative of ln e):
//   Td = 10.000 °C, t = 23.00 °C, n = 6, s(Td) = 0.030 °C, drift 0.012 °C,
//   s(t) = 0.050 °C, reference U = 0.040 °C (k = 2), ambient sensor U = 0.10 °C.
// Dew point:
//   reference   0.040/2            = 0.020000   u² = 4.0000e-4
//   resolution  0.005/√3           = 0.002887   u² = 8.3333e-6
//   repeat.     0.030/√6           = 0.012247   u² = 1.5000e-4, ν = 5
//   drift       0.012/(2√3)        = 0.003464   u² = 1.2000e-5
//   u_c = √5.70333e-4 = 0.023882 °C, U = 0.047763 °C
//   ν_eff = u_c⁴/(1.5e-4²/5) = 72.28
// RH: e(10 °C) = 12.28133 hPa, e(23 °C) = 28.11025 hPa, RH = 43.6899 %;
//   d ln e/dT = 0.0670085 /K at Td, 0.0605366 /K at t;
//   c(Td) = RH·0.0670085 = 2.92759 %/°C, c(t) = -RH·0.0605366 = -2.64484 %/°C.
//   contributions: 0.058552, 0.008451, 0.035856 (ν 5), 0.010141,
//   ambient 0.05·2.64484 = 0.132242, ambient repeat. 0.05/√6·2.64484 = 0.053987 (ν 5)
//   u_c = 0.159031 %, U = 0.318061 %, ν_eff = 315.15
void TestCalibration::budgetHandWorked()
{
    PointInputs in;
    in.referenceUk2 = 0.040;
    in.ambientUk2 = 0.10;
    in.samples = 6;
    in.dewPointC = 10.0;
    in.dewPointStdDevC = 0.030;
    in.driftC = -0.012; // the sign of the drift does not matter
    in.ambientC = 23.0;
    in.ambientStdDevC = 0.05;
    in.pressureHpa = 1013.25;
    const auto near = [](double a, double b, double lastDigit) { return std::fabs(a - b) <= lastDigit / 2; };

    const Budget dp = dewPointBudget(in);
    QCOMPARE(dp.components.size(), size_t(4));
    const double dpU[] = {0.020000, 0.002887, 0.012247, 0.003464};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(dp.components[i].contribution(), dpU[i], 1e-6), qPrintable(QString::number(i)));
    QCOMPARE(dp.components[1].distribution, Distribution::Rectangular);
    QCOMPARE(dp.components[3].distribution, Distribution::Rectangular);
    QCOMPARE(dp.components[2].degreesOfFreedom, 5.0);
    QVERIFY(near(dp.combined, 0.023882, 1e-6));
    QVERIFY(near(dp.expanded, 0.047763, 1e-6));
    QVERIFY(near(dp.effectiveDof, 72.28, 0.01));

    double cTd = 0, cT = 0;
    QVERIFY(rhSensitivities(10.0, 23.0, 1013.25, &cTd, &cT));
    QVERIFY(near(cTd, 2.92759, 1e-5));
    QVERIFY(near(cT, -2.64484, 1e-5));
    const Budget rh = relativeHumidityBudget(in);
    QCOMPARE(rh.components.size(), size_t(6));
    const double rhC[] = {0.058552, 0.008451, 0.035856, 0.010141, 0.132242, 0.053987};
    for (int i = 0; i < 6; ++i)
        QVERIFY2(near(rh.components[i].contribution(), rhC[i], 1e-6), qPrintable(QString::number(i)));
    QCOMPARE(rh.components[4].source, Source::Ambient);
    QVERIFY(near(rh.combined, 0.159031, 1e-6));
    QVERIFY(near(rh.expanded, 0.318061, 1e-6));
    QVERIFY(near(rh.effectiveDof, 315.15, 0.01));
    // The pressure cancels from RH over water.
    in.pressureHpa = 700.0;
    QVERIFY(std::fabs(relativeHumidityBudget(in).expanded - rh.expanded) < 1e-9);
}

void TestCalibration::budgetEdges()
{
    // One reading: no repeatability to speak of, every component Type B.
    PointInputs in;
    in.referenceUk2 = 0.1;
    in.samples = 1;
    in.dewPointC = 5.0;
    in.ambientC = 5.0; // saturation: the step up in dew point would cross the ambient
    const Budget dp = dewPointBudget(in);
    QCOMPARE(dp.effectiveDof, Infinite);
    QVERIFY(std::fabs(dp.combined - std::sqrt(0.05 * 0.05 + 0.005 * 0.005 / 3)) < 1e-12);
    const Budget rh = relativeHumidityBudget(in);
    QVERIFY(rh.expanded > 0.0 && std::isfinite(rh.expanded));
    // A dew point above the ambient has no RH and no budget, never NaN.
    in.dewPointC = 6.0;
    QCOMPARE(relativeHumidityBudget(in).components.size(), size_t(0));
    QCOMPARE(relativeHumidityBudget(in).expanded, 0.0);
}

// Each script: one character per reading at 1 s steps: 's' stable, 'u' not.
// Soak 5 s, window 4 s.
void TestCalibration::pointTaker_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("takenAt");      // index of the reading that completed it, -1 none
    QTest::addColumn<int>("windowSize");
    QTest::addColumn<bool>("stableThroughout");
    QTest::addColumn<int>("state");

    // Stable at 0; soak held 5 s at reading 5, which opens the window [5, 9).
    QTest::newRow("stable") << "ssssssssssss" << 9 << 4 << true << int(PointTaker::State::Taken);
    // Lost at 4: soak starts again at 5 and holds at 10; window 10..13, taken at 14.
    QTest::newRow("lost while soaking") << "ssssusssssssssss" << 14 << 4 << true << int(PointTaker::State::Taken);
    QTest::newRow("never stable") << "uuuuuuuuuuuuuuuuuuuu" << -1 << 0 << true
                                  << int(PointTaker::State::WaitingForStable);
    // Lost inside the window: the window goes on and says so.
    QTest::newRow("lost while averaging") << "ssssssusssss" << 9 << 4 << false << int(PointTaker::State::Taken);
    QTest::newRow("still soaking") << "uussss" << -1 << 0 << true << int(PointTaker::State::Soaking);
}

void TestCalibration::pointTaker()
{
    QFETCH(QString, script);
    QFETCH(int, takenAt);
    QFETCH(int, windowSize);
    QFETCH(bool, stableThroughout);
    QFETCH(int, state);
    PointTaker p;
    p.start(5, 4);
    int doneAt = -1;
    for (int i = 0; i < script.size(); ++i)
        if (p.feed(at(100 + i, 10.0 + 0.001 * i, script[i] == 's')) && doneAt < 0)
            doneAt = i;
    QCOMPARE(doneAt, takenAt);
    QCOMPARE(int(p.state()), state);
    QCOMPARE(int(p.window().size()), windowSize);
    QCOMPARE(p.stableThroughout(), stableThroughout);
    QVERIFY(!p.early());
    if (takenAt >= 0) {
        QCOMPARE(p.soakHeldSeconds(), 5.0);
        QCOMPARE(p.window().front().t, 100.0 + takenAt - 4);
        QVERIFY(!p.feed(at(1000, 10.0))); // a taken point takes nothing more
        QCOMPARE(int(p.window().size()), windowSize);
    }
}

void TestCalibration::pointTakerEarlyAndClock()
{
    PointTaker p;
    QVERIFY(!p.takeEarly()); // idle
    p.start(600, 300);
    // Taken early before any reading: the first reading opens the window.
    QVERIFY(p.takeEarly());
    QCOMPARE(p.state(), PointTaker::State::Averaging);
    QCOMPARE(p.remainingSeconds(), 300.0);
    p.feed(at(5000, 1.0, false));
    QCOMPARE(p.remainingSeconds(), 300.0);
    // Under two readings the window cannot end; with two it can, early.
    QVERIFY(!p.takeEarly());
    p.feed(at(5001, 1.1, false));
    QVERIFY(p.takeEarly());
    QCOMPARE(p.state(), PointTaker::State::Taken);
    QVERIFY(p.early());
    QVERIFY(!p.stableThroughout());

    // Soak counts time, not readings: a gap in the readings still counts,
    // a clock going back or a non-finite value is ignored.
    p.start(10, 3);
    p.feed(at(0, 1.0));
    QCOMPARE(p.state(), PointTaker::State::Soaking);
    p.feed(at(7, 1.0));
    QCOMPARE(p.remainingSeconds(), 3.0);
    QVERIFY(!p.feed(at(6, 1.0)));
    QVERIFY(!p.feed(at(8, std::nan(""))));
    QCOMPARE(p.remainingSeconds(), 3.0);
    p.feed(at(10, 1.0));
    QCOMPARE(p.state(), PointTaker::State::Averaging);
    // Early from soaking: the window starts at the latest reading's time.
    p.start(10, 3);
    p.feed(at(20, 1.0));
    QVERIFY(p.takeEarly());
    p.feed(at(21, 1.0));
    p.feed(at(22, 1.0));
    QVERIFY(p.feed(at(23, 1.0)));
    QVERIFY(p.early());
    QCOMPARE(int(p.window().size()), 2);
    p.cancel();
    QCOMPARE(p.state(), PointTaker::State::Idle);
}

void TestCalibration::runFileRoundTripAndSchema()
{
    QCOMPARE(runFileName(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7))), QString("calibration-20261213-090507.json"));
    QTemporaryDir dir;
    const Run run = sampleRun();
    const QString path = dir.filePath(runFileName(run.started));
    QString error;
    QVERIFY2(saveRun(run, path, &error), qPrintable(error));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(f.readAll()).object();
    QFile s(QVT_RUN_SCHEMA);
    QVERIFY(s.open(QIODevice::ReadOnly));
    const QJsonObject schema = QJsonDocument::fromJson(s.readAll()).object();
    QVERIFY(!schema.isEmpty());
    const SchemaCheck check(schema);
    const QString problem = check.check(written, schema, "$");
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The check itself refuses a file that breaks the schema.
    QJsonObject broken = written;
    broken["pressure_source"] = "guessed";
    QVERIFY(!check.check(broken, schema, "$").isEmpty());

    const std::optional<Run> back = loadRun(path, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->header.operatorName, QString("Jan Operator"));
    QCOMPARE(back->header.referenceDue, QDate(2027, 6, 30));
    QCOMPARE(back->started, run.started);
    QCOMPARE(back->instruments[1].quantity, Quantity::DewPoint);
    QCOMPARE(back->points.size(), size_t(2));
    QCOMPARE(back->points[1].readings[0], std::optional<double>());
    QCOMPARE(back->points[1].samples[2].stable, false);
    QCOMPARE(back->points[0].samples[3].wallMs, run.points[0].samples[3].wallMs);
    QCOMPARE(back->trace.size(), run.trace.size());
    // Reopened, the run gives the same results: the report is made again alike.
    QCOMPARE(toJson(*back), toJson(run));
}

void TestCalibration::runFileRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("not json") << QByteArray("{\"format\": 1,") << "";
    QTest::newRow("array") << QByteArray("[1,2]") << "";
    QTest::newRow("other format") << QByteArray("{\"format\": 7}") << "7";
    QTest::newRow("missing started") << QByteArray("{\"format\": 1}") << "started";
}

void TestCalibration::runFileRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString path = dir.filePath("calibration-x.json");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QString error;
    QVERIFY(!loadRun(path, &error));
    QVERIFY2(error.contains(path) && error.contains(why), qPrintable(error));
    // A point whose readings do not match the instruments is refused too.
    QJsonObject o = toJson(sampleRun());
    QJsonArray points = o["points"].toArray();
    QJsonObject p = points[0].toObject();
    p["readings"] = QJsonArray{1.0};
    points[0] = p;
    o["points"] = points;
    QVERIFY(!fromJson(o, &error));
    QVERIFY(!loadRun(dir.filePath("absent.json"), &error));
}

void TestCalibration::csvOfPoints()
{
    const QList<QByteArray> lines = pointsCsv(sampleRun()).split('\n');
    QCOMPARE(lines.size(), 4); // header, two points, the empty rest after the last CR LF
    QVERIFY(lines[0].startsWith("label,start,end,early,stable,soak_s,samples,dew_point_C,"));
    QVERIFY(lines[0].contains("Sonda A reading_pct,Sonda A deviation_pct,Sonda A U_pct,Lustro B reading_C"));
    // P2: early, not stable, RH reading not typed, dew point -4.9 against the mean
    // of -5.00 -5.02 -5.04 -5.06 -5.08 = -5.040: deviation 0.140.
    QVERIFY2(lines[2].startsWith("P2,"), lines[2]);
    QVERIFY(lines[2].contains(",yes,no,35,5,-5.040,"));
    QVERIFY2(lines[2].contains(",,,") && lines[2].contains(",-4.900,0.140,"), lines[2]);
    QVERIFY(lines[1].endsWith("\r"));
}

void TestCalibration::reportHoldsEveryNumber()
{
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty())
        QFAIL("pdftotext (poppler-utils) is needed: see scripts/setup.sh");
    QTemporaryDir dir;
    const Run run = sampleRun();
    ReportOptions o;
    o.locale = QLocale(QLocale::Polish, QLocale::Poland);
    const QString pdf = dir.filePath("report.pdf");
    QString error;
    QVERIFY2(writeReport(run, pdf, o, &error), qPrintable(error));
    if (qEnvironmentVariableIsSet("QVT_KEEP_REPORT"))
        QFile::copy(pdf, qEnvironmentVariable("QVT_KEEP_REPORT"));
    QProcess p;
    p.start(pdftotext, {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());

    // Every number of the table in the Polish locale, worked outside the code
    // (reference U 0.10, ambient U 0.20; Sonntag 1990 over water):
    // P1: Td mean 10.00875 -> 10,009, s 0.008345, drift 0.0025, U 0.100351 -> 0,100;
    //     ambient 23.005, RH 43.7023 -> 43,70, U(RH) 0.6053 -> 0,61; p 1010,0;
    //     Sonda A 44,10, deviation 0.3977 -> 0,40; Lustro B 10,050, deviation 0,041.
    // P2: Td -5,040, s 0.031623, drift -0.08, U 0.113871 -> 0,114; ambient 22,50;
    //     RH 15.4206 -> 15,42, U(RH) 0.22983 -> 0,23; Lustro B -4,900, deviation 0,140;
    //     soak 35 s of 10 min, early, not stable.
    const QStringList expected{"10,009", "0,100", "43,70", "0,61", "1010,0", "44,10", "0,40", "10,050", "0,041",
                               "-5,040", "0,114", "22,50", "15,42", "0,23", "-4,900", "0,140",
                               "35 s z 10 min 00 s", "10 min 12 s z 10 min 00 s", "pobrany przed czasem",
                               "Stabilny", "Niestabilny", "Laboratorium Klienta", "ŚW-123/2026", "4660", "2.23",
                               "1,01 bar"};
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable("missing " + e + " in:\n" + text));

    QString bad;
    QVERIFY(!writeReport(run, dir.filePath("no/such/folder/report.pdf"), o, &bad));
    QVERIFY(bad.contains("report.pdf"));
}

QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
