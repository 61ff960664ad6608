// Humidity formulas against published reference values and worked examples, the
// out-of-range rules, and the stability verdict on synthetic dew-point series.

#include "Humidity.h"
#include "QuantityTable.h"
#include "StabilityTracker.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

using namespace qvt::humidity;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Deterministic noise, uniform in [-amplitude, amplitude].
class Noise
{
public:
    explicit Noise(std::uint32_t seed) : m_x(seed) {}
    double next(double amplitude)
    {
        m_x = m_x * 1664525u + 1013904223u;
        return amplitude * (2.0 * (m_x >> 8) / double(1u << 24) - 1.0);
    }

private:
    std::uint32_t m_x;
};

// Two-pass reference for a window's slope (°C/h) and sample standard deviation.
struct Fit
{
    double driftPerHour;
    double stdDev;
};
Fit twoPass(const std::vector<double> &t, const std::vector<double> &y)
{
    const double n = double(t.size());
    double mt = 0, my = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        mt += t[i];
        my += y[i];
    }
    mt /= n;
    my /= n;
    double sxx = 0, sxy = 0, syy = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        sxx += (t[i] - mt) * (t[i] - mt);
        sxy += (t[i] - mt) * (y[i] - my);
        syy += (y[i] - my) * (y[i] - my);
    }
    return {sxy / sxx * 3600.0, std::sqrt(syy / (n - 1))};
}

void checkAllFinite(const Quantities &q)
{
    for (double v : {q.enhancementFactor, q.vapourPressureHpa, q.dewPointC, q.frostPointC, q.relativeHumidityPct,
                     q.absoluteHumidityGm3, q.mixingRatioGkg, q.volumeRatioPpmv, q.specificHumidityGkg})
        QVERIFY2(std::isfinite(v), "a quantity is NaN or infinite");
}

} // namespace

class TestHumidity : public QObject
{
    Q_OBJECT

private slots:
    void saturationTable_data();
    void saturationTable();
    void saturationTableLargestError();
    void workedExamples_data();
    void workedExamples();
    void frostDewRoundTrip_data();
    void frostDewRoundTrip();
    void frostPointInput();
    void outOfRange_data();
    void outOfRange();
    void pressureFromInstrument();
    void texts();
    void resolution_data();
    void resolution();
    void quantityTableIsConsistent();

    void stabilitySeries_data();
    void stabilitySeries();
    void stabilityNeedsSamplesAndHalfTheWindow();
    void stabilitySinceFollowsVerdictChanges();
    void stabilityWeekOfEpochSeconds();
    void stabilityGapsClockAndBadSamples();
    void stabilityLimits();
};

// Saturation vapour pressure, hPa.
//
// Over water at and above 0 °C and over ice at and below 0 °C: ASHRAE Handbook -
// Fundamentals (2017), ch. 1, Table 3 "Thermodynamic properties of water at
// saturation". Its rows at -20, -5, 5, 25, 50 and 100 °C are the table's values
// verbatim, as quoted in PsychroLib's test suite (103.24, 401.74, 872.6, 3169.7,
// 12351.3, 101418 Pa). The other rows are the values, to five significant
// figures, of the IAPWS equations that table rests on and matches at those six
// rows: IAPWS-IF97 (saturation line) for water, IAPWS R14-08(2011) (sublimation
// line) for ice.
//
// Over supercooled water below 0 °C no printed table is authoritative: the
// published formulations differ by about 1 % at -40 °C and 3 to 4 % at -60 °C
// (D. M. Murphy, T. Koop, Q. J. R. Meteorol. Soc. 131 (2005) 1539). These rows
// are B. Hardy's ITS-90 form of Wexler's equation ("ITS-90 formulations for vapor
// pressure, frostpoint temperature, dewpoint temperature, and enhancement factors
// in the range -100 to +100 C", Proc. 3rd Int. Symp. on Humidity and Moisture,
// NPL, 1998), a formulation independent of the one under test, evaluated
// separately.
void TestHumidity::saturationTable_data()
{
    QTest::addColumn<bool>("overIce");
    QTest::addColumn<double>("tC");
    QTest::addColumn<double>("expectedHpa");

    QTest::newRow("water 0") << false << 0.0 << 6.1121;
    QTest::newRow("water 5") << false << 5.0 << 8.726;
    QTest::newRow("water 20") << false << 20.0 << 23.392;
    QTest::newRow("water 25") << false << 25.0 << 31.697;
    QTest::newRow("water 40") << false << 40.0 << 73.844;
    QTest::newRow("water 50") << false << 50.0 << 123.513;
    QTest::newRow("water 80") << false << 80.0 << 474.15;
    QTest::newRow("water 100") << false << 100.0 << 1014.18;

    QTest::newRow("ice -60") << true << -60.0 << 0.010813;
    QTest::newRow("ice -40") << true << -40.0 << 0.12841;
    QTest::newRow("ice -20") << true << -20.0 << 1.0324;
    QTest::newRow("ice -5") << true << -5.0 << 4.0174;
    QTest::newRow("ice 0") << true << 0.0 << 6.1115;

    QTest::newRow("supercooled -60") << false << -60.0 << 0.019480;
    QTest::newRow("supercooled -40") << false << -40.0 << 0.19031;
    QTest::newRow("supercooled -20") << false << -20.0 << 1.2558;
}

