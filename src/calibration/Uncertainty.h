#pragma once

#include "Humidity.h"

#include <vector>

// The uncertainty of a calibration point by the GUM method (JCGM 100:2008):
// standard uncertainties of the inputs, each times its sensitivity coefficient,
// combined in quadrature; effective degrees of freedom by Welch-Satterthwaite;
// expanded with k from the t-distribution at ν_eff for a coverage probability
// of 95.45 % (EA-4/02 M:2022 Annex E).
namespace qvt::calibration {

enum class Distribution { Normal, Rectangular };

enum class Source {
    Reference,            // the reference's certificate at this point, U / 2
    Resolution,           // 0.01 °C display step of the reference, rectangular
    Repeatability,        // s / sqrt(n) of the reference over the window
    Drift,                // the reference reading's drift over the window, rectangular
    ReferenceDrift,       // the reference's drift since its calibration, rectangular
    Ambient,              // the ambient sensor's stated U / 2
    AmbientRepeatability, // s / sqrt(n) of the ambient temperature
    ChamberHomogeneity,   // the chamber's temperature gradient, rectangular
    ChamberStability,     // the chamber's temperature stability, rectangular
    ItemResolution,       // the instrument under test's display step, rectangular
    ItemRepeatability,    // s / sqrt(m) of the instrument under test's readings
};

inline constexpr double Infinite = 1e300; // degrees of freedom of a Type B component
inline constexpr double ResolutionC = 0.01;
// Above this ν_eff the t-distribution is taken as the normal one: k = 2, "∞".
inline constexpr double InfiniteDofAbove = 100.0;

// t_p(ν) for p = 95.45 % (erf(√2), so that k = 2 for ν → ∞). ν is real:
// the t-distribution is defined for any ν > 0, so ν_eff is neither truncated
// nor interpolated in a table. Below 1 it is taken as 1; above 100, 2.
double coverageFactor(double effectiveDof);
// ν_eff is shown as "∞" above 100.
inline bool dofShownInfinite(double dof) { return !(dof <= InfiniteDofAbove); }

struct Component
{
    Source source = Source::Reference;
    Distribution distribution = Distribution::Normal;
    double standardUncertainty = 0.0; // u(x_i), in the input's unit (°C, or the item's unit)
    double sensitivity = 1.0;         // c_i = d(result) / d(x_i)
    double degreesOfFreedom = Infinite;
    double contribution() const; // |c_i| u(x_i), in the result's unit
};

struct Budget
{
    std::vector<Component> components;
    double combined = 0.0;          // u_c
    double effectiveDof = Infinite; // nu_eff; Infinite when every component is Type B
    double coverageFactor = 2.0;    // k = t_95.45(nu_eff)
    double expanded = 0.0;          // U = k u_c
};

// What one point gives the budget of the reference value.
struct PointInputs
{
    humidity::PointKind kind = humidity::PointKind::DewPoint; // what the mirror held
    double referenceUk2 = 0.0;   // the certificate's expanded uncertainty at this point, °C
    double referenceDriftC = 0.0; // half-width of the reference's drift since its calibration, °C
    double ambientUk2 = 0.0;     // the ambient sensor's stated expanded uncertainty, °C
    int samples = 0;             // n
    double dewPointC = 0.0;      // mean reading, corrected: a dew or frost point as kind says
    double dewPointStdDevC = 0.0;
    double driftC = 0.0;         // change of the reading over the window (least squares), °C
    double ambientC = 0.0;       // mean
    double ambientStdDevC = 0.0;
    double pressureHpa = 1013.25;
};

// What an instrument under test adds at a point.
struct ItemInputs
{
    bool relativeHumidity = true; // else the item reads a dew or frost point
    double resolution = 0.0;      // its display step, in its unit
    std::vector<double> readings; // its readings at the point
    double chamberHomogeneityC = 0.0; // half-widths of the chamber's temperature, °C
    double chamberStabilityC = 0.0;
};

// The components with their sum: u_c, nu_eff, k and U. Components whose u is 0
// stay in the list (the report shows them) and weigh nothing.
Budget combine(std::vector<Component> components);

// The reference's dew or frost point budget.
Budget dewPointBudget(const PointInputs &in);

// The relative humidity over water computed from the mean dew or frost point
// and ambient temperature: every dew-point component times dRH/dTd, the
// ambient components times dRH/dT, both from the humidity library's RH by
// central differences. The pressure cancels from RH over water (the
// enhancement factor divides out). Empty budget (combined 0) when the humidity
// library gives no RH for the inputs.
Budget relativeHumidityBudget(const PointInputs &in);

// The budget of an instrument under test's deviation from the reference: the
// reference value's components in the item's quantity, the chamber's
// temperature (through dRH/dT; a dew point of mixed air does not depend on
// where it is measured, so a dew-point item takes none), the item's
// resolution and the repeatability of its readings (s/√m, m - 1 degrees of
// freedom; with one reading there is nothing to estimate it from). Empty when
// the item reads RH and there is no RH.
Budget itemBudget(const PointInputs &in, const ItemInputs &item);

// dRH/dTd and dRH/dT in %RH/°C at the given point; false when no RH exists there.
bool rhSensitivities(humidity::PointKind kind, double pointC, double ambientC, double pressureHpa, double *dTd,
                     double *dT);

// Mean and sample standard deviation (n - 1; 0 for fewer than two values).
void meanAndSpread(const std::vector<double> &values, double *mean, double *stdDev);

} // namespace qvt::calibration
