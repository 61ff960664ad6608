/*
 * Moves the instrument's settings block between the Settings page widgets and InstrumentSettings,
 * and lists values worth a second look before saving. The Fields table sets the save's read order
 * and gives each control its conversion and caption, and readSettingsPage walks it, stopping at
 * the first UserError. fillSettingsPage names its controls directly and also updates four unit
 * lists that the save never reads back. Captions stay untranslated in the table and go through
 * SettingsTexts::tr only when a message is built, so the current language applies.
 */
#include "SettingsPage.h"

#include "Conversions.h"
#include "NumberTexts.h"
#include "UserError.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QWidget>
#include <limits>

namespace qvt {

namespace {

using S = InstrumentSettings;
using C = PageConversion;

// Supplies tr() under the context "qvt::SettingsPage", the same context the QT_TRANSLATE_NOOP
// marks use, so captions stored as plain text find their translations.
struct SettingsTexts
{
    Q_DECLARE_TR_FUNCTIONS(qvt::SettingsPage)
};

// Each list conversion sets only the byte pointer, and each number conversion sets only the word
// pointer. readSettingsPage dereferences the pointer its conversion implies, so the two must
// agree.
constexpr std::array<PageField, 22> Fields{{
    {1, "ComboBox1", C::Index, &S::DisplayUnit, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Displayed unit")},
    {2, "ComboBox10", C::IndexPlus5, &S::TempSystemUnit, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Temp System Unit")},
    {3, "ComboBox7", C::Index, &S::Alarm1Mode, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Alarm 1: Tryb pracy")},
    {4, "ComboBox9", C::Index, &S::Alarm2Mode, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Alarm 2: Tryb pracy")},
    {5, "ComboBox12", C::Index, &S::Buzzer, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Buzzer")},
    {6, "Edit5", C::Tenths, nullptr, &S::Alarm1UpThreshold, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Alarm 1: Próg górny")},
    {7, "Edit16", C::Tenths, nullptr, &S::Alarm1DownThreshold, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Alarm 1: Próg dolny")},
    {8, "Edit17", C::Tenths, nullptr, &S::Alarm2UpThreshold, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Alarm 2: Próg górny")},
    {9, "Edit18", C::Tenths, nullptr, &S::Alarm2DownThreshold, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Alarm 2: Próg dolny")},
    {10, "ComboBox2", C::IndexTimes4, &S::Output1Mode, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Wyjście 1: Rodzaj wyjścia")},
    {11, "ComboBox5", C::IndexTimes4, &S::Output2Mode, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Wyjście 2: Rodzaj wyjścia")},
    {12, "Edit1", C::Tenths, nullptr, &S::Output1Min, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Wyjście 1 min")},
    {13, "Edit2", C::Tenths, nullptr, &S::Output1Max, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Wyjście 1 max")},
    {14, "Edit3", C::Tenths, nullptr, &S::Output2Min, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Wyjście 2 min")},
    {15, "Edit4", C::Tenths, nullptr, &S::Output2Max, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Wyjście 2 max")},
    {16, "Edit12", C::Integer, nullptr, &S::CleaningInterval, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Czyszczenie co")},
    {17, "ComboBox11", C::Index, &S::LoggerMode, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Logger: Mode")},
    {18, "ComboBox15", C::Index, &S::RecordInterval, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Record interval")},
    {19, "ComboBox13", C::Index, &S::RecordWhenAl1, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Record when AL1")},
    {20, "ComboBox14", C::Index, &S::RecordWhenAl2, nullptr, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Record when AL2")},
    {21, "Edit32", C::Tenths, nullptr, &S::ManualTemp, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Manual Temp.")},
    {22, "Edit33", C::Hundredths, nullptr, &S::Pressure, QT_TRANSLATE_NOOP("qvt::SettingsPage", "Pressure")},
}};

constexpr int WordMin = std::numeric_limits<std::int16_t>::min();
constexpr int WordMax = std::numeric_limits<std::int16_t>::max();

QString caption(const PageField &f)
{
    return SettingsTexts::tr(f.caption);
}

// Shows a limit at the field's scale, so a Tenths field's range reads as tenths. List conversions
// fall to integerText, though readSettingsPage builds this message only for number fields.
QString limitText(int value, PageConversion conversion, const QLocale &locale)
{
    switch (conversion) {
    case C::Tenths: return fractionText(value, 10, locale);
    case C::Hundredths: return fractionText(value, 100, locale);
    default: return integerText(value);
    }
}

template <typename W>
W *control(QWidget *root, const char *name)
{
    // findChild searches all descendants by object name and type. A null root, or a control of
    // another type under that name, counts as missing.
    W *w = root ? root->findChild<W *>(QString::fromLatin1(name)) : nullptr;
    if (!w)
        throw UserError(QStringLiteral("Settings page control %1 is missing").arg(QLatin1String(name)));
    return w;
}

// The item the operator chose. An editable list counts what it shows: typed
// text that is not an item is no choice at all.
int chosenIndex(const QComboBox *box)
{
    // A non-editable list returns its current index, which is -1 when nothing is selected.
    if (!box->isEditable())
        return box->currentIndex();
    const QString shown = box->currentText();
    // The current item is kept only while its text still matches what the box shows.
    if (box->currentIndex() >= 0 && box->itemText(box->currentIndex()) == shown)
        return box->currentIndex();
    // Otherwise the shown text must equal an item exactly, including case; for example, "4-20ma"
    // finds no item and returns -1, which the save refuses.
    return box->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void select(QWidget *root, const char *name, int index)
{
    // Unlike control(), a missing list is skipped, so filling never throws.
    auto *box = root ? root->findChild<QComboBox *>(QString::fromLatin1(name)) : nullptr;
    if (!box)
        return;
    // Filling the page is not the operator's choice: no change handler runs.
    const QSignalBlocker quiet(box);
    // An index past the last item clears the selection instead of picking an unrelated item.
    box->setCurrentIndex(index < box->count() ? index : -1);
}

void setText(QWidget *root, const char *name, const QString &value)
{
    if (auto *edit = root ? root->findChild<QLineEdit *>(QString::fromLatin1(name)) : nullptr)
        edit->setText(value);
}

} // namespace

const std::array<PageField, 22> &settingsPageFields()
{
    return Fields;
}

QString noListItemMessage(const PageField &field)
{
    return SettingsTexts::tr("Pole \"%1\": wybierz pozycję z listy").arg(caption(field));
}

QString outOfRangeMessage(const PageField &field, const QString &typed, const QLocale &locale)
{
    return SettingsTexts::tr("Pole \"%1\": wartość %2 jest poza dozwolonym zakresem od %3 do %4")
        .arg(caption(field), typed.trimmed(),
             limitText(WordMin, field.conversion, locale),
             limitText(WordMax, field.conversion, locale));
}

void fillSettingsPage(QWidget *root, const InstrumentSettings &s, const QLocale &locale)
{
    select(root, "ComboBox1", s.DisplayUnit);
    // Temperature system codes 5 and 6 become items 0 and 1. The int cast keeps the subtraction
    // signed, so a code below 5 gives a negative index.
    select(root, "ComboBox10", int(s.TempSystemUnit) - 5);
    select(root, "ComboBox7", s.Alarm1Mode);
    select(root, "ComboBox9", s.Alarm2Mode);
    select(root, "ComboBox12", s.Buzzer);
    // Output codes step by 4, so code 4 selects item 1 and code 0 selects item 0.
    select(root, "ComboBox2", s.Output1Mode >> 2);
    select(root, "ComboBox5", s.Output2Mode >> 2);
    select(root, "ComboBox11", s.LoggerMode);
    select(root, "ComboBox15", s.RecordInterval);
    select(root, "ComboBox13", s.RecordWhenAl1);
    select(root, "ComboBox14", s.RecordWhenAl2);
    // These four lists are not in Fields, so they follow the block here but are never read back by
    // the save.
    select(root, "ComboBox3", s.DisplayUnit);
    select(root, "ComboBox4", s.DisplayUnit);
    select(root, "ComboBox6", s.TempSystemUnit);
    select(root, "ComboBox8", s.TempSystemUnit);

    // Edits show the stored integers rescaled in the page's locale; an edit that is not found is
    // skipped.
    setText(root, "Edit5", fractionText(s.Alarm1UpThreshold, 10, locale));
    setText(root, "Edit16", fractionText(s.Alarm1DownThreshold, 10, locale));
    setText(root, "Edit17", fractionText(s.Alarm2UpThreshold, 10, locale));
    setText(root, "Edit18", fractionText(s.Alarm2DownThreshold, 10, locale));
    setText(root, "Edit1", fractionText(s.Output1Min, 10, locale));
    setText(root, "Edit2", fractionText(s.Output1Max, 10, locale));
    setText(root, "Edit3", fractionText(s.Output2Min, 10, locale));
    setText(root, "Edit4", fractionText(s.Output2Max, 10, locale));
    setText(root, "Edit12", integerText(s.CleaningInterval));
    setText(root, "Edit32", fractionText(s.ManualTemp, 10, locale));
    setText(root, "Edit33", fractionText(s.Pressure, 100, locale));
}

void readSettingsPage(QWidget *root, InstrumentSettings &into, const QLocale &locale)
{
    for (const PageField &f : Fields) {
        switch (f.conversion) {
        case C::Index:
        case C::IndexPlus5:
        case C::IndexTimes4: {
            // A missing control throws here, so the fields read earlier keep their new values.
            const int index = chosenIndex(control<QComboBox>(root, f.control));
            if (index < 0)
                throw UserError(noListItemMessage(f));
            // For example, index 1 gives code 6 under IndexPlus5 and code 4 under IndexTimes4.
            const int code = f.conversion == C::IndexPlus5    ? index + 5
                             : f.conversion == C::IndexTimes4 ? index * 4
                                                              : index;
            if (code > 255) // only a list far longer than any on the page
                throw UserError(noListItemMessage(f));
            into.*f.byteField = std::uint8_t(code);
            break;
        }
        case C::Tenths:
        case C::Hundredths:
        case C::Integer: {
            const QString typed = control<QLineEdit>(root, f.control)->text();
            // The number is parsed into a wider type and range-checked before the narrowing cast,
            // so an out-of-range entry is refused rather than wrapped into the 16-bit field. For
            // example, "31.5" in a Tenths field gives 315.
            const qint64 value = f.conversion == C::Integer
                ? qint64(fieldToInt(caption(f), typed))
                : fieldToScaledInteger(caption(f), typed, f.conversion == C::Tenths ? 10 : 100, locale);
            if (value < WordMin || value > WordMax)
                throw UserError(outOfRangeMessage(f, typed, locale));
            into.*f.wordField = std::int16_t(value);
            break;
        }
        }
    }
}

namespace {

const PageField &fieldOf(const char *control)
{
    // Callers pass only control names that appear in Fields; any other name reaches Q_UNREACHABLE.
    for (const PageField &f : Fields)
        if (qstrcmp(f.control, control) == 0)
            return f;
    Q_UNREACHABLE();
}

// Alarm modes that compare against both thresholds: "3 pomiędzy" and "4 poza".
bool usesBothThresholds(std::uint8_t mode)
{
    return mode == 3 || mode == 4;
}

QString modeItem(std::uint8_t mode)
{
    // This is called only for modes that pass usesBothThresholds, so every mode other than 3 gets
    // mode 4's text.
    return mode == 3 ? SettingsTexts::tr("„3 pomiędzy”") : SettingsTexts::tr("„4 poza”");
}

} // namespace

QStringList settingsDoubts(const InstrumentSettings &s, const QLocale &locale)
{
    QStringList doubts;
    const auto tenths = [&](int v) { return fractionText(v, 10, locale); };
    // Bounds are in hundredths, like Pressure itself; for example, 3000 (30 bar) is flagged, while
    // 50 and 2500 pass.
    if (s.Pressure < PlausiblePressureMin || s.Pressure > PlausiblePressureMax) {
        doubts << SettingsTexts::tr("%1: %2 bar leży poza zakresem przyrządu (od %3 do %4 bar)")
                      .arg(caption(fieldOf("Edit33")), fractionText(s.Pressure, 100, locale),
                           locale.toString(PlausiblePressureMin / 100.0), locale.toString(PlausiblePressureMax / 100.0));
    }
    const struct
    {
        std::uint8_t mode;
        std::int16_t up, down;
        const char *modeControl, *upControl, *downControl;
    } alarms[] = {
        {s.Alarm1Mode, s.Alarm1UpThreshold, s.Alarm1DownThreshold, "ComboBox7", "Edit5", "Edit16"},
        {s.Alarm2Mode, s.Alarm2UpThreshold, s.Alarm2DownThreshold, "ComboBox9", "Edit17", "Edit18"},
    };
    for (const auto &a : alarms) {
        // Only inverted thresholds count; equal thresholds pass. For example, up 300 and down 315
        // under mode 3 give one line.
        if (usesBothThresholds(a.mode) && a.down > a.up)
            doubts << SettingsTexts::tr("%1 (%2) jest wyższy niż %3 (%4), a tryb %5 używa obu")
                          .arg(caption(fieldOf(a.downControl)), tenths(a.down), caption(fieldOf(a.upControl)),
                               tenths(a.up))
                          .arg(modeItem(a.mode));
    }
    const struct
    {
        std::int16_t min, max;
        const char *minControl, *maxControl;
    } outputs[] = {
        {s.Output1Min, s.Output1Max, "Edit1", "Edit2"},
        {s.Output2Min, s.Output2Max, "Edit3", "Edit4"},
    };
    for (const auto &o : outputs) {
        // Unlike the alarm check, equal limits are flagged too, since the output would have no
        // span.
        if (o.min >= o.max)
            doubts << SettingsTexts::tr("%1 (%2) nie jest mniejsze niż %3 (%4)")
                          .arg(caption(fieldOf(o.minControl)), tenths(o.min), caption(fieldOf(o.maxControl)),
                               tenths(o.max));
    }
    // Empty when nothing looks doubtful.
    return doubts;
}

} // namespace qvt
