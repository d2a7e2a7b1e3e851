#pragma once
// Checks a screen's localized labels: every one shown reads its key's text in the current
// language.
#include "Language/LanguageService.h"
#include "Language/LanguageText.h"
#include "core/Node.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

namespace apptest {

/// Each shown LanguageText below `root` (anywhere when `root` is null) shows the text of its file
/// and key in the localization service's language.
inline void ExpectShownLabelsLocalized(const engine::Node* root = nullptr) {
    for (LanguageText* label : LanguageText::All()) {
        engine::Node* node = label->GetNode();
        if ((root && !root->IsAncestorOf(node)) || !node->ActiveInHierarchy()) continue;
        EXPECT_EQ(node->GetComponent<engine::Text>()->text,
                  LanguageService::Instance().GetFromFile(label->File, label->Key, "<missing>"))
            << node->Path();
    }
}

} // namespace apptest
