#pragma once

#include "InstrumentSettings.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <array>

class QWidget;

namespace qvt {

// How the save reads one control of the Settings page into its field.
enum class PageConversion {
    Index,       // the selected item's index
    IndexPlus5,  // the index plus 5 (temperature system codes 5 and 6)
    IndexTimes4, // the index times 4 (output range 0 or 4 mA)
    Tenths,      // the number times 10, exact, half to even
    Hundredths,  // the number times 100, exact, half to even
    Integer,     // a whole number
};

// One step of the save, in the order the page is read. Exactly one of the
// two field pointers is set. The captions name the field in refusals.
struct PageField
{
    int step;
    const char *control;
    PageConversion conversion;
    std::uint8_t InstrumentSettings::*byteField;
    std::int16_t InstrumentSettings::*wordField;
    const char *caption; // Polish; translated where it is shown
};

const std::array<PageField, 22> &settingsPageFields();

// The save refuses what the instrument's fields cannot hold instead of
// sending a wrapped value, naming the field by its caption.
QString noListItemMessage(const PageField &field);
QString outOfRangeMessage(const PageField &field, const QString &typed, const QLocale &locale);

// Shows the block on the page found under root. Lists get their selection
// without running their change handlers; a code outside a list leaves it
// with no selection.
void fillSettingsPage(QWidget *root, const InstrumentSettings &settings, const QLocale &locale);

// Reads the page into `into`, field by field in the save's order. Throws
// UserError at the first text that is not a number, value that does not fit
// its field, or list without a selected item; the fields read before it keep
// their new values, the rest their old ones. The tag bytes are never touched.
void readSettingsPage(QWidget *root, InstrumentSettings &into, const QLocale &locale);

// The pressure an instrument of this kind takes, in hundredths of a bar.
inline constexpr int PlausiblePressureMin = 50;    // 0.5 bar
inline constexpr int PlausiblePressureMax = 2500;  // 25 bar

// Values the fields hold but an instrument is unlikely to be meant to get:
// one line per doubt, naming each field by its caption. The save asks before
// sending them; they are not refused, an operator may mean them.
QStringList settingsDoubts(const InstrumentSettings &s, const QLocale &locale);

} // namespace qvt
