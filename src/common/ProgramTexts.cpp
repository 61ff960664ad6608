#include "ProgramTexts.h"

#include "Language.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

namespace qvt {

bool installProgramTexts()
{
    // One translator for the process: installed once, kept until exit.
    static QTranslator *english = nullptr;
    if (!EnglishTexts) {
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
    return QCoreApplication::installTranslator(english);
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
    return languageFromName(kept.value(key).toString(), &english) ? english : BuiltEnglish;
}

} // namespace qvt