void TestHumidity::saturationTable()
{
    QFETCH(bool, overIce);
    QFETCH(double, tC);
    QFETCH(double, expectedHpa);
    const double e = overIce ? saturationOverIce(tC) : saturationOverWater(tC);
    const double rel = std::fabs(e / expectedHpa - 1.0);
    QVERIFY2(rel <= 1e-3, qPrintable(QStringLiteral("%1 hPa, relative error %2").arg(e, 0, 'g', 8).arg(rel)));
}

// Prints the largest error of the table, the figure quoted for the formulas.
void TestHumidity::saturationTableLargestError()
{
    struct Row
    {
        bool ice;
        double t, e;
    };
    const Row rows[] = {{false, 0, 6.1121},      {false, 5, 8.726},       {false, 20, 23.392},   {false, 25, 31.697},
                        {false, 40, 73.844},     {false, 50, 123.513},    {false, 80, 474.15},   {false, 100, 1014.18},
                        {true, -60, 0.010813},   {true, -40, 0.12841},    {true, -20, 1.0324},   {true, -5, 4.0174},
                        {true, 0, 6.1115},       {false, -60, 0.019480},  {false, -40, 0.19031}, {false, -20, 1.2558}};
    double worst = 0;
    const Row *where = nullptr;
    for (const Row &r : rows) {
        const double rel = std::fabs((r.ice ? saturationOverIce(r.t) : saturationOverWater(r.t)) / r.e - 1.0);
        if (rel >= worst) {
            worst = rel;
            where = &r;
        }
    }
    qInfo("largest relative error against the reference table: %.4f %% (%s at %g °C)", worst * 100,
          where->ice ? "ice" : "water", where->t);
    QVERIFY(worst <= 1e-3);
}

