/*
 * Installs or removes the English translator according to EnglishTexts, records the outcome for
 * programTextsEnglish, and keeps the window's caption choice in QSettings under window/language.
 * The translator is created and loaded from the resource file only once and reused on later calls.
 */
#include "ProgramTexts.h"

#include "Language.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

namespace qvt {

namespace {

// Stays false until installTranslator has succeeded.
bool englishInstalled = false;

} // namespace

bool installProgramTexts()
{
    // One translator for the process: installed once, kept until exit.
    static QTranslator *english = nullptr;
    if (!EnglishTexts) {
        // Set first: the language change event may come during the call.
        englishInstalled = false;
        if (english)
            QCoreApplication::removeTranslator(english);
        return true;
    }
    if (!english) {
        english = new QTranslator(QCoreApplication::instance());
        if (!english->load(QStringLiteral(":/i18n/qvt10_en.qm"))) {
            delete english;
            english = nullptr;
            return false;
        }
    }
    // Set before the call for the same reason as the false above. The language change event may
    // arrive during installTranslator, so the flag must already be true; the call's result then
    // replaces it.
    englishInstalled = true;
    englishInstalled = QCoreApplication::installTranslator(english);
    return englishInstalled;
}

bool programTextsEnglish()
{
    return englishInstalled;
}

bool windowLanguage(const std::optional<bool> &given)
{
    QSettings kept(QStringLiteral("QVT10"), QStringLiteral("QVT10"));
    const QString key = QStringLiteral("window/language");
    if (given) {
        kept.setValue(key, languageName(*given));
        return *given;
    }
    bool english = BuiltEnglish;
    // A missing or unrecognised stored value leaves the build's default.
    return languageFromName(kept.value(key).toString(), &english) ? english : BuiltEnglish;
}

} // namespace qvt
