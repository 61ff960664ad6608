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
namespace humidity = qvt::humidity;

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
        if (schema.contains("maximum") && v.isDouble() && v.toDouble() > schema["maximum"].toDouble())
            return where + ": above maximum";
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
    run.header = {"Laboratorium Klienta", "Jan Operator", "ŚW-123/2026", QDate(2027, 6, 30), 0.10, 0.20, 600, 300,
                  "WZ/0042/2026", "23,0 ± 1,0 °C, 45 ± 10 %RH"};
    run.instruments = {{"Sonda A", Quantity::RelativeHumidity, "Wytwórca A", "RH-2", "S123", "bez uszkodzeń", 0.1},
                       {"Lustro B", Quantity::DewPoint, "Maker", "DP-1", "77", "used", 0.01}};
    run.plan = {{"P1", 10.0}, {"P2", std::nullopt}};
    run.ended = QDateTime(QDate(2026, 12, 13), QTime(11, 5, 0));
    run.lab = {"Laboratorium Wilgotności Przykład", "ul. Pomiarowa 1, 00-001 Warszawa", "AP 999", "",
               {{"Komora K1", "INW-0815", 0.10, 0.05}},
               {"ŚW-123/2026", "Instytut Wzorców", QDate(2026, 6, 30), QDate(2027, 6, 30)},
               {},
               0.0,
               {"T-77/2026", "Lab Temperatury", QDate(2026, 3, 1), QDate(2027, 3, 1)},
               "Anna Kierownik",
               "kierownik laboratorium"};
    run.chamber = run.lab.chambers.front();
    run.stability = {600, 0.10, 0.05, 10};
    run.identity = "QVT-10";
    run.serial = "4660";
    run.version = "2.23";
    run.settingsAtStart = {{"Jednostka", "°C"}, {"Ciśnienie", "1,01 bar"}};
    run.pressureSource = "instrument";
    TakenPoint p1{"P1", 10.0, false, true, 600, 612, 300, {}, {{44.1}, {10.05}}, std::nullopt, false, 8};
    for (int i = 0; i < 8; ++i)
        p1.samples.push_back(at(1000 + i, 10.0 + 0.01 * (i % 3), true, 23.0 + 0.01 * (i % 2), 1010.0));
    TakenPoint p2{"P2", std::nullopt, true, false, 600, 35, 300, {}, {{}, {-4.9}}, humidity::PointKind::DewPoint, false, 300};
    for (int i = 0; i < 5; ++i)
        p2.samples.push_back(at(3000 + i, -5.0 - 0.02 * i, i != 2, 22.5, 1010.0));
    run.points = {p1, p2};
    for (int i = 0; i < 40; ++i)
        run.trace.push_back({1765584000000LL + 100000LL * i, 12.0 - 0.4 * i});
    return run;
}

