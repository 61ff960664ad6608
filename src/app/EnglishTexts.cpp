#include "EnglishTexts.h"

#include "ChartView.h"

#include <QLabel>

namespace qvt {

namespace {

// Labels whose English is longer than the Polish their .ui box was drawn for.
constexpr const char *GrowingLabels[] = {
    "Label10", "Label11", "Label8",  "Label13", "Label14", "Label15", "Label16", "Label1",  "Label2",
    "Label3",  "Label4",  "Label5",  "Label6",  "Label7",  "Label18", "Label19", "Label20", "Label24",
    "Label25", "Label26", "Label27", "Label28", "Label29", "Label30", "Label31", "Label32", "Label33",
    "Label36", "Label37", "Label39", "Label40", "Label41", "Label42", "Label43", "Label57", "Label58",
};

} // namespace

void applyEnglishTexts(QWidget *window)
{
    for (const char *name : GrowingLabels) {
        auto *label = window->findChild<QLabel *>(QLatin1String(name));
        if (label && !label->wordWrap())
            label->adjustSize();
    }
    if (auto *chart = window->findChild<ChartView *>(QStringLiteral("Chart1")))
        chart->setTitleText(QStringLiteral("Humidity and temperature chart"));
}

} // namespace qvt
