#pragma once
// Fills the Text on its node from the localization service: the text of Key in the file File.
// It reloads when its node first becomes active, and whenever ReloadAll runs (the language
// menu calls it after switching the service's language, so hidden panels switch too). A key
// that is missing leaves the text the element already shows.
//
// Scene file properties: "file" (file name without extension, e.g. "UIHome"), "key"
// ("UIHome.BtnPlay").
// Main thread only.
#include "core/Component.h"

#include <string>
#include <vector>

class LanguageService;

class LanguageText : public engine::Component {
    ENGINE_COMPONENT(LanguageText)
public:
    LanguageText();
    ~LanguageText() override;

    /// Sets the node's Text to GetFromFile(File, Key, its current text). No Text: nothing.
    void Reload();

    /// Reloads every LanguageText that exists, active or not.
    static void ReloadAll();
    /// Every LanguageText that exists, in creation order.
    static const std::vector<LanguageText*>& All();

    void OnCreate() override;
    void Configure(const engine::JsonValue& props) override;
    std::unique_ptr<engine::Component> Clone() const override;

    std::string File;
    std::string Key;
    /// The service this element last read from (set by Reload).
    LanguageService* Localization = nullptr;
};
