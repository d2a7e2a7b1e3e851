#include "Language/LanguageInfo.h"

const LanguageInfo& LanguageInfo::English() {
    static const LanguageInfo english("English");
    return english;
}
