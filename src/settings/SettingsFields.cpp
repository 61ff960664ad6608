/*
 * Keeps the single table of settings-block fields and turns field values into text an operator can
 * read. Each row gives the field's member pointer, its offset in the read reply and in the write
 * frame, and its unit. The decoder and encoder walk the same table, so moving a row's offsets
 * changes both directions. number() renders the value, and unitAfter() appends the unit named by
 * the block's own DisplayUnit or TempSystemUnit code.
 */
#include "SettingsFields.h"

#include <QStringList>

namespace qvt {

namespace {

using S = InstrumentSettings;
using U = FieldUnit;

// The lists of the Settings page, by code.
constexpr const char *DisplayUnits[] = {"°Cdp", "°Fdp", "ppmV", "gm-3", "%Rh", "°C", "°F", "°C-°Cdp", "°F-°Fdp"};
// Indexed by code minus the row's codeOffset, so TempSystemUnit codes 5 and 6 pick these two
// entries.
constexpr const char *TempSystems[] = {"°C", "°F"};
constexpr const char *AlarmModes[] = {"0", "1", "2", "3", "4", "5", "6"};
// An empty entry is a code with no name; item() prints it as "code 1", the same way it prints a
// code past the list's end.
constexpr const char *OutputModes[] = {"0-20mA", "", "", "", "4-20mA"};
constexpr const char *BuzzerModes[] = {"0", "1", "2", "3"};
constexpr const char *LoggerModes[] = {"Loop", "Stop"};
constexpr const char *Intervals[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

// Each macro fills SettingsField's first members in order. The first two give the name as text and
// one member pointer, with the other pointer null. QVT_ITEMS takes itemCount from the array
// itself, so the count always matches its list.
#define QVT_BYTE(f) #f, &S::f, nullptr
#define QVT_WORD(f) #f, nullptr, &S::f
#define QVT_ITEMS(list) list, int(std::size(list))

// A word field spans two bytes from its offset. For example, Alarm1UpThreshold is reply bytes 6–7
// and frame bytes 9–10, high byte first as putWord writes it. Row order is the order of
// settingsText and settingsChanges.
constexpr std::array<SettingsField, SettingsFieldCount> Fields{{
    {QVT_BYTE(DisplayUnit), 0, 7, U::Code, QVT_ITEMS(DisplayUnits)},
    {QVT_BYTE(TempSystemUnit), 1, 8, U::Code, QVT_ITEMS(TempSystems), 5},
    {QVT_BYTE(Alarm1Mode), 2, 5, U::Code, QVT_ITEMS(AlarmModes)},
    {QVT_BYTE(Alarm2Mode), 3, 6, U::Code, QVT_ITEMS(AlarmModes)},
    {QVT_WORD(Alarm1UpThreshold), 6, 9, U::DisplayUnit},
    {QVT_BYTE(Alarm1UpTag), 8, 11, U::Raw},
    {QVT_WORD(Alarm1DownThreshold), 9, 12, U::DisplayUnit},
    {QVT_BYTE(Alarm1DownTag), 11, 14, U::Raw},
    {QVT_WORD(Alarm2UpThreshold), 12, 15, U::DisplayUnit},
    {QVT_WORD(Alarm2DownThreshold), 15, 18, U::DisplayUnit},
    {QVT_BYTE(Output1Mode), 18, 21, U::Code, QVT_ITEMS(OutputModes)},
    {QVT_BYTE(Output2Mode), 19, 22, U::Code, QVT_ITEMS(OutputModes)},
    {QVT_WORD(Output1Min), 22, 25, U::DisplayUnit},
    {QVT_BYTE(Output1MinTag), 24, 27, U::Raw},
    {QVT_WORD(Output1Max), 25, 28, U::DisplayUnit},
    {QVT_BYTE(Output1MaxTag), 27, 30, U::Raw},
    {QVT_WORD(Output2Min), 28, 31, U::DisplayUnit},
    {QVT_WORD(Output2Max), 31, 34, U::DisplayUnit},
    {QVT_WORD(CleaningInterval), 34, 37, U::Hours},
    {QVT_BYTE(Buzzer), 40, 39, U::Code, QVT_ITEMS(BuzzerModes)},
    {QVT_BYTE(LoggerMode), 41, 40, U::Code, QVT_ITEMS(LoggerModes)},
    {QVT_BYTE(RecordInterval), 42, 41, U::Code, QVT_ITEMS(Intervals)},
    {QVT_BYTE(RecordWhenAl1), 43, 42, U::Code, QVT_ITEMS(Intervals)},
    {QVT_BYTE(RecordWhenAl2), 44, 43, U::Code, QVT_ITEMS(Intervals)},
    {QVT_WORD(ManualTemp), 45, 44, U::TempSystem},
    {QVT_WORD(Pressure), 47, 46, U::Bar},
}};

#undef QVT_BYTE
#undef QVT_WORD
#undef QVT_ITEMS

QString item(const SettingsField &f, int code)
{
    // For example, TempSystemUnit code 6 gives i = 6 - 5 = 1 and the text "°F"; code 4 gives i =
    // -1 and the text "code 4".
    const int i = code - f.codeOffset;
    if (i >= 0 && i < f.itemCount && f.items[i][0] != '\0')
        return QString::fromUtf8(f.items[i]);
    return QStringLiteral("code %1").arg(code);
}

QString fixed(int value, int decimals)
{
    // For example, 315 with one decimal gives "31.5", -5 gives "-0.5", and 113 with two decimals
    // gives "1.13".
    return QString::number(value / (decimals == 1 ? 10.0 : 100.0), 'f', decimals);
}

} // namespace

const std::array<SettingsField, SettingsFieldCount> &settingsFields()
{
    return Fields;
}

// Thresholds and limits are in the unit the instrument displays, as the
// page shows them; a unit code outside the list leaves the number bare.
static QString unitAfter(const SettingsField &f, const InstrumentSettings &s)
{
    const SettingsField *list = nullptr;
    int code = 0;
    if (f.unit == U::DisplayUnit) {
        // Fields[0] and Fields[1] are the DisplayUnit and TempSystemUnit rows, whose lists name
        // the unit codes, so these two rows must stay first.
        list = &Fields[0];
        code = s.DisplayUnit;
    } else if (f.unit == U::TempSystem) {
        list = &Fields[1];
        code = s.TempSystemUnit;
    } else if (f.unit == U::Bar) {
        return QStringLiteral(" bar");
    } else if (f.unit == U::Hours) {
        return QStringLiteral(" h");
    } else {
        return {};
    }
    const int i = code - list->codeOffset;
    // For example, DisplayUnit code 0 appends " °Cdp", and code 9 or more appends nothing.
    return i >= 0 && i < list->itemCount ? QLatin1Char(' ') + QString::fromUtf8(list->items[i]) : QString();
}

static QString number(const SettingsField &f, const InstrumentSettings &s)
{
    const int v = f.value(s);
    switch (f.unit) {
    case U::Code: return item(f, v);
    case U::DisplayUnit:
    case U::TempSystem: return fixed(v, 1);
    case U::Bar: return fixed(v, 2);
    case U::Hours:
    case U::Raw: return QString::number(v);
    }
    return QString::number(v);
}

QString settingsValueText(const SettingsField &field, const InstrumentSettings &s)
{
    return number(field, s) + unitAfter(field, s);
}

QString settingsText(const InstrumentSettings &s)
{
    QStringList parts;
    for (const SettingsField &f : Fields)
        parts << QStringLiteral("%1=%2").arg(QLatin1String(f.name), settingsValueText(f, s));
    return parts.join(QStringLiteral("; "));
}

QString settingsChanges(const InstrumentSettings &before, const InstrumentSettings &after)
{
    QStringList parts;
    for (const SettingsField &f : Fields) {
        // Fields are compared through value(), as integers; the old value is printed without its
        // unit.
        if (f.value(before) == f.value(after))
            continue;
        // The unit once, after the new value: "30.0 -> 31.5 °Cdp".
        parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(f.name), number(f, before), settingsValueText(f, after));
    }
    return parts.isEmpty() ? QStringLiteral("no change") : parts.join(QStringLiteral("; "));
}

} // namespace qvt
