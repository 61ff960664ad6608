#pragma once

#include <QString>

namespace qvt {

// The build chooses the default caption set (CMake option QVT_ENGLISH_TEXTS).
#ifdef QVT_ENGLISH_TEXTS_ON
inline constexpr bool BuiltEnglish = true;
#else
inline constexpr bool BuiltEnglish = false;
#endif

// The caption set in use. Chosen once at start (--language, the window's
// remembered choice, else the build's default), before any text is made;
// never changed while windows or sessions hold texts.
inline bool EnglishTexts = BuiltEnglish;

// "pl" or "en" (any case) into *english; false for anything else.
inline bool languageFromName(const QString &name, bool *english)
{
    const QString n = name.trimmed().toLower();
    if (n != QLatin1String("pl") && n != QLatin1String("en"))
        return false;
    *english = n == QLatin1String("en");
    return true;
}

inline QString languageName(bool english)
{
    return english ? QStringLiteral("en") : QStringLiteral("pl");
}

} // namespace qvt
