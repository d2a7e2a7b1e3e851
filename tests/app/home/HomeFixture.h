#pragma once
// The home screen booted against scripted server answers: a small catalogue from "update", an
// "enter" and a "news" answer, and a stored login when asked for.
#include "app/launch/AppScreenFixture.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/HomePanel.h"
#include "ui/Button.h"

class HomeTest : public AppScreenTest {
protected:
    static constexpr const char* MAIN = "Main";
    static constexpr const char* GAMES =
        R"([{"group_index": 0, "index": 0, "caption": "箭頭滑一滑", "level": "5", "second": 60},
            {"group_index": 1, "index": 4, "caption": "順序記憶", "sort": 1}])";

    /// The server's answers, scripted by the first Open(); tests change them before that.
    std::string updateAnswer = std::string(R"({"data_versions": ["g1"], "games": )") + GAMES +
                               R"(, "slogans": ["每天進步一點點"],
                                    "systems": [{"key": "notification_train", "value": "3"}]})";
    std::string enterAnswer = R"({"analyze": 1})";
    std::string newsAnswer = R"({"news": []})";
    std::string analyzeAnswer = R"({"radar_1": [0.62, 0.48, 0.71, 0.55, 0.4, 0.66],
                                    "radar_2": [0.5, 0.5, 0.5, 0.5, 0.5, 0.5], "ages": [34, 41.5, 29, 38, 45, 36]})";

    /// A login as a sign-in leaves it: tokens in the credential store, the account in the settings.
    void StoreLogin(const std::string& account = "amy") {
        fakes.secureStore->SetString("access_token", "acc-1");
        fakes.secureStore->SetString("refresh_token", "ref-1");
        fakes.secureStore->SetString("authorization", "Bearer acc-1");
        fakes.settings->SetString("account", account);
    }

    /// Loads "Main" and steps until its opening has settled (requests answered, boxes queued).
    void Open() {
        if (!scripted_) {
            Answer("update", updateAnswer);
            Answer("enter", enterAnswer);
            Answer("news", newsAnswer);
            Answer("analyze", analyzeAnswer);
            scripted_ = true;
        }
        ASSERT_TRUE(harness.Boot(MAIN));
        Settle();
        StepUntil([] { return !LoadingPanel::IsShow(); }, 300);
        Settle();
    }

    /// Forgets the requests made so far; the next Open() scripts the answers again.
    void ForgetRequests() {
        fakes.http->Clear();
        scripted_ = false;
    }

    /// Confirms every box that comes up (the greeting, news) until none is left.
    void ConfirmAllBoxes() {
        for (int i = 0; i < 10 && NextBox() != "<no box>"; ++i) ConfirmBox();
    }

    HomePanel* Home() { return harness.Scenes().FindFirst<HomePanel>(true); }
    engine::Node* Root() { return InScene(MAIN, ""); }
    engine::Button* TabButton(const char* name) {
        return Get<engine::Button>(MAIN, std::string("Panel/Panel_Bottom/") + name);
    }
    std::string TextOf(const std::string& path) {
        auto* text = Get<engine::Text>(MAIN, path);
        return text ? text->text : "<missing " + path + ">";
    }

private:
    bool scripted_ = false;
};
