#pragma once
// Drives the app's screens in an end-to-end test, where answers come in real time: frames run
// with short real pauses until a condition holds, nodes are found by scene and path, and the
// message box is read and confirmed.
#include "app/support/AppTestSupport.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace e2etest {

class ScreenDriver {
public:
    ScreenDriver(engine::Harness& harness, engine::InputDriver& input) : harness_(harness), input_(input) {}

    bool Wait(const std::function<bool()>& done, double realSeconds = 30) {
        return apptest::StepForRealTime(harness_, done, realSeconds);
    }
    /// No request on its way and no loading overlay.
    bool Settled() { return Restful::Instance()->PendingCount() == 0 && !LoadingPanel::IsShow(); }

    engine::Node* InScene(const char* scene, const std::string& path) {
        return apptest::InScene(harness_, scene, path);
    }
    template <class T> T* Get(const char* scene, const std::string& path) {
        return apptest::InSceneComponent<T>(harness_, scene, path);
    }
    /// Taps a node that must be shown.
    void Tap(const char* scene, const std::string& path) {
        harness_.StepFrames(2);
        engine::Node* node = InScene(scene, path);
        ASSERT_TRUE(node && node->ActiveInHierarchy()) << scene << ": " << path;
        input_.Tap(engine::InputDriver::CenterOf(node));
    }
    /// Waits for the next message box and returns its text ("<no box>" when none came).
    std::string NextBox(double realSeconds = 10) {
        Wait([this] { return MessagePanel::IsShow() && InScene("Message", "Panel_Message/Text_Content"); },
             realSeconds);
        auto* text = Get<engine::Text>("Message", "Panel_Message/Text_Content");
        return text ? text->text : "<no box>";
    }
    /// Presses the box's OK, or its one button.
    void ConfirmBox() {
        for (const char* path : {"Panel_Message/Button_Enter", "Panel_Message/Button_Ok"})
            if (engine::Node* button = InScene("Message", path); button && button->ActiveInHierarchy()) {
                input_.Tap(engine::InputDriver::CenterOf(button));
                break;
            }
        harness_.StepFrames(3);
    }
    /// Confirms the boxes that come up (greeting, news) until none is left.
    void ConfirmBoxes() {
        while (NextBox(1.5) != "<no box>") ConfirmBox();
    }

private:
    engine::Harness& harness_;
    engine::InputDriver& input_;
};

} // namespace e2etest
