// The message box: queueing, the two forms, the back key, handlers and the loading overlay.
#include "OverlayFixture.h"

#include "Language/LanguageService.h"
#include "Scripts/Utils/ActionManager.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST_F(OverlayTest, QueuedMessagesComeUpOneAfterAnotherOldestFirst) {
    std::vector<std::string> handled;
    for (const char* text : {"第一則", "第二則", "第三則"})
        MessagePanel::ShowMessage(text, [&handled, text] { handled.push_back(text); });
    EXPECT_EQ(MessagePanel::QueueCount(), 3u);
    harness.StepFrame();
    for (const char* text : {"第一則", "第二則", "第三則"}) {
        ASSERT_TRUE(Loaded("Message"));
        EXPECT_EQ(BoxText(), text);
        EXPECT_TRUE(MessagePanel::IsShow());
        EXPECT_TRUE(Visible("Message", "Panel_Message/Button_Enter"));
        EXPECT_FALSE(Visible("Message", "Panel_Message/Button_Ok"));
        EXPECT_FALSE(Visible("Message", "Panel_Message/Button_Cancel"));
        TapBox("Panel_Message/Button_Enter");
        EXPECT_EQ(handled.back(), text) << "each box runs its handler before the next one loads";
        harness.StepFrame(); // the box goes and the next one comes in the same frame
    }
    EXPECT_FALSE(Loaded("Message"));
    EXPECT_EQ(MessagePanel::QueueCount(), 0u);
    EXPECT_EQ(handled, (std::vector<std::string>{"第一則", "第二則", "第三則"}));
}

TEST_F(OverlayTest, TheBackKeyOnEachFormOfBox) {
    struct Case {
        const char* name;
        bool okCancel;
        bool withHandler;
        bool staysUp;
        const char* ran;
        int clicks;
    };
    const Case cases[] = {
        {"one button, no handler: closes", false, false, false, "", 1},
        {"one button with a handler: acts as its OK", false, true, false, "ok", 1},
        {"OK/Cancel: acts as Cancel", true, true, false, "cancel", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ran;
        MessagePanel::Action ok, cancel;
        if (c.withHandler) {
            ok = [&] { ran += "ok"; };
            cancel = [&] { ran += "cancel"; };
        }
        if (c.okCancel) MessagePanel::ShowOkCancel("確定嗎？", ok, cancel);
        else MessagePanel::ShowMessage("注意", ok);
        harness.StepFrame();
        ASSERT_TRUE(Loaded("Message"));
        ActionManager* actions = ActionManager::Instance();
        const std::size_t stackWithBox = actions->BackHandlerCount();
        const int clicksBefore = Clicks();
        actions->Back();
        harness.StepFrame();
        EXPECT_EQ(Loaded("Message"), c.staysUp);
        EXPECT_EQ(MessagePanel::IsShow(), c.staysUp);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(Clicks() - clicksBefore, c.clicks);
        EXPECT_EQ(actions->BackHandlerCount(), c.staysUp ? stackWithBox : stackWithBox - 1);
        MessagePanel::CloseAll();
        harness.StepFrame();
        ASSERT_FALSE(Loaded("Message"));
    }
}

TEST_F(OverlayTest, OkCancelShowsBothButtonsWithTheirLabelsAndRunsOneHandler) {
    std::string ran;
    MessagePanel::ShowOkCancel(
        "要登出嗎？", [&] { ran += "ok"; }, [&] { ran += "cancel"; }, "登出");
    harness.StepFrame();
    EXPECT_TRUE(Visible("Message", "Panel_Message/Button_Ok"));
    EXPECT_TRUE(Visible("Message", "Panel_Message/Button_Cancel"));
    EXPECT_FALSE(Visible("Message", "Panel_Message/Button_Enter"));
    auto label = [&](const char* button) {
        return InScene("Message", (std::string("Panel_Message/") + button + "/Text").c_str())
            ->GetComponent<engine::Text>()
            ->text;
    };
    EXPECT_EQ(label("Button_Ok"), "登出");
    EXPECT_EQ(label("Button_Cancel"), "取消") << "an empty label keeps the asset's";
    TapBox("Panel_Message/Button_Ok");
    harness.StepFrame();
    EXPECT_EQ(ran, "ok");
    EXPECT_EQ(Clicks(), 1) << "every button plays the click first";
    EXPECT_FALSE(Loaded("Message"));
    EXPECT_EQ(ActionManager::Instance()->BackHandlerCount(), 0u) << "the box's back action went with it";
}

TEST_F(OverlayTest, DefaultLabelsFollowTheInterfaceLanguageAndGivenLabelsWin) {
    LanguageService::Instance().SetLanguage(LanguageInfo("English"));
    MessagePanel::ShowOkCancel("Sign out?", {}, {}, "", "Stay");
    MessagePanel::ShowMessage("Saved.");
    harness.StepFrame();
    auto label = [&](const char* button) {
        return InScene("Message", (std::string("Panel_Message/") + button + "/Text").c_str())
            ->GetComponent<engine::Text>()
            ->text;
    };
    EXPECT_EQ(label("Button_Ok"), "OK");
    EXPECT_EQ(label("Button_Cancel"), "Stay");
    TapBox("Panel_Message/Button_Ok");
    harness.StepFrame();
    EXPECT_EQ(label("Button_Enter"), "Got it");
}

TEST_F(OverlayTest, AHandlerThatQueuesABoxSeesItAfterTheCurrentOneHasGone) {
    engine::NodeId firstBox = 0;
    MessagePanel::ShowMessage("歡迎回來", [&] {
        EXPECT_TRUE(Loaded("Message"));
        MessagePanel::ShowMessage("今日挑戰");
        EXPECT_EQ(BoxText(), "歡迎回來") << "the new request waits";
    });
    harness.StepFrame();
    firstBox = InScene("Message", "")->Id();
    TapBox("Panel_Message/Button_Enter");
    harness.StepFrame();
    ASSERT_TRUE(Loaded("Message"));
    EXPECT_NE(InScene("Message", "")->Id(), firstBox);
    EXPECT_EQ(BoxText(), "今日挑戰");
    EXPECT_EQ(MessagePanel::QueueCount(), 1u);
}

TEST_F(OverlayTest, ADoublePressRunsTheHandlerOnceAndClosesOneBox) {
    int runs = 0;
    MessagePanel::ShowMessage("一", [&] { ++runs; });
    MessagePanel::ShowMessage("二");
    harness.StepFrame();
    auto* enter = InScene("Message", "Panel_Message/Button_Enter")->GetComponent<engine::Button>();
    enter->Press();
    enter->Press();
    ActionManager::Instance()->Back();
    harness.StepFrame();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(BoxText(), "二") << "the second box was not skipped";
    EXPECT_EQ(MessagePanel::QueueCount(), 1u);
}

TEST_F(OverlayTest, AHandlerThatThrowsStillClosesTheBox) {
    MessagePanel::ShowMessage("錯誤", [] { throw std::runtime_error("handler failed"); });
    harness.StepFrame();
    TapBox("Panel_Message/Button_Enter");
    harness.StepFrame();
    EXPECT_FALSE(Loaded("Message"));
    EXPECT_FALSE(MessagePanel::IsShow());
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Exception, "handler failed"));
}