// Worked by hand from the formulas (Sonntag 1990; f(p) = 1.0016 + 3.15e-6 p -
// 0.074/p; r = 621.98 e'/(p - e') g/kg; ppmV = 1e6 e'/(p - e');
// q = 621.98 e'/(p - 0.37802 e') g/kg), to 8 digits:
//
// Frost point -40 °C, T = 233.15 K, ln T = 5.4516820, T² = 54358.9225:
//   ln e_i = -6024.5282/233.15 + 24.7219 + 0.010613868*233.15
//            - 1.3198825e-5*54358.9225 - 0.49382577*5.4516820
//          = -25.8397092 + 24.7219000 + 2.4746233 - 0.7174739 - 2.6921811
//          = -2.0528409,  e_i = 0.1283697 hPa
//   p = 1013.25: f = 1.0016 + 0.00319174 - 0.00007303 = 1.00471871
//     e' = 0.1283697*1.00471871 = 0.12897544; p - e' = 1013.12102456
//     ppmV = 1e6*0.12897544/1013.12102456 = 127.30507
//     r = 621.98*0.12897544/1013.12102456 = 0.0791812 g/kg
//     q = 621.98*0.12897544/(1013.25 - 0.37802*0.12897544) = 80.220645/1013.201245 = 0.0791749 g/kg
//   p = 5000: f = 1.0016 + 0.01575 - 0.0000148 = 1.0173352
//     e' = 0.13059502; p - e' = 4999.86940498
//     ppmV = 26.119686;  r = 0.01624592 g/kg;  q = 0.01624566 g/kg
//
// Dew point 10 °C, T = 283.15 K, ln T = 5.6459768, T² = 80173.9225:
//   ln e_w = -6096.9385/283.15 + 16.635794 - 0.02711193*283.15
//            + 1.673952e-5*80173.9225 + 2.433502*5.6459768
//          = -21.5325393 + 16.6357940 - 7.6767430 + 1.3420730 + 13.7394958
//          = 2.5080805,  e_w = 12.28133 hPa
//   p = 1013.25: e' = 12.28133*1.00471871 = 12.339286; p - e' = 1000.910714
//     ppmV = 12328.058;  r = 621.98*12.339286/1000.910714 = 7.667806 g/kg
//     q = 621.98*12.339286/(1013.25 - 0.37802*12.339286) = 7.609458 g/kg
//     at 20 °C ambient: e_w(20 °C) = 23.39249 hPa, U = 100*12.28133/23.39249 = 52.5011 %
//     rho_v = 1233.9286 Pa / (461.52281 J/(kg K) * 293.15 K) = 9.120255 g/m³
//       (R_v = 8.314462618/0.01801528)
//   p = 5000: e' = 12.28133*1.0173352 = 12.494233; p - e' = 4987.505767
//     ppmV = 2505.1065;  r = 1.558126 g/kg;  q = 1.555702 g/kg
void TestHumidity::workedExamples_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("pointC");
    QTest::addColumn<double>("pressureHpa");
    QTest::addColumn<double>("vapourHpa");
    QTest::addColumn<double>("ppmv");
    QTest::addColumn<double>("mixingGkg");
    QTest::addColumn<double>("specificGkg");

    const int frost = int(PointKind::FrostPoint), dew = int(PointKind::DewPoint);
    QTest::newRow("frost -40, 1013.25 hPa") << frost << -40.0 << 1013.25 << 0.12897544 << 127.30507 << 0.0791812
                                            << 0.0791749;
    QTest::newRow("frost -40, 5 bar") << frost << -40.0 << 5000.0 << 0.13059502 << 26.119686 << 0.01624592
                                      << 0.01624566;
    QTest::newRow("dew 10, 1013.25 hPa") << dew << 10.0 << 1013.25 << 12.339286 << 12328.058 << 7.667806
                                         << 7.609458;
    QTest::newRow("dew 10, 5 bar") << dew << 10.0 << 5000.0 << 12.494233 << 2505.1065 << 1.558126 << 1.555702;
}

void TestHumidity::workedExamples()
{
    QFETCH(int, kind);
    QFETCH(double, pointC);
    QFETCH(double, pressureHpa);
    QFETCH(double, vapourHpa);
    QFETCH(double, ppmv);
    QFETCH(double, mixingGkg);
    QFETCH(double, specificGkg);

    const Quantities q = compute({PointKind(kind), pointC, 20.0, pressureHpa});
    QVERIFY(q.ok());
    checkAllFinite(q);
    auto near = [](double a, double b) { return std::fabs(a / b - 1.0) < 2e-6; };
    QVERIFY2(near(q.vapourPressureHpa, vapourHpa), qPrintable(QString::number(q.vapourPressureHpa, 'g', 10)));
    QVERIFY2(near(q.volumeRatioPpmv, ppmv), qPrintable(QString::number(q.volumeRatioPpmv, 'g', 10)));
    QVERIFY2(near(q.mixingRatioGkg, mixingGkg), qPrintable(QString::number(q.mixingRatioGkg, 'g', 10)));
    QVERIFY2(near(q.specificHumidityGkg, specificGkg), qPrintable(QString::number(q.specificHumidityGkg, 'g', 10)));

    if (kind == int(PointKind::DewPoint) && pressureHpa == 1013.25) {
        QVERIFY(std::fabs(q.relativeHumidityPct - 52.5011) < 1e-4);
        QVERIFY(std::fabs(q.absoluteHumidityGm3 - 9.120255) < 1e-5);
        QVERIFY(!q.hasFrostPoint); // a dew point above 0 °C has no frost point
    }
}

void TestHumidity::frostDewRoundTrip_data()
{
    QTest::addColumn<double>("dewC");
    for (double d : {-100.0, -99.9, -80.0, -60.0, -40.0, -20.0, -5.0, -0.5, -1e-6})
        QTest::newRow(qPrintable(QString::number(d))) << d;
}