// The value at a path of keys and indexes ("points/0/samples"), replaced.
QJsonValue replaced(const QJsonValue &in, QStringList path, const QJsonValue &value)
{
    if (path.isEmpty())
        return value;
    const QString key = path.takeFirst();
    if (in.isArray()) {
        QJsonArray a = in.toArray();
        a[key.toInt()] = replaced(a[key.toInt()], path, value);
        return a;
    }
    QJsonObject o = in.toObject();
    o[key] = replaced(o[key], path, value);
    return o;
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
    void coverageFactorFromDof_data();
    void coverageFactorFromDof();
    void budgetWorkedCases_data();
    void budgetWorkedCases();
    void dewOrFrost_data();
    void dewOrFrost();
    void phaseDefaults();
    void pointTaker_data();
    void pointTaker();
    void pointTakerEarlyAndClock();
    void runFileRoundTripAndSchema();
    void runFileRefused_data();
    void runFileRefused();
    void damagedRunFileRefused_data();
    void damagedRunFileRefused();
    void earlierFormatStillRead();
    void noPressureStillGivesRh();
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
    QCOMPARE(dp.components.size(), size_t(5)); // the drift since calibration, 0 here, stays listed
    const double dpU[] = {0.020000, 0.002887, 0.012247, 0.003464, 0.0};
    for (int i = 0; i < 5; ++i)
        QVERIFY2(near(dp.components[i].contribution(), dpU[i], 1e-6), qPrintable(QString::number(i)));
    QCOMPARE(dp.components[1].distribution, Distribution::Rectangular);
    QCOMPARE(dp.components[3].distribution, Distribution::Rectangular);
    QCOMPARE(dp.components[2].degreesOfFreedom, 5.0);
    QVERIFY(near(dp.combined, 0.023882, 1e-6));
    // ν_eff 72.28: k = t_95.45(72.28) = 2.035179 (see coverageFactorFromDof).
    QVERIFY(near(dp.coverageFactor, 2.035179, 1e-6));
    QVERIFY(near(dp.expanded, 0.048603, 1e-6));
    QVERIFY(near(dp.effectiveDof, 72.28, 0.01));

    double cTd = 0, cT = 0;
    QVERIFY(rhSensitivities(humidity::PointKind::DewPoint, 10.0, 23.0, 1013.25, &cTd, &cT));
    QVERIFY(near(cTd, 2.92759, 1e-5));
    QVERIFY(near(cT, -2.64484, 1e-5));
    const Budget rh = relativeHumidityBudget(in);
    QCOMPARE(rh.components.size(), size_t(7));
    const double rhC[] = {0.058552, 0.008451, 0.035856, 0.010141, 0.0, 0.132242, 0.053987};
    for (int i = 0; i < 7; ++i)
        QVERIFY2(near(rh.components[i].contribution(), rhC[i], 1e-6), qPrintable(QString::number(i)));
    QCOMPARE(rh.components[5].source, Source::Ambient);
    QVERIFY(near(rh.combined, 0.159031, 1e-6));
    QVERIFY(near(rh.expanded, 0.318061, 1e-6));
    QVERIFY(near(rh.effectiveDof, 315.15, 0.01));
    QCOMPARE(rh.coverageFactor, 2.0); // above 100 degrees of freedom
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

// t_p(ν) at p = 95.45 %: JCGM 100:2008 (GUM) Table G.2, two decimals as
// printed there; ν = 1.76 (the issue's window of two readings) and 72.28
// from mpmath 1.3 (Student's t by the regularized incomplete beta function,
// p = erf(√2), solved to 30 digits), outside this program.
void TestCalibration::coverageFactorFromDof_data()
{
    QTest::addColumn<double>("dof");
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("1") << 1.0 << 13.97 << 0.005;
    QTest::newRow("2") << 2.0 << 4.53 << 0.005;
    QTest::newRow("3") << 3.0 << 3.31 << 0.005;
    QTest::newRow("5") << 5.0 << 2.65 << 0.005;
    QTest::newRow("10") << 10.0 << 2.28 << 0.005;
    QTest::newRow("20") << 20.0 << 2.13 << 0.005;
    QTest::newRow("50") << 50.0 << 2.05 << 0.005;
    QTest::newRow("100") << 100.0 << 2.03 << 0.005;
    QTest::newRow("1.76") << 1.76 << 5.20139 << 1e-4;
    QTest::newRow("72.28") << 72.28 << 2.035182 << 1e-5;
    QTest::newRow("above 100: infinite") << 100.5 << 2.0 << 0.0;
    QTest::newRow("Type B only") << Infinite << 2.0 << 0.0;
}

void TestCalibration::coverageFactorFromDof()
{
    QFETCH(double, dof);
    QFETCH(double, k);
    QFETCH(double, tolerance);
    const double got = coverageFactor(dof);
    QVERIFY2(std::fabs(got - k) <= tolerance, qPrintable(QString::number(got, 'g', 10)));
    QCOMPARE(dofShownInfinite(dof), dof > 100.0);
}

// Worked outside the code (mpmath 1.3, 30 digits): Sonntag 1990 curves for
// RH = 100 e(Td)/e_w(t) with the sensitivity coefficients from the analytic
// derivatives RH·d ln e/dT, every component as the budget lists it (U/2;
// 0.005/√3 resolution; s/√n with n - 1; |D|/(2√3) drift in the window;
// drift since calibration a/√3; chamber a/√3 times dRH/dt; item resolution
// r/(2√3); item s/√m with m - 1), Welch-Satterthwaite, and k the Student t
// quantile at p = erf(√2) for ν ≤ 100, 2 above.
//  n2:      the issue's window of two readings (s 0.05, U_ref 0.04): ν 1.76, k 5.20.
//  issueP2: the issue's P2 (Td 10, t 23, U(RH) 0.32 without the item) with a
//           0.1 %RH resolution and a ±0.1 °C chamber gradient: 0.44 %RH.
void TestCalibration::budgetWorkedCases_data()
{
    QTest::addColumn<bool>("frost");
    QTest::addColumn<double>("td");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("uRef");
    QTest::addColumn<double>("uAmb");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("drift");
    QTest::addColumn<double>("sAmb");
    QTest::addColumn<double>("refDrift");
    QTest::addColumn<int>("which"); // 0: reference Td, 1: reference RH, 2: RH item, 3: dew-point item
    QTest::addColumn<double>("resolution");
    QTest::addColumn<QList<double>>("readings");
    QTest::addColumn<double>("homogeneity");
    QTest::addColumn<double>("stability");
    QTest::addColumn<double>("uc");
    QTest::addColumn<double>("nu"); // < 0: shown as infinite
    QTest::addColumn<double>("k");
    QTest::addColumn<double>("U");
    const QList<double> none;
    QTest::newRow("n2 reference Td") << false << 10.0 << 23.0 << 0.04 << 0.0 << 2 << 0.05 << 0.0 << 0.0 << 0.0 << 0
                                     << 0.0 << none << 0.0 << 0.0 << 0.04072264 << 1.760044 << 5.201233 << 0.2118079;
    QTest::newRow("n2 reference RH") << false << 10.0 << 23.0 << 0.04 << 0.0 << 2 << 0.05 << 0.0 << 0.0 << 0.0 << 1
                                     << 0.0 << none << 0.0 << 0.0 << 0.1192193 << 1.760044 << 5.201233 << 0.6200872;
    QTest::newRow("n3 reference Td") << false << 10.0 << 23.0 << 0.10 << 0.10 << 3 << 0.08 << 0.01 << 0.03 << 0.03 << 0
                                     << 0.0 << none << 0.0 << 0.0 << 0.07035624 << 10.7677 << 2.261024 << 0.1590771;
    QTest::newRow("n3 RH item") << false << 10.0 << 23.0 << 0.10 << 0.10 << 3 << 0.08 << 0.01 << 0.03 << 0.03 << 2
                                << 0.1 << QList<double>{43.8, 44.4, 44.1} << 0.1 << 0.05 << 0.3492731 << 24.02796
                                << 2.109562 << 0.7368132;
    QTest::newRow("n300 dew-point item") << false << -5.0 << 22.0 << 0.08 << 0.10 << 300 << 0.01 << 0.005 << 0.02
                                         << 0.02 << 3 << 0.01 << QList<double>{-4.90} << 0.0 << 0.0 << 0.04186188
                                         << -1.0 << 2.0 << 0.08372375;
    QTest::newRow("n300 reference RH") << false << -5.0 << 22.0 << 0.08 << 0.10 << 300 << 0.01 << 0.005 << 0.02
                                       << 0.02 << 1 << 0.0 << none << 0.0 << 0.0 << 0.07007213 << -1.0 << 2.0
                                       << 0.1401443;
    QTest::newRow("issueP2 RH item") << false << 10.0 << 23.0 << 0.04 << 0.10 << 6 << 0.03 << -0.012 << 0.05 << 0.0
                                     << 2 << 0.1 << QList<double>{44.0} << 0.1 << 0.0 << 0.222354 << -1.0 << 2.0
                                     << 0.4447079;
    QTest::newRow("issueP2 reference Td") << false << 10.0 << 23.0 << 0.04 << 0.10 << 6 << 0.03 << -0.012 << 0.05
                                          << 0.0 << 0 << 0.0 << none << 0.0 << 0.0 << 0.02388165 << 72.28447
                                          << 2.035179 << 0.04860345;
    QTest::newRow("frost -40 RH item") << true << -40.0 << 20.0 << 0.15 << 0.10 << 30 << 0.02 << 0.01 << 0.02 << 0.02
                                       << 2 << 0.1 << QList<double>{0.80, 0.90} << 0.1 << 0.1 << 0.05801955
                                       << 1.813081 << 5.025381 << 0.2915703;
    QTest::newRow("frost -10 reference RH") << true << -10.0 << 20.0 << 0.10 << 0.10 << 30 << 0.01 << 0.0 << 0.01
                                            << 0.0 << 1 << 0.0 << none << 0.0 << 0.0 << 0.06024973 << -1.0 << 2.0
                                            << 0.1204995;
    QTest::newRow("dew -10 reference RH") << false << -10.0 << 20.0 << 0.10 << 0.10 << 30 << 0.01 << 0.0 << 0.01
                                          << 0.0 << 1 << 0.0 << none << 0.0 << 0.0 << 0.06158286 << -1.0 << 2.0
                                          << 0.1231657;
}

void TestCalibration::budgetWorkedCases()
{
    QFETCH(bool, frost);
    QFETCH(double, td);
    QFETCH(double, t);
    QFETCH(double, uRef);
    QFETCH(double, uAmb);
    QFETCH(int, n);
    QFETCH(double, s);
    QFETCH(double, drift);
    QFETCH(double, sAmb);
    QFETCH(double, refDrift);
    QFETCH(int, which);
    QFETCH(double, resolution);
    QFETCH(QList<double>, readings);
    QFETCH(double, homogeneity);
    QFETCH(double, stability);
    QFETCH(double, uc);
    QFETCH(double, nu);
    QFETCH(double, k);
    QFETCH(double, U);
    PointInputs in;
    in.kind = frost ? humidity::PointKind::FrostPoint : humidity::PointKind::DewPoint;
    in.referenceUk2 = uRef;
    in.referenceDriftC = refDrift;
    in.ambientUk2 = uAmb;
    in.samples = n;
    in.dewPointC = td;
    in.dewPointStdDevC = s;
    in.driftC = drift;
    in.ambientC = t;
    in.ambientStdDevC = sAmb;
    ItemInputs item;
    item.relativeHumidity = which == 2;
    item.resolution = resolution;
    item.readings.assign(readings.begin(), readings.end());
    item.chamberHomogeneityC = homogeneity;
    item.chamberStabilityC = stability;
    const Budget b = which == 0 ? dewPointBudget(in) : which == 1 ? relativeHumidityBudget(in) : itemBudget(in, item);
    const auto rel = [](double a, double e) { return std::fabs(a / e - 1.0); };
    QVERIFY2(rel(b.combined, uc) < 2e-6, qPrintable(QString::number(b.combined, 'g', 9)));
    if (nu < 0)
        QVERIFY2(dofShownInfinite(b.effectiveDof), qPrintable(QString::number(b.effectiveDof)));
    else
        QVERIFY2(rel(b.effectiveDof, nu) < 1e-5, qPrintable(QString::number(b.effectiveDof, 'g', 9)));
    QVERIFY2(std::fabs(b.coverageFactor - k) < 2e-6, qPrintable(QString::number(b.coverageFactor, 'g', 9)));
    QVERIFY2(rel(b.expanded, U) < 2e-6, qPrintable(QString::number(b.expanded, 'g', 9)));
}

// Saturation vapour pressure, hPa: B. Hardy, "ITS-90 formulations for vapor
// pressure, frostpoint temperature, dewpoint temperature, and enhancement
// factors in the range -100 to +100 C", Proc. 3rd Int. Symp. on Humidity and
// Moisture, NPL, 1998: its published equations (water: Wexler's form,
// g0..g7; ice: k0..k5) evaluated outside this program with mpmath, 30
// digits. e_w(20 °C) = 23.392624 hPa. The RH is 100 e(point)/e_w(20 °C).
void TestCalibration::dewOrFrost_data()
{
    QTest::addColumn<double>("tC");
    QTest::addColumn<bool>("frost");
    QTest::addColumn<double>("eHpa");
    QTest::addColumn<double>("rhAt20");
    QTest::newRow("dew -40") << -40.0 << false << 0.19031098 << 0.81355122;
    QTest::newRow("frost -40") << -40.0 << true << 0.12836848 << 0.54875621;
    QTest::newRow("dew -20") << -20.0 << false << 1.2558351 << 5.3685087;
    QTest::newRow("frost -20") << -20.0 << true << 1.0323229 << 4.4130273;
    QTest::newRow("dew -10") << -10.0 << false << 2.865182 << 12.248228;
    QTest::newRow("frost -10") << -10.0 << true << 2.5987012 << 11.109062;
    QTest::newRow("dew -0.5") << -0.5 << false << 5.8936226 << 25.194363;
    QTest::newRow("frost -0.5") << -0.5 << true << 5.8645307 << 25.07;
}

// A point's RH, budget and record follow what the mirror held.
void TestCalibration::dewOrFrost()
{
    QFETCH(double, tC);
    QFETCH(bool, frost);
    QFETCH(double, eHpa);
    QFETCH(double, rhAt20);
    const double e = frost ? humidity::saturationOverIce(tC) : humidity::saturationOverWater(tC);
    QVERIFY2(std::fabs(e / eHpa - 1.0) < 1e-4, qPrintable(QString::number(e, 'g', 9)));

    Run run = sampleRun();
    run.lab.referenceCorrections.clear();
    TakenPoint p{"F", tC, false, true, 0, 0, 10, {}, {{}, {}}, std::nullopt, false, 3};
    for (int i = 0; i < 3; ++i)
        p.samples.push_back(at(100 + i, tC, true, 20.0, 1013.25));
    p.phase = frost ? humidity::PointKind::FrostPoint : humidity::PointKind::DewPoint;
    const PointResult r = evaluate(run, p);
    QCOMPARE(r.phase, *p.phase);
    QVERIFY(r.hasRh);
    QVERIFY2(std::fabs(r.rhPct / rhAt20 - 1.0) < 1e-4, qPrintable(QString::number(r.rhPct, 'g', 9)));
    // The RH budget's slope against the point is the phase's: d ln e/dT differs
    // between ice and water by a few per cent.
    double cTd = 0, cT = 0;
    QVERIFY(rhSensitivities(*p.phase, tC, 20.0, 1013.25, &cTd, &cT));
    QVERIFY(std::fabs(r.rh.components[0].sensitivity - cTd) < 1e-9);
    QVERIFY(pointsCsv(run).isEmpty() == false);
    run.points = {p};
    QVERIFY(pointsCsv(run).contains(frost ? ",frost," : ",dew,"));
}

void TestCalibration::phaseDefaults()
{
    TakenPoint p;
    QCOMPARE(pointPhase(p, 5.0), humidity::PointKind::DewPoint);
    QCOMPARE(pointPhase(p, -25.0), humidity::PointKind::FrostPoint); // below -20 °C, unless stated
    QCOMPARE(pointPhase(p, -10.0), humidity::PointKind::DewPoint);   // between: asked; unanswered, dew
    QVERIFY(phaseToAsk(-10.0) && phaseToAsk(-20.0) && !phaseToAsk(-20.5) && !phaseToAsk(0.0));
    p.phase = humidity::PointKind::FrostPoint;
    QCOMPARE(pointPhase(p, -10.0), humidity::PointKind::FrostPoint);
    QCOMPARE(pointPhase(p, 0.5), humidity::PointKind::DewPoint); // no ice above 0 °C
    p.phase = humidity::PointKind::DewPoint;
    QCOMPARE(pointPhase(p, -30.0), humidity::PointKind::DewPoint);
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
    QVERIFY(back->points[1].readings[0].empty());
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
    o["content_sha256"] = contentHash(o);
    QVERIFY(!fromJson(o, &error));
    QVERIFY2(error.contains("points[0].readings"), qPrintable(error));
    QVERIFY(!loadRun(dir.filePath("absent.json"), &error));
}

// Each damage, made in a good run file (its hash made again, so that the
// value itself is what the reader finds), is refused with its field named.
void TestCalibration::damagedRunFileRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("negative U") << "header/reference_U_k2_C" << QJsonValue(-0.1) << "header.reference_U_k2_C";
    QTest::newRow("U 1e200") << "header/reference_U_k2_C" << QJsonValue(1e200) << "header.reference_U_k2_C";
    QTest::newRow("averaging -5 s") << "header/averaging_s" << QJsonValue(-5) << "header.averaging_s";
    QTest::newRow("point without samples") << "points/0/samples" << QJsonValue(QJsonArray()) << "points[0].samples";
    QTest::newRow("fewer samples than planned") << "points/0/planned_samples" << QJsonValue(9) << "points[0].samples";
    QTest::newRow("Td 1e308") << "points/0/samples/0/dew_point_C" << QJsonValue(1e308)
                              << "points[0].samples[0].dew_point_C";
    QTest::newRow("ambient text") << "points/1/samples/4/ambient_C" << QJsonValue("22,5")
                                  << "points[1].samples[4].ambient_C";
    QTest::newRow("time going back") << "points/0/samples/2/t_s" << QJsonValue(0.5) << "points[0].samples[2].t_s";
    QTest::newRow("pressure negative") << "points/0/samples/1/pressure_hPa" << QJsonValue(-1)
                                       << "points[0].samples[1].pressure_hPa";
    QTest::newRow("item reading 1e308") << "points/0/readings/0" << QJsonValue(QJsonArray{1e308})
                                        << "points[0].readings[0][0]";
    QTest::newRow("readings not a list") << "points/0/readings/1" << QJsonValue(10.05) << "points[0].readings[1]";
    QTest::newRow("phase") << "points/1/phase" << QJsonValue("slush") << "points[1].phase";
    QTest::newRow("resolution") << "instruments/0/resolution" << QJsonValue(-0.1) << "instruments[0].resolution";
    QTest::newRow("chamber") << "chamber/homogeneity_C" << QJsonValue(-1) << "chamber.homogeneity_C";
    QTest::newRow("stability criteria") << "stability_criteria/min_samples" << QJsonValue(1)
                                        << "stability_criteria.min_samples";
    QTest::newRow("corrections not ascending") << "lab/reference_corrections/1/point_C" << QJsonValue(-50)
                                               << "lab.reference_corrections[1].point_C";
    QTest::newRow("trace") << "trace/3" << QJsonValue(QJsonArray{1.0}) << "trace[3]";
    QTest::newRow("missing field") << "header" << QJsonValue(QJsonObject{{"customer", "x"}}) << "header.operator";
    QTest::newRow("content changed, hash kept") << "header/customer" << QJsonValue("Ktoś inny") << "content_sha256";
}

