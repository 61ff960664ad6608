#include "QuantityTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qvt::humidity {

namespace {

using Q = Quantities;
constexpr unsigned Air = InCsv | Published;
constexpr unsigned Workings = InCsv | Published | Diagnostic;

// clang-format off
constexpr std::array Table{
//  id                                   key                            Polish                               English                            unit    CSV column                                  dec sig  device class          formula                                      uses      page field / present
    QuantityInfo{QuantityId::DewPoint,           "dew_point_c",                "Punkt rosy",                        "Dew point",                       "°C",   "Dew point [°C]",                           2, 0, "temperature",        "",                                          Air,      1},
    QuantityInfo{QuantityId::RelativeHumidity,   "relative_humidity_pct",      "Wilgotność względna",               "Relative humidity",               "%",    "Relative humidity [%]",                    2, 0, "humidity",           "",                                          Air,      -1},
    QuantityInfo{QuantityId::AmbientTemperature, "ambient_temperature_c",      "Temperatura otoczenia",             "Ambient temperature",             "°C",   "Ambient temperature [°C]",                 2, 0, "temperature",        "",                                          Air,      0},
    QuantityInfo{QuantityId::MirrorTemperature,  "mirror_temperature_c",       "Temperatura lustra",                "Mirror temperature",              "°C",   "Mirror temperature [°C]",                  2, 0, "temperature",        "",                                          Workings, -1},
    QuantityInfo{QuantityId::HeadTemperature,    "head_temperature_c",         "Temperatura głowicy",               "Head temperature",                "°C",   "Head temperature [°C]",                    2, 0, "temperature",        "",                                          Workings, -1},
    QuantityInfo{QuantityId::MirrorCondensation, "mirror_condensation",        "Kondensat na lustrze",              "Mirror condensation",             "",     "Mirror condensation [instrument units]",   0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::PeltierPower,       "peltier_power",              "Moc Peltiera",                      "Peltier power",                   "",     "Peltier power [instrument units]",         0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::Frost,              "frost",                      "Szron",                             "Frost",                           "",     "Frost [instrument units]",                 0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::ServiceValue1,      "service_value_1",            "Wartość serwisowa 1",               "Service value 1",                 "",     "Service value 1 [as sent]",                0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::ServiceValue2,      "service_value_2",            "Wartość serwisowa 2",               "Service value 2",                 "",     "Service value 2 [as sent]",                0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::ServiceValue3,      "service_value_3",            "Wartość serwisowa 3",               "Service value 3",                 "",     "Service value 3 [as sent]",                0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::ServiceValue4,      "service_value_4",            "Wartość serwisowa 4",               "Service value 4",                 "",     "Service value 4 [as sent]",                0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::OperatingHalfDays,  "operating_half_days",        "Czas pracy: półdoby",               "Operating half-days",             "",     "Operating half-days [count]",              0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::OperatingHours,     "operating_hours",            "Czas pracy: godziny",               "Operating hours",                 "",     "Operating hours [count]",                  0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::OperatingSeconds,   "operating_seconds",          "Czas pracy: sekundy",               "Operating seconds",               "",     "Operating seconds [count]",                0, 0, "",                   "",                                          Workings, -1},
    QuantityInfo{QuantityId::Pressure,           "pressure_hpa",               "Ciśnienie",                         "Pressure",                        "hPa",  "Pressure [hPa]",                           -1, 6, "pressure",          "",                                          Air,      -1},
    QuantityInfo{QuantityId::VapourPressure,     "vapour_pressure_hpa",        "Prężność pary wodnej",              "Vapour pressure",                 "hPa",  "Vapour pressure [hPa]",                    -1, 5, "pressure",          "e′ = f(p)·e(Td), Sonntag (1990), f(p) WMO", Air,      2, &Q::vapourPressureHpa},
    QuantityInfo{QuantityId::FrostPoint,         "frost_point_c",              "Punkt szronu",                      "Frost point",                     "°C",   "Frost point [°C]",                         2, 0, "temperature",        "e_w(Td) = e_i(Tf), Sonntag (1990)",         Air,      3, &Q::frostPointC, &Q::hasFrostPoint},
    QuantityInfo{QuantityId::RelativeHumidityOverWater, "relative_humidity_calc_pct", "Wilgotność względna (nad wodą)", "Relative humidity (over water)", "%", "Relative humidity over water [%]",       2, 0, "humidity",           "U = 100·e(Td)/e_w(T), WMO",                 Air,      4, &Q::relativeHumidityPct},
    QuantityInfo{QuantityId::AbsoluteHumidity,   "absolute_humidity_g_m3",     "Wilgotność bezwzględna",            "Absolute humidity",               "g/m³", "Absolute humidity [g/m³]",                 -1, 5, "absolute_humidity", "ρv = e′/(Rv·T)",                            Air,      5, &Q::absoluteHumidityGm3},
    QuantityInfo{QuantityId::MixingRatio,        "mixing_ratio_g_kg",          "Stosunek zmieszania",               "Mixing ratio",                    "g/kg", "Mixing ratio [g/kg]",                      -1, 5, "",                  "r = 0.62198·e′/(p − e′), WMO",              Air,      6, &Q::mixingRatioGkg},
    QuantityInfo{QuantityId::VolumeRatio,        "volume_ratio_ppmv",          "Udział objętościowy",               "Volume ratio",                    "ppmV", "Volume ratio [ppmV]",                      -1, 5, "",                  "10⁶·e′/(p − e′)",                           Air,      7, &Q::volumeRatioPpmv},
    QuantityInfo{QuantityId::SpecificHumidity,   "specific_humidity_g_kg",     "Wilgotność właściwa",               "Specific humidity",               "g/kg", "Specific humidity [g/kg]",                 -1, 5, "",                  "q = 0.62198·e′/(p − 0.37802·e′), WMO",      Air,      8, &Q::specificHumidityGkg},
    QuantityInfo{QuantityId::EnhancementFactor,  "enhancement_factor",         "Współczynnik wzmocnienia",          "Enhancement factor",              "",     "Enhancement factor [1]",                   -1, 6, "",                  "f(p), WMO",                                 InCsv,    -1, &Q::enhancementFactor},
};
// clang-format on

// Looked up by id: a row out of place fails the build, not a column.
constexpr bool inIdOrder()
{
    for (std::size_t i = 0; i < Table.size(); ++i)
        if (std::size_t(Table[i].id) != i)
            return false;
    return Table.size() == std::size_t(QuantityId::EnhancementFactor) + 1;
}
static_assert(inIdOrder(), "the quantity table must list every QuantityId once, in order");


} // namespace

std::span<const QuantityInfo> quantityTable()
{
    return Table;
}

const QuantityInfo &quantityInfo(QuantityId id)
{
    return Table[std::size_t(id)];
}

std::optional<double> computedValue(const QuantityInfo &info, const Quantities &q)
{
    if (!info.field || !q.ok())
        return std::nullopt;
    if (info.present && !(q.*info.present))
        return std::nullopt;
    return q.*info.field;
}

int decimalsFor(double v, const QuantityInfo &info)
{
    if (info.decimals >= 0)
        return info.decimals;
    if (!std::isfinite(v) || v == 0.0)
        return 0;
    const int magnitude = int(std::floor(std::log10(std::fabs(v))));
    return std::clamp(info.significant - 1 - magnitude, 0, 12);
}

double roundToResolution(double v, const QuantityInfo &info)
{
    if (!std::isfinite(v))
        return v;
    const double scale = std::pow(10.0, decimalsFor(v, info));
    const double r = std::round(v * scale) / scale;
    return r == 0.0 ? 0.0 : r; // no "-0"
}

} // namespace qvt::humidity
