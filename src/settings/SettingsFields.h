#pragma once

#include "InstrumentSettings.h"

#include <QString>
#include <array>
#include <cstdint>

namespace qvt {

// What a field's number means to the operator.
enum class FieldUnit {
    Code,        // an item of a list (named by items)
    DisplayUnit, // tenths, in the unit the instrument displays (DisplayUnit)
    TempSystem,  // tenths of a degree in the temperature system (TempSystemUnit)
    Bar,         // hundredths of a bar
    Hours,       // whole hours
    Raw,         // a byte the instrument keeps for itself
};

// One field of the settings block: where it lies in the reply and in the
// write frame, and what its number means. The one list of fields: the
// decoder, the encoder and the event texts all walk it.
struct SettingsField
{
    const char *name;
    std::uint8_t InstrumentSettings::*byteField; // exactly one of the two is set
    std::int16_t InstrumentSettings::*wordField;
    int replyOffset;
    int frameOffset;
    FieldUnit unit;
    const char *const *items = nullptr; // Code: the names of the codes, from 0
    int itemCount = 0;
    int codeOffset = 0;                 // Code: the first item's code

    int value(const InstrumentSettings &s) const { return byteField ? int(s.*byteField) : int(s.*wordField); }
};

inline constexpr int SettingsFieldCount = 26;
const std::array<SettingsField, SettingsFieldCount> &settingsFields();

// The value of a field as the operator reads it: "31.5 °Cdp", "1.13 bar",
// "Stop", "4-20mA"; a code outside its list as "code 9". C locale, so the
// record reads the same everywhere.
QString settingsValueText(const SettingsField &field, const InstrumentSettings &s);

// "DisplayUnit=°Cdp; TempSystemUnit=°C; ...; Pressure=1.00 bar": the whole block.
QString settingsText(const InstrumentSettings &s);
// "Alarm1UpThreshold 30.0 -> 31.5 °Cdp; Pressure 1.00 -> 1.13 bar"; "no change".
QString settingsChanges(const InstrumentSettings &before, const InstrumentSettings &after);

} // namespace qvt