void TestHumidity::frostDewRoundTrip()
{
    QFETCH(double, dewC);
    const auto frost = frostPointFromDewPoint(dewC);
    QVERIFY(frost);
    // Same vapour pressure on both curves, and the frost point lies above the dew point.
    QVERIFY(std::fabs(saturationOverIce(*frost) / saturationOverWater(dewC) - 1.0) < 1e-11);
    QVERIFY(*frost > dewC && *frost <= MaxFrostPointC);
    const auto back = dewPointFromFrostPoint(*frost);
    QVERIFY(back);
    QVERIFY2(std::fabs(*back - dewC) < 1e-9, qPrintable(QString::number(*back - dewC)));
}

void TestHumidity::frostPointInput()
{
    // The frost point at 0.01 °C is the triple point: the dew point is the same.
    QVERIFY(std::fabs(*dewPointFromFrostPoint(0.01) - 0.01) < 2e-3);
    // Frost point -100 °C gives a dew point below the water curve's range, still finite.
    const auto low = dewPointFromFrostPoint(-100.0);
    QVERIFY(low && std::isfinite(*low) && *low < -100.0 && *low > -120.0);

    const Quantities q = compute({PointKind::FrostPoint, -30.0, 15.0, 1013.25});
    QVERIFY(q.ok());
    QVERIFY(q.hasFrostPoint && q.hasDewPoint);
    QCOMPARE(q.frostPointC, -30.0);
    QVERIFY(q.dewPointC < -30.0);
    // The same air described by its dew point gives the same quantities.
    const Quantities d = compute({PointKind::DewPoint, q.dewPointC, 15.0, 1013.25});
    QVERIFY(std::fabs(d.volumeRatioPpmv / q.volumeRatioPpmv - 1.0) < 1e-10);
    QVERIFY(std::fabs(d.frostPointC - -30.0) < 1e-9);

    QVERIFY(!frostPointFromDewPoint(0.0));
    QVERIFY(!frostPointFromDewPoint(-100.01));
    QVERIFY(!frostPointFromDewPoint(NaN));
    QVERIFY(!dewPointFromFrostPoint(0.02));
    QVERIFY(!dewPointFromFrostPoint(-Inf));
}

void TestHumidity::outOfRange_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("pointC");
    QTest::addColumn<double>("ambientC");
    QTest::addColumn<double>("pressureHpa");
    QTest::addColumn<int>("expected");

    const int dew = int(PointKind::DewPoint), frost = int(PointKind::FrostPoint);
    QTest::newRow("NaN point") << dew << NaN << 20.0 << 1013.25 << int(Range::InputNotFinite);
    QTest::newRow("inf ambient") << dew << 5.0 << Inf << 1013.25 << int(Range::InputNotFinite);
    QTest::newRow("NaN pressure") << dew << 5.0 << 20.0 << NaN << int(Range::InputNotFinite);
    QTest::newRow("-inf pressure") << dew << 5.0 << 20.0 << -Inf << int(Range::InputNotFinite);
    QTest::newRow("dew below -100") << dew << -100.01 << 20.0 << 1013.25 << int(Range::PointTooLow);
    QTest::newRow("frost below -100") << frost << -150.0 << 20.0 << 1013.25 << int(Range::PointTooLow);
    QTest::newRow("dew above 100") << dew << 100.5 << 100.0 << 1013.25 << int(Range::PointTooHigh);
    QTest::newRow("frost above 0") << frost << 0.5 << 20.0 << 1013.25 << int(Range::PointTooHigh);
    QTest::newRow("dew above ambient") << dew << 20.01 << 20.0 << 1013.25 << int(Range::PointAboveAmbient);
    QTest::newRow("frost above ambient") << frost << -5.0 << -6.0 << 1013.25 << int(Range::PointAboveAmbient);
    QTest::newRow("ambient above 100") << dew << 10.0 << 100.5 << 1013.25 << int(Range::AmbientOutOfRange);
    QTest::newRow("ambient below -100") << dew << -100.0 << -101.0 << 1013.25 << int(Range::AmbientOutOfRange);
    QTest::newRow("pressure 0") << dew << 5.0 << 20.0 << 0.0 << int(Range::PressureNotPositive);
    QTest::newRow("pressure negative") << dew << 5.0 << 20.0 << -1013.0 << int(Range::PressureNotPositive);
    QTest::newRow("pressure 5 hPa") << dew << 5.0 << 20.0 << 5.0 << int(Range::PressureOutOfRange);
    QTest::newRow("pressure 30 bar") << dew << 5.0 << 20.0 << 30000.0 << int(Range::PressureOutOfRange);
    QTest::newRow("vapour above pressure") << dew << 90.0 << 95.0 << 500.0 << int(Range::VapourNotBelowPressure);

    // The edges themselves are inside.
    QTest::newRow("dew -100") << dew << -100.0 << 20.0 << 1013.25 << int(Range::Ok);
    QTest::newRow("frost 0.01") << frost << 0.01 << 20.0 << 1013.25 << int(Range::Ok);
    QTest::newRow("dew = ambient") << dew << 20.0 << 20.0 << 1013.25 << int(Range::Ok);
    QTest::newRow("dew 100 at 100") << dew << 100.0 << 100.0 << 1100.0 << int(Range::Ok);
    QTest::newRow("pressure 10 hPa") << frost << -80.0 << -20.0 << 10.0 << int(Range::Ok);
    QTest::newRow("pressure 20 bar") << dew << 5.0 << 20.0 << 20000.0 << int(Range::Ok);
}

