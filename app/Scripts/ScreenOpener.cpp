#include "Scripts/ScreenOpener.h"

#include "Language/LanguageService.h"
#include "Scripts/MessagePanel.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"

bool ScreenOpener::Exists(const std::string& sceneName) {
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    return engine && engine->GetAssets().Exists("Scenes/" + sceneName);
}

bool ScreenOpener::LoadOnTop(const std::string& sceneName) {
    if (!Exists(sceneName)) {
        engine::Log::Warning("[ScreenOpener] The screen \"" + sceneName + "\" is not among the assets.");
        MessagePanel::ShowMessage(
            LanguageService::Instance().GetStringByKey("UIMain.TextUnavailable", "此功能尚未開放"));
        return false;
    }
    engine::Engine::Current().Scenes().LoadAdditive(sceneName);
    return true;
}
