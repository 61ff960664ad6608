#include "Uncertainty.h"

#include <cmath>

namespace qvt::calibration {

namespace {

const double Sqrt3 = std::sqrt(3.0);

// The regularized incomplete beta function I_x(a, b) by its continued fraction
// (modified Lentz), on the side where it converges fast.
double betaFraction(double a, double b, double x)
{
    const double tiny = 1e-300;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 500; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        c = 1.0 + aa / c;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        if (std::fabs(c) < tiny)
            c = tiny;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        c = 1.0 + aa / c;
        d = std::fabs(d) < tiny ? 1.0 / tiny : 1.0 / d;
        if (std::fabs(c) < tiny)
            c = tiny;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) < 1e-15)
            break;
    }
    return h;
}

double incompleteBeta(double a, double b, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaFraction(a, b, x) / a;
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

// P(|T| > t) for Student's t with nu degrees of freedom.
double twoSidedTail(double t, double nu)
{
    return incompleteBeta(nu / 2.0, 0.5, nu / (nu + t * t));
}

std::vector<Component> dewPointComponents(const PointInputs &in)
{
    const int n = in.samples;
    std::vector<Component> c;
    c.push_back({Source::Reference, Distribution::Normal, in.referenceUk2 / 2.0, 1.0, Infinite});
    // A display step of 0.01 °C: the value lies within +-0.005 °C of the shown one.
    c.push_back({Source::Resolution, Distribution::Rectangular, ResolutionC / 2.0 / Sqrt3, 1.0, Infinite});
    c.push_back({Source::Repeatability, Distribution::Normal, n > 0 ? in.dewPointStdDevC / std::sqrt(double(n)) : 0.0,
                 1.0, n > 1 ? double(n - 1) : Infinite});
    // A linear drift of D over the window leaves every reading within +-D/2 of the mean.
    c.push_back({Source::Drift, Distribution::Rectangular, std::fabs(in.driftC) / 2.0 / Sqrt3, 1.0, Infinite});
    c.push_back({Source::ReferenceDrift, Distribution::Rectangular, std::fabs(in.referenceDriftC) / Sqrt3, 1.0, Infinite});
    return c;
}

double rhAt(humidity::PointKind kind, double td, double t, double p)
{
    const humidity::Quantities q = humidity::compute({kind, td, t, p});
    return q.ok() ? q.relativeHumidityPct : std::nan("");
}

// The RH components of the reference value, or none (false) without an RH.
bool rhComponents(const PointInputs &in, std::vector<Component> *out, double *cTdOut, double *cTOut)
{
    double cTd = 0.0, cT = 0.0;
    // At saturation the step up in dew point crosses the ambient: use the
    // one-sided slopes there rather than give no budget.
    if (!rhSensitivities(in.kind, in.dewPointC, in.ambientC, in.pressureHpa, &cTd, &cT)
        && !rhSensitivities(in.kind, in.dewPointC - 1e-3, in.ambientC + 1e-3, in.pressureHpa, &cTd, &cT))
        return false;
    std::vector<Component> c = dewPointComponents(in);
    for (Component &x : c)
        x.sensitivity = cTd;
    const int n = in.samples;
    c.push_back({Source::Ambient, Distribution::Normal, in.ambientUk2 / 2.0, cT, Infinite});
    c.push_back({Source::AmbientRepeatability, Distribution::Normal,
                 n > 0 ? in.ambientStdDevC / std::sqrt(double(n)) : 0.0, cT, n > 1 ? double(n - 1) : Infinite});
    *out = std::move(c);
    *cTdOut = cTd;
    *cTOut = cT;
    return true;
}

} // namespace

