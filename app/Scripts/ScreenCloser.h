#pragma once
// The close action of a small screen loaded on top of the others ("Info", "ResetPassword"):
// the click sound, then the screen starts unloading. Bound to the screen's back button and
// pushed onto the back stack, so the device's back key closes the screen too; running it pops
// it again. A screen that goes some other way (a screen change) takes it off in Release.
//
//   closer.Bind(Define::SCENE_INFO, root->Find("Button_Back"));   // when the screen opens
//   closer.Close();                                                // e.g. the OK of "修改成功"
//   closer.Release();                                              // OnDestroy
//
// Main thread only.
#include "core/Node.h"

#include <functional>
#include <string>

class ScreenCloser {
public:
    /// Makes the action for `sceneName`, binds it to `backButton` (a Button; may be null) and
    /// pushes it.
    void Bind(std::string sceneName, engine::Node* backButton);
    /// Runs the close action once; later calls do nothing.
    void Close();
    /// Pops the action when it is still on the back stack.
    void Release();

private:
    std::function<void()> closeAction;
    bool pushed_ = false;
};