void TestCalibration::damagedRunFileRefused()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, field);
    Run run = sampleRun();
    run.lab.referenceCorrections = {{-40, 0.05, 0.2}, {0, 0.02, 0.1}, {40, -0.01, 0.12}};
    const QJsonObject good = toJson(run);
    QString error;
    QVERIFY2(fromJson(good, &error), qPrintable(error));
    QJsonObject bad = replaced(good, path.split('/'), value).toObject();
    if (field != "content_sha256")
        bad["content_sha256"] = contentHash(bad);
    QVERIFY(!fromJson(bad, &error));
    QVERIFY2(error.startsWith(QStringLiteral("pole „%1”").arg(field)), qPrintable(error));
    // Through the file too, with the path in front.
    QTemporaryDir dir;
    QFile f(dir.filePath("calibration-bad.json"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(bad).toJson());
    f.close();
    QVERIFY(!loadRun(f.fileName(), &error));
    QVERIFY2(error.contains(f.fileName()) && error.contains(field), qPrintable(error));
}

// A run saved by the earlier program: one reading per item or none, no lab,
// no hash. It is read, as a closed record.
void TestCalibration::earlierFormatStillRead()
{
    const QByteArray old = R"({"format": 1, "started": "2025-06-02T09:00:00.000+02:00",
        "header": {"customer": "K", "operator": "O", "reference_certificate": "C-1", "reference_due": "2026-01-01",
                   "reference_U_k2_C": 0.1, "ambient_U_k2_C": 0.2, "soak_s": 600, "averaging_s": 3},
        "instruments": [{"name": "A", "quantity": "rh_pct"}, {"name": "B", "quantity": "dew_point_C"}],
        "plan": [{"label": "P1", "target_dew_point_C": 10}],
        "reference": {"identity": "QVT-10", "serial": "4660", "version": "2.23"},
        "settings_at_start": [], "pressure_source": "instrument",
        "points": [{"label": "P1", "target_dew_point_C": 10, "early": false, "stable_throughout": true,
                    "soak_s": 600, "soak_held_s": 600, "averaging_s": 3,
                    "samples": [{"t_s": 0, "time_ms": 1748847600000, "dew_point_C": 10.0, "ambient_C": 23, "pressure_hPa": 1000, "stable": true},
                                {"t_s": 1, "time_ms": 1748847601000, "dew_point_C": 10.02, "ambient_C": 23, "pressure_hPa": 1000, "stable": true},
                                {"t_s": 2, "time_ms": 1748847602000, "dew_point_C": 10.01, "ambient_C": 23, "pressure_hPa": 1000, "stable": true}],
                    "readings": [44.1, null], "results": {}}],
        "trace": [[1748847600000, 10.0], [1748847602000, 10.01]]})";
    QString error;
    const std::optional<Run> run = fromJson(QJsonDocument::fromJson(old).object(), &error);
    QVERIFY2(run, qPrintable(error));
    QCOMPARE(run->points[0].readings[0], std::vector<double>{44.1});
    QVERIFY(run->points[0].readings[1].empty());
    QVERIFY(run->ended.isValid());
    QVERIFY(std::fabs(evaluate(*run, run->points[0]).referenceC - 10.01) < 1e-9);
}

