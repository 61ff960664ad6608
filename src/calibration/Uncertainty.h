#pragma once

#include <vector>

// The uncertainty of a calibration point's reference value by the GUM method
// (JCGM 100:2008): standard uncertainties of the inputs, each times its
// sensitivity coefficient, combined in quadrature; effective degrees of freedom
// by Welch-Satterthwaite; expanded with k = 2.
namespace qvt::calibration {

enum class Distribution { Normal, Rectangular };

enum class Source {
    Reference,            // the reference's certificate, U / 2
    Resolution,           // 0.01 °C display step, rectangular
    Repeatability,        // s / sqrt(n) of the dew point over the window
    Drift,                // the dew point's drift over the window, rectangular
    Ambient,              // the ambient sensor's stated U / 2
    AmbientRepeatability, // s / sqrt(n) of the ambient temperature
};

inline constexpr double Infinite = 1e300; // degrees of freedom of a Type B component
inline constexpr double CoverageFactor = 2.0;
inline constexpr double ResolutionC = 0.01;

struct Component
{
    Source source = Source::Reference;
    Distribution distribution = Distribution::Normal;
    double standardUncertainty = 0.0; // u(x_i), in the input's unit (°C)
    double sensitivity = 1.0;         // c_i = d(result) / d(x_i)
    double degreesOfFreedom = Infinite;
    double contribution() const; // |c_i| u(x_i), in the result's unit
};

struct Budget
{
    std::vector<Component> components;
    double combined = 0.0;         // u_c
    double effectiveDof = Infinite; // nu_eff; Infinite when every component is Type B
    double expanded = 0.0;         // U = k u_c
};

// What one point's window gives the budget.
struct PointInputs
{
    double referenceUk2 = 0.0; // the reference's stated expanded uncertainty of dew point, °C
    double ambientUk2 = 0.0;   // the ambient sensor's stated expanded uncertainty, °C
    int samples = 0;           // n
    double dewPointC = 0.0;    // mean
    double dewPointStdDevC = 0.0;
    double driftC = 0.0;       // change of the dew point over the window (least squares), °C
    double ambientC = 0.0;     // mean
    double ambientStdDevC = 0.0;
    double pressureHpa = 1013.25;
};

// The components with their sum: u_c, nu_eff and U. Components whose u is 0
// stay in the list (the report shows them) and weigh nothing.
Budget combine(std::vector<Component> components);

// The reference dew point's budget.
Budget dewPointBudget(const PointInputs &in);

// The relative humidity over water computed from the mean dew point and ambient
// temperature: every dew-point component times dRH/dTd, the ambient components
// times dRH/dT, both from the humidity library's RH by central differences. The
// pressure cancels from RH over water (the enhancement factor divides out).
// Empty budget (combined 0) when the humidity library gives no RH for the inputs.
Budget relativeHumidityBudget(const PointInputs &in);

// dRH/dTd and dRH/dT in %RH/°C at the given point; false when no RH exists there.
bool rhSensitivities(double dewPointC, double ambientC, double pressureHpa, double *dTd, double *dT);

} // namespace qvt::calibration
