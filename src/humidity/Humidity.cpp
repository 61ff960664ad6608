#include "Humidity.h"

#include <cmath>

namespace qvt::humidity {

namespace {

constexpr double ZeroCelsiusK = 273.15;

// Saturation vapour pressure, hPa, T in K (ITS-90):
//   ln e = a0/T + a1 + a2*T + a3*T^2 + a4*ln T
// D. Sonntag, "Important new values of the physical constants of 1986, vapour
// pressure formulations based on the ITS-90, and psychrometer formulae",
// Z. Meteorol. 40 (1990) 340-344. Over water -100..+100 °C, over ice -100..+0.01 °C.
// The curves the WMO recommends for hygrometry. They agree with the IAPWS
// equations to 0.01 % over water from 0 to 100 °C, and over ice to 0.1 % down
// to -60 °C and 0.2 % at -100 °C.
struct Curve
{
    double a0, a1, a2, a3, a4;

    double lnE(double tK) const { return a0 / tK + a1 + a2 * tK + a3 * tK * tK + a4 * std::log(tK); }
    double dLnE(double tK) const { return -a0 / (tK * tK) + a2 + 2.0 * a3 * tK + a4 / tK; }
};

constexpr Curve Water{-6096.9385, 16.635794, -2.711193e-2, 1.673952e-5, 2.433502};
constexpr Curve Ice{-6024.5282, 24.7219, 1.0613868e-2, -1.3198825e-5, -0.49382577};

// Ratio of the molar masses of water and dry air, as the WMO uses it for the
// mixing ratio (CIMO Guide, Annex 4.B).
constexpr double Epsilon = 0.62198;
// Specific gas constant of water vapour, J/(kg K): R / M_w with
// R = 8.314462618 J/(mol K) and M_w = 18.01528 g/mol.
constexpr double WaterVapourGasConstant = 8.314462618 / 0.01801528;

// The temperature at which a curve reaches ln e = target, between lo and hi (K),
// where the curve is increasing. Newton steps kept inside a shrinking bracket,
// so a poor step falls back to bisection and the loop always ends.
double solve(const Curve &curve, double target, double lo, double hi, double start)
{
    double t = std::fmin(std::fmax(start, lo), hi);
    for (int i = 0; i < 100; ++i) {
        const double g = curve.lnE(t) - target;
        if (g > 0.0)
            hi = t;
        else
            lo = t;
        const double step = g / curve.dLnE(t);
        // Converged: the step is far below what the curves resolve. Tested before
        // the bracket check, since at the root t itself has just become lo or hi.
        if (std::fabs(step) < 1e-10)
            return t - step;
        double next = t - step;
        if (!(next > lo && next < hi))
            next = 0.5 * (lo + hi);
        if (hi - lo < 1e-10)
            return next;
        t = next;
    }
    return t;
}

Quantities outOfRange(Range range)
{
    Quantities q;
    q.range = range;
    return q;
}

} // namespace

double saturationOverWater(double tC)
{
    return std::exp(Water.lnE(tC + ZeroCelsiusK));
}

double saturationOverIce(double tC)
{
    return std::exp(Ice.lnE(tC + ZeroCelsiusK));
}

// f(p) = 1.0016 + 3.15e-6 p - 0.074 / p, p in hPa: WMO Guide to Meteorological
// Instruments and Methods of Observation (WMO-No. 8, 2008), Annex 4.B. The same
// factor serves water and ice. It is a fit made for atmospheric pressures; above
// a few bar it is an extrapolation (at 5 bar it gives 1.0173).
double enhancementFactor(double pressureHpa)
{
    return 1.0016 + 3.15e-6 * pressureHpa - 0.074 / pressureHpa;
}

std::optional<double> frostPointFromDewPoint(double dewPointC)
{
    if (!std::isfinite(dewPointC) || dewPointC < MinPointC || dewPointC >= 0.0)
        return std::nullopt;
    const double td = dewPointC + ZeroCelsiusK;
    // Below 0 °C ice holds less vapour than water, so the frost point lies between
    // the dew point and the triple point. A start 10 % of the way to 0 °C is
    // within a kelvin or so; Newton then needs three or four steps.
    const double tf = solve(Ice, Water.lnE(td), td, MaxFrostPointC + ZeroCelsiusK, td - 0.1 * dewPointC);
    return tf - ZeroCelsiusK;
}

std::optional<double> dewPointFromFrostPoint(double frostPointC)
{
    if (!std::isfinite(frostPointC) || frostPointC < MinPointC || frostPointC > MaxFrostPointC)
        return std::nullopt;
    const double tf = frostPointC + ZeroCelsiusK;
    // The dew point lies below the frost point, by less than 10 K down to -100 °C.
    // Frost points near -100 °C give dew points a few kelvin below the water
    // curve's stated range: the curve is smooth there, and this dew point is a
    // conventional figure (no liquid water exists at such temperatures).
    const double td = solve(Water, Ice.lnE(tf), tf - 20.0, tf, tf + 0.1 * frostPointC);
    return td - ZeroCelsiusK;
}

Quantities compute(const Reading &r)
{
    if (!std::isfinite(r.pointC) || !std::isfinite(r.ambientC) || !std::isfinite(r.pressureHpa))
        return outOfRange(Range::InputNotFinite);
    if (r.pressureHpa <= 0.0)
        return outOfRange(Range::PressureNotPositive);
    if (r.pressureHpa < MinPressureHpa || r.pressureHpa > MaxPressureHpa)
        return outOfRange(Range::PressureOutOfRange);
    if (r.pointC < MinPointC)
        return outOfRange(Range::PointTooLow);
    if (r.pointC > (r.kind == PointKind::DewPoint ? MaxDewPointC : MaxFrostPointC))
        return outOfRange(Range::PointTooHigh);
    if (r.ambientC < MinAmbientC || r.ambientC > MaxAmbientC)
        return outOfRange(Range::AmbientOutOfRange);
    if (r.pointC > r.ambientC)
        return outOfRange(Range::PointAboveAmbient);

    Quantities q;
    const double p = r.pressureHpa;
    const double ambientK = r.ambientC + ZeroCelsiusK;
    double eSat; // hPa, pure vapour over the point's surface
    if (r.kind == PointKind::DewPoint) {
        eSat = saturationOverWater(r.pointC);
        q.hasDewPoint = true;
        q.dewPointC = r.pointC;
        if (const auto frost = frostPointFromDewPoint(r.pointC)) {
            q.hasFrostPoint = true;
            q.frostPointC = *frost;
        }
    } else {
        eSat = saturationOverIce(r.pointC);
        q.hasFrostPoint = true;
        q.frostPointC = r.pointC;
        // Always found: the input is inside the ice range.
        q.hasDewPoint = true;
        q.dewPointC = dewPointFromFrostPoint(r.pointC).value_or(0.0);
    }

    // Vapour pressure of moist air: e' = f(p) e(Td) (WMO, Annex 4.B).
    q.enhancementFactor = enhancementFactor(p);
    const double e = q.enhancementFactor * eSat;
    if (!(e < p))
        return outOfRange(Range::VapourNotBelowPressure);
    q.vapourPressureHpa = e;

    // Relative humidity over water, WMO definition U = e' / e'_w(p, T): the
    // enhancement factor cancels, U = 100 e(Td) / e_w(T).
    q.relativeHumidityPct = 100.0 * eSat / saturationOverWater(r.ambientC);
    // Ideal gas: rho_v = e' / (R_v T), e' in Pa, times 1000 for g/m³.
    q.absoluteHumidityGm3 = e * 100.0 / (WaterVapourGasConstant * ambientK) * 1000.0;
    // Mixing ratio r = eps e' / (p - e'); volume ratio by dry gas e' / (p - e');
    // specific humidity q = eps e' / (p - (1 - eps) e') (WMO, Annex 4.B).
    const double dryPartial = p - e;
    q.mixingRatioGkg = 1000.0 * Epsilon * e / dryPartial;
    q.volumeRatioPpmv = 1e6 * e / dryPartial;
    q.specificHumidityGkg = 1000.0 * Epsilon * e / (p - (1.0 - Epsilon) * e);
    return q;
}

std::string_view rangeText(Range range, Language language)
{
    const bool pl = language == Language::Polish;
    switch (range) {
    case Range::Ok:
        return {};
    case Range::InputNotFinite:
        return pl ? "Wartość wejściowa nie jest liczbą" : "An input is not a number";
    case Range::PointTooLow:
        return pl ? "Punkt rosy lub szronu poniżej −100 °C" : "Dew or frost point below −100 °C";
    case Range::PointTooHigh:
        return pl ? "Punkt rosy powyżej +100 °C lub punkt szronu powyżej 0 °C"
                  : "Dew point above +100 °C or frost point above 0 °C";
    case Range::PointAboveAmbient:
        return pl ? "Punkt rosy lub szronu wyższy niż temperatura otoczenia"
                  : "Dew or frost point above the ambient temperature";
    case Range::AmbientOutOfRange:
        return pl ? "Temperatura otoczenia poza zakresem −100…+100 °C" : "Ambient temperature outside −100…+100 °C";
    case Range::PressureNotPositive:
        return pl ? "Ciśnienie nie jest dodatnie" : "The pressure is not positive";
    case Range::PressureOutOfRange:
        return pl ? "Ciśnienie poza zakresem 10…20000 hPa" : "Pressure outside 10…20000 hPa";
    case Range::VapourNotBelowPressure:
        return pl ? "Prężność pary nie mniejsza niż ciśnienie" : "Vapour pressure not below the total pressure";
    }
    return {};
}

} // namespace qvt::humidity
