#include "Language/LanguageText.h"

#include "Language/LanguageService.h"
#include "core/Node.h"
#include "ui/Text.h"

#include <algorithm>

namespace {

std::vector<LanguageText*>& Live() {
    static std::vector<LanguageText*> live;
    return live;
}

} // namespace

LanguageText::LanguageText() { Live().push_back(this); }

LanguageText::~LanguageText() { std::erase(Live(), this); }

const std::vector<LanguageText*>& LanguageText::All() { return Live(); }

void LanguageText::ReloadAll() {
    // Copied: a reload may run code that makes or destroys other elements.
    const std::vector<LanguageText*> snapshot = Live();
    for (LanguageText* t : snapshot)
        if (std::find(Live().begin(), Live().end(), t) != Live().end()) t->Reload();
}

void LanguageText::OnCreate() { Reload(); }

void LanguageText::Reload() {
    engine::Node* node = GetNode();
    engine::Text* text = node ? node->GetComponent<engine::Text>() : nullptr;
    if (!text) return;
    Localization = &LanguageService::Instance();
    text->text = Localization->GetFromFile(File, Key, text->text);
}

void LanguageText::Configure(const engine::JsonValue& props) {
    File = engine::JsonString(props, "file");
    Key = engine::JsonString(props, "key");
}

std::unique_ptr<engine::Component> LanguageText::Clone() const {
    auto copy = std::make_unique<LanguageText>();
    copy->SetConfigJson(ConfigJson());
    copy->File = File;
    copy->Key = Key;
    return copy;
}

ENGINE_REGISTER_COMPONENT(LanguageText)