void TestHumidity::outOfRange()
{
    QFETCH(int, kind);
    QFETCH(double, pointC);
    QFETCH(double, ambientC);
    QFETCH(double, pressureHpa);
    QFETCH(int, expected);

    const Quantities q = compute({PointKind(kind), pointC, ambientC, pressureHpa});
    QCOMPARE(int(q.range), expected);
    checkAllFinite(q);
    if (q.ok()) {
        QVERIFY(q.vapourPressureHpa > 0 && q.vapourPressureHpa < pressureHpa);
        QVERIFY(q.relativeHumidityPct > 0 && q.relativeHumidityPct <= 100.0 + 1e-9);
        return;
    }
    QVERIFY(!q.hasDewPoint && !q.hasFrostPoint);
    for (double v : {q.vapourPressureHpa, q.relativeHumidityPct, q.absoluteHumidityGm3, q.mixingRatioGkg,
                     q.volumeRatioPpmv, q.specificHumidityGkg})
        QCOMPARE(v, 0.0);
    QVERIFY(!rangeText(q.range, Language::Polish).empty());
    QVERIFY(!rangeText(q.range, Language::English).empty());
}

void TestHumidity::pressureFromInstrument()
{
    // The settings block's pressure counts hundredths of a bar: 100 is 1 bar.
    QCOMPARE(hPaFromHundredthsOfBar(100), 1000.0);
    QCOMPARE(hPaFromHundredthsOfBar(105), 1050.0);
    QCOMPARE(hPaFromHundredthsOfBar(500), 5000.0);
    QCOMPARE(hPaFromHundredthsOfBar(32767), 327670.0);
    QCOMPARE(int(compute({PointKind::DewPoint, 5, 20, hPaFromHundredthsOfBar(-5)}).range),
             int(Range::PressureNotPositive));
    QCOMPARE(int(compute({PointKind::DewPoint, 5, 20, hPaFromHundredthsOfBar(32767)}).range),
             int(Range::PressureOutOfRange));
}

void TestHumidity::texts()
{
    QCOMPARE(verdictText(Verdict::Stable, Language::Polish), std::string_view("Stabilny"));
    QCOMPARE(verdictText(Verdict::Stable, Language::English), std::string_view("Stable"));
    QCOMPARE(verdictText(Verdict::NotStable, Language::Polish), std::string_view("Niestabilny"));
    QCOMPARE(verdictText(Verdict::NotStable, Language::English), std::string_view("Not stable"));
    QVERIFY(!verdictText(Verdict::InsufficientData, Language::Polish).empty());
    QCOMPARE(rangeText(Range::Ok, Language::English), std::string_view());
    QCOMPARE(quantityInfo(QuantityId::VolumeRatio).unit, std::string_view("ppmV"));
    QCOMPARE(quantityInfo(QuantityId::AbsoluteHumidity).unit, std::string_view("g/m³"));
}

