#pragma once

#include "Language.h"
#include "ProgramTexts.h"

// The caption set and its built-in translations for one scope, as a start with
// --language would choose them; the build's default again at its end.
struct UseLanguage
{
    explicit UseLanguage(bool english)
    {
        qvt::EnglishTexts = english;
        ok = qvt::installProgramTexts();
    }
    ~UseLanguage()
    {
        qvt::EnglishTexts = qvt::BuiltEnglish;
        qvt::installProgramTexts();
    }
    UseLanguage(const UseLanguage &) = delete;
    UseLanguage &operator=(const UseLanguage &) = delete;

    bool ok = false;
};
