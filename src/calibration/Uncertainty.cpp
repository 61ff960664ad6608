#include "Uncertainty.h"

#include "Humidity.h"

#include <cmath>

namespace qvt::calibration {

namespace {

const double Sqrt3 = std::sqrt(3.0);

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
    return c;
}

double rhAt(double td, double t, double p)
{
    const humidity::Quantities q = humidity::compute({humidity::PointKind::DewPoint, td, t, p});
    return q.ok() ? q.relativeHumidityPct : std::nan("");
}

} // namespace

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
    b.expanded = CoverageFactor * b.combined;
    return b;
}

Budget dewPointBudget(const PointInputs &in)
{
    return combine(dewPointComponents(in));
}

bool rhSensitivities(double td, double t, double p, double *dTd, double *dT)
{
    // A step far below the uncertainties and far above rounding; the curves are
    // smooth, so the central difference is exact to ~1e-9 of the slope.
    const double h = 1e-3;
    const double a = rhAt(td + h, t, p), b = rhAt(td - h, t, p);
    const double c = rhAt(td, t + h, p), d = rhAt(td, t - h, p);
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
        return false;
    *dTd = (a - b) / (2.0 * h);
    *dT = (c - d) / (2.0 * h);
    return true;
}

Budget relativeHumidityBudget(const PointInputs &in)
{
    double cTd = 0.0, cT = 0.0;
    // At saturation the step up in dew point crosses the ambient: use the
    // one-sided slopes there rather than give no budget.
    if (!rhSensitivities(in.dewPointC, in.ambientC, in.pressureHpa, &cTd, &cT)
        && !rhSensitivities(in.dewPointC - 1e-3, in.ambientC + 1e-3, in.pressureHpa, &cTd, &cT))
        return {};
    std::vector<Component> c = dewPointComponents(in);
    for (Component &x : c)
        x.sensitivity = cTd;
    const int n = in.samples;
    c.push_back({Source::Ambient, Distribution::Normal, in.ambientUk2 / 2.0, cT, Infinite});
    c.push_back({Source::AmbientRepeatability, Distribution::Normal,
                 n > 0 ? in.ambientStdDevC / std::sqrt(double(n)) : 0.0, cT, n > 1 ? double(n - 1) : Infinite});
    return combine(std::move(c));
}

} // namespace qvt::calibration