// Rounding to a quantity's resolution: fixed decimals for the instrument's
// hundredths, significant digits for quantities that span decades.
void TestHumidity::resolution_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("rounded");
    QTest::addColumn<int>("decimals");

    QTest::newRow("dew point, hundredths") << int(QuantityId::DewPoint) << -12.345678 << -12.35 << 2;
    QTest::newRow("no negative zero") << int(QuantityId::DewPoint) << -0.004 << 0.0 << 2;
    QTest::newRow("count") << int(QuantityId::OperatingSeconds) << 1234.0 << 1234.0 << 0;
    QTest::newRow("vapour pressure, 5 digits") << int(QuantityId::VapourPressure) << 13.844335894956735 << 13.844 << 3;
    QTest::newRow("ppmV, dry") << int(QuantityId::VolumeRatio) << 0.5432109876 << 0.54321 << 5;
    QTest::newRow("ppmV, wet") << int(QuantityId::VolumeRatio) << 31234.56789 << 31235.0 << 0;
    QTest::newRow("ppmV, past 5 digits") << int(QuantityId::VolumeRatio) << 123456.7 << 123457.0 << 0;
    QTest::newRow("zero") << int(QuantityId::MixingRatio) << 0.0 << 0.0 << 0;
}

void TestHumidity::resolution()
{
    QFETCH(int, id);
    QFETCH(double, value);
    QFETCH(double, rounded);
    QFETCH(int, decimals);
    const QuantityInfo &info = quantityInfo(QuantityId(id));
    QCOMPARE(decimalsFor(value, info), decimals);
    const double r = roundToResolution(value, info);
    QCOMPARE(r, rounded);
    QVERIFY(!std::signbit(r) || r != 0.0);
    QVERIFY(std::isnan(roundToResolution(NaN, info)));
}

// What page, CSV, MQTT and discovery rely on: one row per id, keys that are
// JSON and topic safe and unique, units Home Assistant accepts for the class,
// and computed values that follow the reading's range.
void TestHumidity::quantityTableIsConsistent()
{
    QSet<QByteArray> keys;
    QSet<int> pageRows;
    for (const QuantityInfo &q : quantityTable()) {
        QCOMPARE(&quantityInfo(q.id), &q);
        const QByteArray key(q.key.data(), qsizetype(q.key.size()));
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z][a-z0-9_]*$")).match(QString::fromLatin1(key)).hasMatch(), key);
        QVERIFY2(!keys.contains(key), key);
        keys.insert(key);
        QVERIFY(!q.polish.empty() && !q.english.empty() && !q.csvHeader.empty());
        QVERIFY(q.decimals >= 0 || q.significant > 0);
        if (q.pageRow >= 0) {
            QVERIFY(!pageRows.contains(q.pageRow));
            pageRows.insert(q.pageRow);
        }
        // Home Assistant's units per device class (sensor documentation).
        if (q.deviceClass == "temperature")
            QCOMPARE(q.unit, std::string_view("°C"));
        else if (q.deviceClass == "humidity")
            QCOMPARE(q.unit, std::string_view("%"));
        else if (q.deviceClass == "pressure")
            QCOMPARE(q.unit, std::string_view("hPa"));
        else if (q.deviceClass == "absolute_humidity")
            QCOMPARE(q.unit, std::string_view("g/m³"));
        else
            QVERIFY2(q.deviceClass.empty(), key);
    }
    QCOMPARE(pageRows.size(), qsizetype(9));

    const Quantities below0 = compute({PointKind::DewPoint, -10.0, 20.0, 1013.25});
    const Quantities above0 = compute({PointKind::DewPoint, 10.0, 20.0, 1013.25});
    const Quantities outside = compute({PointKind::DewPoint, 30.0, 20.0, 1013.25});
    const QuantityInfo &frost = quantityInfo(QuantityId::FrostPoint);
    QVERIFY(computedValue(frost, below0).has_value());
    QCOMPARE(*computedValue(frost, below0), below0.frostPointC);
    QVERIFY(!computedValue(frost, above0));
    QCOMPARE(*computedValue(quantityInfo(QuantityId::VolumeRatio), above0), above0.volumeRatioPpmv);
    QVERIFY(!computedValue(quantityInfo(QuantityId::VolumeRatio), outside));
    QVERIFY(!computedValue(quantityInfo(QuantityId::DewPoint), above0)); // measured, not computed
}

