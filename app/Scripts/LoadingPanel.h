#pragma once
// The busy overlay shown while a server call is pending: the screen "Loading" loaded on top of
// whatever is open, with every input dispatcher switched off from Show() to the next Close().
//
//   LoadingPanel::Show();
//   Restful::Instance()->RequestAsync(Define::API_Rank, body, [](JsonValue r) { LoadingPanel::Close(); ...
//   });
//
// The static operations keep the running engine's overlay state under one lock, so they may be
// called from any thread; from a thread other than the main one, Show and Close are handed to the main thread
// (they touch scenes and dispatchers), while SetDetail and IsShow act at once.
//
// States: Close -> Show() -> Opening -> overlay created -> Open -> Close() -> Close.
// A Close() while Opening sets Closing: the overlay removes itself on its first frame. A Show()
// while Closing (overlay not created yet) goes back to Opening and the overlay stays.
//
// The component sits on the root of "Loading" (with the OpacityGroup it fades in); refs:
// "detailText" (Text), "panel" (the card around the spinner and the text), "spinner" (turned
// while shown).
#include "core/Component.h"
#include "core/Node.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class InputDispatcher;
class OpacityGroup;
} // namespace engine

class LoadingPanel : public engine::Component {
    ENGINE_COMPONENT(LoadingPanel)
public:
    enum class State { Close = 0, Opening = 1, Open = 2, Closing = 3 };

    /// Switches input off and raises the overlay; while it is up or coming up, only a non-empty
    /// `text` changes (the detail text).
    static void Show(const std::string& text = "");
    /// Switches input back on and lowers the overlay (or marks it Closing while it is coming up).
    static void Close();
    /// Changes the detail text (kept for the overlay when it is not up yet).
    static void SetDetail(const std::string& text);
    /// True while Opening or Open.
    static bool IsShow();
    static State CurrentState();

    void OnCreate() override;
    void Update() override;
    void OnDestroy() override;

    /// Seconds of the fade-in; degrees per second of the spinner.
    static constexpr float FADE_SECONDS = 0.2f;
    static constexpr float SPINNER_DEGREES_PER_SECOND = 300.f;

private:
    struct Remembered {
        engine::NodeRef node;
        engine::InputDispatcher* dispatcher = nullptr;
    };

    static void ShowOnMainThread(const std::string& text);
    static void CloseOnMainThread();
    /// What the static operations share, kept in the running engine's services.
    struct Shared {
        State state = State::Close;
        LoadingPanel* loadingPanel = nullptr;
        std::string detailString;
        std::vector<Remembered> eventSystemList;
    };
    /// The running engine's state; nullptr without an engine.
    static std::shared_ptr<Shared> Hand();

    static void DisableInput(Shared& hand);
    static void EnableInput(Shared& hand);
    /// Hands the detail text to the overlay object on the main thread, if it is still up then.
    static void PostDetail(const std::string& text);
    void SetDetailText(const std::string& text);
    engine::OpacityGroup* Group() const;

    inline static std::recursive_mutex lock_;

    float shownSeconds_ = 0;
};
