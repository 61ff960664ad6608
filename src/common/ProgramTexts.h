#pragma once

#include <optional>

namespace qvt {

// Installs the translations of the program's own texts for the caption set in
// EnglishTexts (the sources are Polish, so Polish needs none). Call once, after
// the application object exists and before any text is made. False when the
// built-in translations could not be loaded.
bool installProgramTexts();

// Whether the English translations are installed: texts kept outside the
// translations (tables in both languages) follow this, so they never mix
// with the translated ones.
bool programTextsEnglish();

// The window's caption set: the one given on the command line (then kept for
// the next starts), else the last one kept, else the build's default.
bool windowLanguage(const std::optional<bool> &given);

} // namespace qvt
