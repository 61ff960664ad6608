#pragma once

#include "Humidity.h"

#include <optional>
#include <span>
#include <string_view>

// The one table of quantities: what the humidity page, the companion CSV, the
// MQTT reading message and the Home Assistant discovery say about each value
// of a reading. Adding a quantity is adding a row (a computed one also gets
// its field in Quantities and its formula in compute()).
namespace qvt::humidity {

// Every value a reading can carry, in the order of the CSV and the MQTT message.
enum class QuantityId {
    DewPoint,
    RelativeHumidity,
    AmbientTemperature,
    MirrorTemperature,
    HeadTemperature,
    MirrorCondensation,
    PeltierPower,
    Frost,
    ServiceValue1,
    ServiceValue2,
    ServiceValue3,
    ServiceValue4,
    OperatingHalfDays,
    OperatingHours,
    OperatingSeconds,
    Pressure,
    VapourPressure,
    FrostPoint,
    RelativeHumidityOverWater,
    AbsoluteHumidity,
    MixingRatio,
    VolumeRatio,
    SpecificHumidity,
    EnhancementFactor,
};

// Where a quantity appears.
enum Use : unsigned {
    InCsv = 1u << 0,
    Published = 1u << 1,   // a key of the MQTT reading and a discovered sensor
    Diagnostic = 1u << 2,  // a sensor of the instrument's workings, not of the air
};

struct QuantityInfo
{
    QuantityId id;
    std::string_view key;        // MQTT key, snake_case with the unit: "dew_point_c"
    std::string_view polish;     // name on the page, UTF-8
    std::string_view english;    // name on the page and in discovery
    std::string_view unit;       // as shown; empty for instrument units and counts
    std::string_view csvHeader;  // the CSV column's title (English, for programs)
    // Resolution: either a fixed number of decimals (decimals >= 0), or
    // significant digits for quantities that span decades (ppmV from 0.5 to 30000).
    int decimals;
    int significant;
    std::string_view deviceClass; // Home Assistant sensor device class; empty: none fits
    std::string_view formula;     // empty: measured by the instrument
    unsigned uses;
    int pageRow;                  // row on the humidity page; -1: not shown there
    // For computed quantities: the field of Quantities, and the flag that says
    // whether it is present (null: always present when the reading is in range).
    double Quantities::*field = nullptr;
    bool Quantities::*present = nullptr;

    bool has(Use use) const { return (uses & use) != 0; }
};

std::span<const QuantityInfo> quantityTable();
const QuantityInfo &quantityInfo(QuantityId id);

// The value of a computed quantity; empty for measured ones, when the
// reading is out of the formulas' range, or when the quantity does not apply
// (no frost point above 0 °C).
std::optional<double> computedValue(const QuantityInfo &info, const Quantities &q);

// v rounded to the quantity's resolution (half away from zero); not finite stays as is.
double roundToResolution(double v, const QuantityInfo &info);

// Decimals that show v at the quantity's resolution: the fixed decimals, or
// as many as its significant digits need at v's magnitude (0 to 12).
int decimalsFor(double v, const QuantityInfo &info);

} // namespace qvt::humidity