// One sample a second for 15 minutes, the default window (600 s) and limits.
void TestHumidity::stabilitySeries_data()
{
    QTest::addColumn<double>("driftPerHour");
    QTest::addColumn<double>("noise");
    QTest::addColumn<int>("verdict");

    QTest::newRow("steady") << 0.0 << 0.02 << int(Verdict::Stable);
    QTest::newRow("slow drift within limit") << 0.08 << 0.0 << int(Verdict::Stable);
    QTest::newRow("slow drift") << 0.3 << 0.01 << int(Verdict::NotStable);
    QTest::newRow("falling drift") << -0.3 << 0.0 << int(Verdict::NotStable);
    QTest::newRow("noisy") << 0.0 << 0.2 << int(Verdict::NotStable);
}

void TestHumidity::stabilitySeries()
{
    QFETCH(double, driftPerHour);
    QFETCH(double, noise);
    QFETCH(int, verdict);

    StabilityTracker tracker;
    Noise rng(7);
    std::vector<double> ts, ys;
    Stability s;
    for (int i = 0; i <= 900; ++i) {
        const double t = i, y = -12.5 + driftPerHour * t / 3600.0 + rng.next(noise);
        s = tracker.add(t, y);
        if (t >= 300.0) { // the window: the last 600 s, both ends included
            ts.push_back(t);
            ys.push_back(y);
        }
    }
    QCOMPARE(int(s.verdict), verdict);
    QCOMPARE(s.samples, 601);
    QCOMPARE(s.coveredSeconds, 600.0);
    const Fit fit = twoPass(ts, ys);
    QVERIFY2(std::fabs(s.driftPerHour - fit.driftPerHour) < 1e-9,
             qPrintable(QStringLiteral("%1 vs %2").arg(s.driftPerHour).arg(fit.driftPerHour)));
    QVERIFY(std::fabs(s.stdDev - fit.stdDev) < 1e-9);
    if (noise == 0.0)
        QVERIFY(std::fabs(s.driftPerHour - driftPerHour) < 1e-9);
}

void TestHumidity::stabilityNeedsSamplesAndHalfTheWindow()
{
    StabilityTracker tracker;
    // One a second: the verdict comes when the window (600 s) is half covered.
    for (int i = 0; i < 300; ++i)
        QCOMPARE(int(tracker.add(i, 5.0).verdict), int(Verdict::InsufficientData));
    QCOMPARE(int(tracker.add(300, 5.0).verdict), int(Verdict::Stable));

    // Half the window covered by only 9 samples: still no verdict; the tenth gives one.
    StabilityTracker sparse;
    for (int i = 0; i < 9; ++i)
        QCOMPARE(int(sparse.add(i * 50.0, 5.0).verdict), int(Verdict::InsufficientData));
    QCOMPARE(sparse.status().samples, 9);
    QCOMPARE(int(sparse.add(450.0, 5.0).verdict), int(Verdict::Stable));
}

void TestHumidity::stabilitySinceFollowsVerdictChanges()
{
    StabilityTracker tracker;
    Stability s;
    for (int i = 0; i < 900; ++i)
        s = tracker.add(i, 3.0);
    QCOMPARE(int(s.verdict), int(Verdict::Stable));
    QCOMPARE(s.sinceSeconds, 300.0);
    QCOMPARE(s.heldSeconds, 599.0);

    // The set point moves by 5 °C at 900 s: not stable at once...
    s = tracker.add(900, 8.0);
    QCOMPARE(int(s.verdict), int(Verdict::NotStable));
    QCOMPARE(s.sinceSeconds, 900.0);
    for (int i = 901; i < 1500; ++i)
        s = tracker.add(i, 8.0);
    // ...until the last sample of the old level has left the window (899 s leaves at 1500 s).
    QCOMPARE(int(s.verdict), int(Verdict::NotStable));
    QCOMPARE(s.sinceSeconds, 900.0);
    QCOMPARE(s.heldSeconds, 599.0);
    s = tracker.add(1500, 8.0);
    QCOMPARE(int(s.verdict), int(Verdict::Stable));
    QCOMPARE(s.sinceSeconds, 1500.0);
    for (int i = 1501; i <= 1600; ++i)
        s = tracker.add(i, 8.0);
    QCOMPARE(s.sinceSeconds, 1500.0);
    QCOMPARE(s.heldSeconds, 100.0);
}

