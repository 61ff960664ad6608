#pragma once

#include <optional>
#include <string_view>

// Humidity quantities of moist air from a dew point or frost point, the ambient
// temperature and the pressure. Temperatures in °C (ITS-90), pressures in hPa.
namespace qvt::humidity {

enum class Language { Polish, English };

// Which saturation curve the measured point refers to: a dew point is taken over
// (supercooled) water also below 0 °C, a frost point over ice.
enum class PointKind { DewPoint, FrostPoint };

// Where the formulas hold (Sonntag 1990: water -100..+100 °C, ice -100..+0.01 °C).
inline constexpr double MinPointC = -100.0;
inline constexpr double MaxDewPointC = 100.0;
inline constexpr double MaxFrostPointC = 0.01; // the triple point
inline constexpr double MinAmbientC = -100.0;
inline constexpr double MaxAmbientC = 100.0;
// The enhancement factor is a linear fit and the quantities assume ideal gases:
// both are good to a fraction of a percent up to 20 bar, not beyond. Below 10 hPa
// the instrument's pressure is not a plausible gas pressure.
inline constexpr double MinPressureHpa = 10.0;
inline constexpr double MaxPressureHpa = 20000.0;

// Saturation vapour pressure of pure water vapour over a plane surface, in hPa.
// No range check: callers check, compute() does.
double saturationOverWater(double tC);
double saturationOverIce(double tC);

// Enhancement factor f(p) of moist air: e' = f(p) * e(T).
double enhancementFactor(double pressureHpa);

// The frost point with the same vapour pressure as a dew point below 0 °C, and
// the dew point of a frost point. Empty outside the formulas' range or for
// non-finite input (a dew point at or above 0 °C has no frost point).
// Converged to better than 1e-9 K.
std::optional<double> frostPointFromDewPoint(double dewPointC);
std::optional<double> dewPointFromFrostPoint(double frostPointC);

// The instrument's pressure field counts hundredths of a bar; 1 bar = 1000 hPa.
constexpr double hPaFromHundredthsOfBar(int hundredthsOfBar)
{
    return hundredthsOfBar * 10.0;
}

// Why a reading gives no quantities.
enum class Range {
    Ok,
    InputNotFinite,         // NaN or infinity in any input
    PointTooLow,            // dew or frost point below -100 °C
    PointTooHigh,           // dew point above +100 °C, frost point above 0.01 °C
    PointAboveAmbient,      // dew or frost point above the ambient temperature
    AmbientOutOfRange,      // ambient outside -100..+100 °C
    PressureNotPositive,    // pressure <= 0
    PressureOutOfRange,     // pressure outside 10..20000 hPa
    VapourNotBelowPressure, // vapour pressure would reach the total pressure
};

// A short sentence for the page, in UTF-8.
std::string_view rangeText(Range range, Language language);

struct Reading
{
    PointKind kind = PointKind::DewPoint;
    double pointC = 0.0;
    double ambientC = 20.0;
    double pressureHpa = 1013.25;
};

// Every value is finite. When range is not Ok every value is 0 and the flags false.
struct Quantities
{
    Range range = Range::Ok;
    bool ok() const { return range == Range::Ok; }

    double enhancementFactor = 0.0;   // f(p), dimensionless
    double vapourPressureHpa = 0.0;   // e' = f(p) * e_sat(point)
    bool hasDewPoint = false;         // false only when not ok
    double dewPointC = 0.0;           // the input, or solved from the frost point
    bool hasFrostPoint = false;       // dew point input below 0 °C, or frost point input
    double frostPointC = 0.0;
    double relativeHumidityPct = 0.0; // over water at the ambient temperature
    double absoluteHumidityGm3 = 0.0; // g of water per m³ of moist air at ambient T and p
    double mixingRatioGkg = 0.0;      // g of water per kg of dry gas
    double volumeRatioPpmv = 0.0;     // volumes of water per million volumes of dry gas
    double specificHumidityGkg = 0.0; // g of water per kg of moist gas
};

Quantities compute(const Reading &reading);

} // namespace qvt::humidity
