/*
 * Finishes a window whose widgets already carry the installed translations. When the whole
 * interface is English, it swaps the captions listed in FormTexts and the window title for their
 * translations. It then resizes each listed label that does not wrap, and finally sets the chart's
 * English title and tells the chart whether its titles count as translated. A caption is replaced
 * only while it still holds its exact source text, so a label the window has already changed keeps
 * its own text.
 */
#include "EnglishTexts.h"

#include "ChartView.h"

#include <QCoreApplication>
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

// The form's captions the build's English set leaves Polish; their English
// is in the translations under a context of their own.
constexpr std::pair<const char *, const char *> FormTexts[] = {
    {"Label23", QT_TRANSLATE_NOOP("qvt::FormTexts", "Temperatura lustra")},
    {"Label22", QT_TRANSLATE_NOOP("qvt::FormTexts", "Temperatura glowicy")},
    {"Label34", QT_TRANSLATE_NOOP("qvt::FormTexts", "Urzadzenie:")},
    {"Label12", QT_TRANSLATE_NOOP("qvt::FormTexts", "Zaroszenie lustra [jp]")},
    {"Label21", QT_TRANSLATE_NOOP("qvt::FormTexts", "Szron")},
    {"Label9", QT_TRANSLATE_NOOP("qvt::FormTexts", "Brak komunikacji !")},
};

} // namespace

void applyEnglishTexts(QWidget *window, bool wholeInterface)
{
    if (wholeInterface) {
        // Each pair is an object name and the caption's source text; that source text is also the
        // lookup key in the qvt::FormTexts context.
        for (const auto &[name, polish] : FormTexts) {
            auto *label = window->findChild<QLabel *>(QLatin1String(name));
            // The comparison skips a label that this form lacks or that already shows something
            // else. With no translation loaded, translate returns the source, so the label is left
            // unchanged.
            if (label && label->text() == QString::fromUtf8(polish))
                label->setText(QCoreApplication::translate("qvt::FormTexts", polish));
        }
        if (window->windowTitle() == QStringLiteral("QVT Series Higrometr"))
            window->setWindowTitle(QCoreApplication::translate("qvt::FormTexts", "QVT Series Higrometr"));
    }
    for (const char *name : GrowingLabels) {
        auto *label = window->findChild<QLabel *>(QLatin1String(name));
        // Only labels without word wrap are grown to fit their longer one-line text; wrapped
        // labels keep the box the form gave them.
        if (label && !label->wordWrap())
            label->adjustSize();
    }
    if (auto *chart = window->findChild<ChartView *>(QStringLiteral("Chart1"))) {
        chart->setTitleText(QStringLiteral("Humidity and temperature chart"));
        // The English title is set in both modes; only whether the chart's other titles count as
        // translated follows wholeInterface.
        chart->setTitlesTranslated(wholeInterface);
    }
}

} // namespace qvt