// RH over water does not depend on the pressure: a window without one (the
// instrument's setting unknown) still gets its RH and budget.
void TestCalibration::noPressureStillGivesRh()
{
    Run run = sampleRun();
    Run none = run;
    for (Sample &x : none.points[0].samples)
        x.pressureHpa = 0.0;
    none.pressureSource = "none";
    const PointResult a = evaluate(run, run.points[0]), b = evaluate(none, none.points[0]);
    QVERIFY(b.hasRh);
    QVERIFY(std::fabs(a.rhPct - b.rhPct) < 1e-9);
    QVERIFY(std::fabs(a.rh.expanded - b.rh.expanded) < 1e-9);
}

void TestCalibration::csvOfPoints()
{
    const QList<QByteArray> lines = pointsCsv(sampleRun()).split('\n');
    QCOMPARE(lines.size(), 4); // header, two points, the empty rest after the last CR LF
    QVERIFY(lines[0].startsWith("label,start,end,early,stable,interrupted,soak_s,samples,phase,reading_C,correction_C,"
                                "reference_C,"));
    QVERIFY(lines[0].contains(
        "Sonda A readings,Sonda A reading_pct,Sonda A deviation_pct,Sonda A U_pct,Sonda A k,Lustro B readings"));
    // P2: early, not stable, RH reading not typed, dew point -4.9 against the mean
    // of -5.00 -5.02 -5.04 -5.06 -5.08 = -5.040: deviation 0.140.
    QVERIFY2(lines[2].startsWith("P2,"), lines[2]);
    QVERIFY2(lines[2].contains(",yes,no,no,35,5,dew,-5.040,"), lines[2]);
    QVERIFY2(lines[2].contains(",,,") && lines[2].contains(",-4.900,-4.900,0.140,"), lines[2]);
    // Every budget of every point, component by component: Sonda A's 0.1 %RH
    // display step is 0.1/(2√3) = 0.0288675.
    const QByteArray budgets = budgetsCsv(sampleRun());
    QVERIFY(budgets.startsWith("point,budget,unit,component,distribution,u_xi,c_i,contribution,dof\r\n"));
    QVERIFY2(budgets.contains("\r\nP1,Sonda A,pct,item_resolution,rectangular,0.0288675,1,0.0288675,inf\r\n"),
             budgets.constData());
    for (const char *b : {"P1,reference,C,expanded", "P1,reference_rh,pct,expanded", "P1,Lustro B,C,expanded",
                          "P2,reference,C,expanded", "P2,Sonda A,pct,expanded", "P2,Lustro B,C,coverage_factor"})
        QVERIFY2(budgets.contains(b), b);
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
    // (mpmath, as in budgetWorkedCases; reference U 0.10, ambient U 0.20,
    // chamber ±0.10 and ±0.05 °C, Sonntag 1990 over water):
    // P1: Td mean 10.00875 -> 10,009, s 0.008345, drift 0.0025, U 0.100351 -> 0,100;
    //     ambient 23.005, RH 43.7023 -> 43,70, U(RH) 0.605302 -> 0,61;
    //     Sonda A 44,10 (0.1 %RH step), deviation 0.3977 -> 0,40, U 0.697400 -> 0,70;
    //     Lustro B 10,050 (0.01 °C step), deviation 0,041, U 0.100517 -> 0,101.
    // P2: Td -5,040, s 0.031623, drift -0.08, U 0.113871 -> 0,114; ambient 22,50;
    //     RH 15.4206 -> 15,42, U(RH) 0.229831 -> 0,23; Sonda A no reading, U 0.266067 -> 0,27;
    //     Lustro B -4,900, deviation 0,140, U 0.114018 -> 0,114; early, not stable.
    const QStringList expected{"10,009", "0,100", "43,70", "0,61", "44,10", "0,40", "0,70", "10,050", "0,041",
                               "0,101", "-5,040", "0,114", "22,50", "15,42", "0,23", "0,27", "-4,900", "0,140",
                               "pobrany przed czasem", "Stabilny", "Niestabilny", "Laboratorium Klienta",
                               "ŚW-123/2026", "4660", "2.23", "1,01 bar",
                               // the certificate's elements
                               "Świadectwo wzorcowania nr WZ/0042/2026", "Laboratorium Wilgotności Przykład",
                               "ul. Pomiarowa 1, 00-001 Warszawa", "AP 999", "Miejsce wzorcowania",
                               "Wytwórca A", "RH-2", "S123", "bez uszkodzeń", "DP-1", "2026-12-13 09:30:00",
                               "2026-12-13 11:05:00", "Data wystawienia", "2025-12-13 00:16:40",
                               "Kryterium stabilności", "0,100 °C/h", "0,050 °C", "Komora K1, INW-0815",
                               "23,0 ± 1,0 °C, 45 ± 10 %RH", "Instytut Wzorców", "T-77/2026", "Lab Temperatury",
                               "nie pomiar", "EA-4/02", "około 95 %", "Wyniki dotyczą wyłącznie przedmiotu wzorcowania",
                               "Anna Kierownik, kierownik laboratorium", "Jan Operator", "Punkt P1:", "Punkt P2:",
                               "Błąd przyrządu Sonda A", "Błąd przyrządu Lustro B", "Wzorzec: dryf od ostatniego",
                               "Komora: niejednorodność temperatury", "Przyrząd wzorcowany: rozdzielczość",
                               "k = 2,00", "strona 1 z ", "Koniec świadectwa wzorcowania nr WZ/0042/2026",
                               contentHash(toJson(run))};
    for (const QString &e : expected)
        QVERIFY2(text.contains(e), qPrintable("missing " + e + " in:\n" + text));
    // Every page says which certificate and which page of how many.
    const int pages = text.count(QChar('\f'));
    QVERIFY(pages >= 3);
    for (int n = 1; n <= pages; ++n)
        QVERIFY2(text.contains(QStringLiteral("strona %1 z %2").arg(n).arg(pages)), qPrintable(QString::number(n)));
    QVERIFY(text.count("Świadectwo wzorcowania nr WZ/0042/2026") >= 2 * pages); // head and foot

    QString bad;
    QVERIFY(!writeReport(run, dir.filePath("no/such/folder/report.pdf"), o, &bad));
    QVERIFY(bad.contains("report.pdf"));
}

QTEST_MAIN(TestCalibration)
#include "tst_calibration.moc"
