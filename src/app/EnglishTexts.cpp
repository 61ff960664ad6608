#include "EnglishTexts.h"

#include "ChartView.h"
#include "CalibrationPage.h"
#include "HumidityPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <array>

namespace qvt {

namespace {

struct Caption
{
    const char *control;
    const char *english;
};

// Label27 is alarm 1's lower threshold and Label40 the record's date: their
// English captions say so (the original set read "Al2" and "Data").
constexpr std::array<Caption, 44> Captions{{
    {"TabSheet1", "Chart"}, {"TabSheet2", "Settings"}, {"TabSheet3", "Hygrometer"},
    {"TabSheet4", "Logger"}, {"Connect", "Connect"}, {"Button1", "Load chart"},
    {"Label10", "Dew Point Temperature"}, {"Label11", "Ambient temperature"},
    {"Label8", "Relative humidity [%]"}, {"Label13", "Peltier power"},
    {"Label14", "Output 1 [mA]"}, {"Label15", "Output 2 [mA]"}, {"Label16", "State:"},
    {"Label1", "Output 1 mode:"}, {"Label2", "Min value"}, {"Label3", "Max value"},
    {"Label4", "Min value"}, {"Label5", "Max value"}, {"Label6", "Up threshold Al1"},
    {"Label7", "Displayed unit"}, {"Label18", "Unit"}, {"Label19", "Cleaning interval"},
    {"Label20", "Hour(s)"}, {"Label24", "Temp. System Unit"}, {"Label25", "Unit"},
    {"Label26", "Alarm 1 mode"}, {"Label27", "Down threshold Al1"}, {"Label28", "Unit"},
    {"Label29", "Alarm 2 mode"}, {"Label30", "Up threshold Al2"},
    {"Label31", "Down threshold Al2"}, {"Label32", "Output 2 mode"}, {"Label33", "Unit"},
    {"Label36", "Humidity"}, {"Label37", "Temperature"}, {"Label39", "Time"},
    {"Label40", "Date"}, {"Label41", "Object ID"}, {"Label42", "Number"},
    {"Label43", "Enter Number of Record"}, {"ZapisUstawien", "Save settings"},
    {"Button2", "Load settings"}, {"Button3", "Load data"},
    {"Button4", "Save all records to file"},
}};

constexpr std::array<const char *, 7> AlarmModes{
    "0 off", "1 top", "2 bottom", "3 inside", "4 outside", "5 heating", "6 cooling"};

void setCaption(QWidget *window, const char *name, const QString &text)
{
    QWidget *w = window->findChild<QWidget *>(QLatin1String(name));
    if (!w)
        return;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
        if (!label->wordWrap())
            label->adjustSize();
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        button->setText(text);
    } else if (auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("PageControl1"))) {
        const int index = tabs->indexOf(w);
        if (index >= 0)
            tabs->setTabText(index, text);
    }
}

} // namespace

void applyEnglishTexts(QWidget *window)
{
    for (const Caption &c : Captions)
        setCaption(window, c.control, QString::fromUtf8(c.english));
    for (const char *name : {"ComboBox7", "ComboBox9"}) {
        if (auto *combo = window->findChild<QComboBox *>(QLatin1String(name))) {
            for (int i = 0; i < int(AlarmModes.size()) && i < combo->count(); ++i)
                combo->setItemText(i, QString::fromUtf8(AlarmModes[std::size_t(i)]));
        }
    }
    if (auto *chart = window->findChild<ChartView *>(QStringLiteral("Chart1")))
        chart->setTitleText(QStringLiteral("Humidity and temperature chart"));
    // Captions this program added to the page, after the original's set.
    setCaption(window, "Label57", QStringLiteral("Operating time:"));
    setCaption(window, "Label58", QStringLiteral("Service values"));
    if (auto *page = window->findChild<HumidityPage *>())
        page->setEnglish(true);
    if (auto *badge = window->findChild<StabilityBadge *>())
        badge->setEnglish(true);
    setCaption(window, "TabSheet5", QStringLiteral("Humidity"));
    if (auto *page = window->findChild<CalibrationPage *>())
        page->setEnglish(true);
    setCaption(window, "TabSheet6", QStringLiteral("Calibration"));
}

} // namespace qvt