// A week at one sample a second, timed in seconds since 1970: the running sums
// must not lose the drift to cancellation.
void TestHumidity::stabilityWeekOfEpochSeconds()
{
    const double start = 1.7e9;
    const int week = 7 * 86400;
    StabilityTracker tracker;
    Noise rng(11);
    std::vector<double> ts, ys;
    Stability s;
    for (int i = 0; i <= week; ++i) {
        const double t = start + i;
        // A slow daily swing of 2 °C plus noise.
        const double y = -40.0 + std::sin(i * (2 * std::numbers::pi / 86400.0)) + rng.next(0.01);
        s = tracker.add(t, y);
        if (i >= week - 600) {
            ts.push_back(t);
            ys.push_back(y);
        }
    }
    const Fit fit = twoPass(ts, ys);
    QCOMPARE(s.samples, 601);
    QVERIFY2(std::fabs(s.driftPerHour - fit.driftPerHour) < 1e-6,
             qPrintable(QStringLiteral("%1 vs %2").arg(s.driftPerHour, 0, 'g', 12).arg(fit.driftPerHour, 0, 'g', 12)));
    QVERIFY(std::fabs(s.stdDev - fit.stdDev) < 1e-9);
}

void TestHumidity::stabilityGapsClockAndBadSamples()
{
    StabilityTracker tracker;
    for (int i = 0; i <= 400; ++i)
        tracker.add(i, 1.0);
    QCOMPARE(int(tracker.status().verdict), int(Verdict::Stable));

    // Non-finite samples are skipped.
    const Stability before = tracker.status();
    tracker.add(401, NaN);
    tracker.add(NaN, 1.0);
    tracker.add(Inf, 1.0);
    QCOMPARE(tracker.status().samples, before.samples);
    QCOMPARE(int(tracker.status().verdict), int(Verdict::Stable));

    // A gap longer than the window empties it.
    Stability s = tracker.add(2000, 1.0);
    QCOMPARE(s.samples, 1);
    QCOMPARE(int(s.verdict), int(Verdict::InsufficientData));
    QCOMPARE(s.sinceSeconds, 2000.0);
    // A shorter gap keeps the verdict going.
    for (int i = 2001; i <= 2400; ++i)
        tracker.add(i, 1.0);
    s = tracker.add(2700, 1.0);
    QCOMPARE(int(s.verdict), int(Verdict::Stable));
    QCOMPARE(s.samples, 302); // 2100..2400 and 2700

    // A clock set back starts afresh.
    s = tracker.add(100, 1.0);
    QCOMPARE(s.samples, 1);
    QCOMPARE(int(s.verdict), int(Verdict::InsufficientData));
}

void TestHumidity::stabilityLimits()
{
    StabilityTracker tracker;
    for (int i = 0; i <= 900; ++i)
        tracker.add(i, 10.0 + 0.3 * i / 3600.0);
    QCOMPARE(int(tracker.status().verdict), int(Verdict::NotStable));

    StabilityLimits loose;
    loose.maxDriftPerHour = 0.5;
    QVERIFY(tracker.setLimits(loose));
    QCOMPARE(int(tracker.status().verdict), int(Verdict::Stable));
    QCOMPARE(tracker.status().sinceSeconds, 900.0);

    // A shorter window drops old samples at once.
    StabilityLimits shortWindow = loose;
    shortWindow.windowSeconds = 60;
    QVERIFY(tracker.setLimits(shortWindow));
    QCOMPARE(tracker.status().samples, 61);

    for (StabilityLimits bad : {StabilityLimits{0, 0.1, 0.05, 10}, StabilityLimits{-1, 0.1, 0.05, 10},
                                StabilityLimits{NaN, 0.1, 0.05, 10}, StabilityLimits{600, -0.1, 0.05, 10},
                                StabilityLimits{600, 0.1, Inf, 10}, StabilityLimits{600, 0.1, 0.05, 2}}) {
        QVERIFY(!tracker.setLimits(bad));
        QCOMPARE(tracker.limits().windowSeconds, 60.0);
    }
}

QTEST_APPLESS_MAIN(TestHumidity)
#include "tst_humidity.moc"