TEST_F(OverlayTest, CloseAllDropsEveryBoxWithoutRunningHandlers) {
    int runs = 0;
    MessagePanel::ShowMessage("一", [&] { ++runs; });
    MessagePanel::ShowOkCancel(
        "二", [&] { ++runs; }, [&] { ++runs; });
    harness.StepFrame();
    MessagePanel::CloseAll();
    harness.StepFrames(2);
    EXPECT_FALSE(Loaded("Message"));
    EXPECT_EQ(MessagePanel::QueueCount(), 0u);
    ActionManager::Instance()->Back(); // the closed box's back action does nothing now
    harness.StepFrames(2);
    EXPECT_FALSE(Loaded("Message"));
    EXPECT_EQ(runs, 0);

    MessagePanel::ShowMessage("三");
    harness.StepFrame();
    EXPECT_EQ(BoxText(), "三");
}

TEST_F(OverlayTest, ABoxUnderTheLoadingOverlayTurnsOnItsOwnInputAndCanBePressed) {
    engine::Node* ownInput = nullptr;
    int runs = 0;
    LoadingPanel::Show();
    MessagePanel::ShowMessage("連線失敗", [&] { ++runs; });
    harness.StepFrame();
    ownInput = InScene("Message", "EventSystem");
    ASSERT_TRUE(ownInput);
    EXPECT_TRUE(ownInput->ActiveInHierarchy());
    TapBase();
    EXPECT_EQ(baseClicks, 0);
    TapBox("Panel_Message/Button_Enter");
    EXPECT_EQ(runs, 1);
    LoadingPanel::Close();
    EXPECT_TRUE(baseDispatcher->Enabled());

    MessagePanel::ShowMessage("有網路");
    harness.StepFrame();
    EXPECT_FALSE(InScene("Message", "EventSystem")->ActiveInHierarchy()) << "the screen's own input serves";
}

TEST_F(OverlayTest, ABoxTakenAwayByAScreenChangeIsReplacedByTheNewestRequest) {
    MessagePanel::ShowMessage("舊的一");
    MessagePanel::ShowMessage("舊的二");
    harness.StepFrame();
    ASSERT_TRUE(harness.LoadScene("Gallery")); // the box goes, the flag stays
    EXPECT_TRUE(MessagePanel::IsShow());
    MessagePanel::ShowMessage("新的");
    harness.StepFrame();
    EXPECT_EQ(BoxText(), "新的");
    EXPECT_EQ(MessagePanel::QueueCount(), 1u);
}

} // namespace