double coverageFactor(double nu)
{
    if (!(nu <= InfiniteDofAbove))
        return 2.0;
    nu = std::fmax(1.0, nu);
    const double tail = 1.0 - std::erf(std::sqrt(2.0));
    // The tail falls as t grows: bisection, to far below the printed digits.
    double lo = 1.0, hi = 20.0;
    for (int i = 0; i < 200 && hi - lo > 1e-12; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (twoSidedTail(mid, nu) > tail)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

double Component::contribution() const
{
    return std::fabs(sensitivity * standardUncertainty);
}

Budget combine(std::vector<Component> components)
{
    Budget b;
    b.components = std::move(components);
    double sum2 = 0.0, sum4 = 0.0;
    for (const Component &c : b.components) {
        const double ci = c.contribution();
        sum2 += ci * ci;
        if (c.degreesOfFreedom < Infinite && ci > 0.0)
            sum4 += ci * ci * ci * ci / c.degreesOfFreedom;
    }
    b.combined = std::sqrt(sum2);
    b.effectiveDof = sum4 > 0.0 ? sum2 * sum2 / sum4 : Infinite;
    b.coverageFactor = coverageFactor(b.effectiveDof);
    b.expanded = b.coverageFactor * b.combined;
    return b;
}

Budget dewPointBudget(const PointInputs &in)
{
    return combine(dewPointComponents(in));
}

bool rhSensitivities(humidity::PointKind kind, double td, double t, double p, double *dTd, double *dT)
{
    // A step far below the uncertainties and far above rounding; the curves are
    // smooth, so the central difference is exact to ~1e-9 of the slope.
    const double h = 1e-3;
    const double a = rhAt(kind, td + h, t, p), b = rhAt(kind, td - h, t, p);
    const double c = rhAt(kind, td, t + h, p), d = rhAt(kind, td, t - h, p);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
        return false;
    *dTd = (a - b) / (2.0 * h);
    *dT = (c - d) / (2.0 * h);
    return true;
}

Budget relativeHumidityBudget(const PointInputs &in)
{
    std::vector<Component> c;
    double cTd = 0.0, cT = 0.0;
    if (!rhComponents(in, &c, &cTd, &cT))
        return {};
    return combine(std::move(c));
}

void meanAndSpread(const std::vector<double> &v, double *mean, double *stdDev)
{
    double m = 0.0, ss = 0.0;
    for (double x : v)
        m += x;
    m = v.empty() ? 0.0 : m / double(v.size());
    for (double x : v)
        ss += (x - m) * (x - m);
    *mean = m;
    *stdDev = v.size() > 1 ? std::sqrt(ss / double(v.size() - 1)) : 0.0;
}

Budget itemBudget(const PointInputs &in, const ItemInputs &item)
{
    std::vector<Component> c;
    double cT = 0.0;
    if (item.relativeHumidity) {
        double cTd = 0.0;
        if (!rhComponents(in, &c, &cTd, &cT))
            return {};
    } else {
        c = dewPointComponents(in);
    }
    // The chamber's air is not at the ambient sensor's temperature everywhere
    // nor at every moment: that moves RH at the item.
    const double tc = item.relativeHumidity ? cT : 0.0;
    c.push_back({Source::ChamberHomogeneity, Distribution::Rectangular, std::fabs(item.chamberHomogeneityC) / Sqrt3, tc,
                 Infinite});
    c.push_back(
        {Source::ChamberStability, Distribution::Rectangular, std::fabs(item.chamberStabilityC) / Sqrt3, tc, Infinite});
    c.push_back({Source::ItemResolution, Distribution::Rectangular, std::fabs(item.resolution) / 2.0 / Sqrt3, 1.0,
                 Infinite});
    const std::size_t m = item.readings.size();
    double mean = 0.0, s = 0.0;
    meanAndSpread(item.readings, &mean, &s);
    c.push_back({Source::ItemRepeatability, Distribution::Normal, m > 1 ? s / std::sqrt(double(m)) : 0.0, 1.0,
                 m > 1 ? double(m - 1) : Infinite});
    return combine(std::move(c));
}

} // namespace qvt::calibration
