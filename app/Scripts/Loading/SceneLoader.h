#pragma once
// Changes the screen behind a covering transition: the next screen loads in the background while
// the transition picture covers this one, and takes over once `transitionTime` has passed.
//
// The template Prefabs/SceneLoader carries it with its transition picture. Refs: "trainsition"
// (the node whose Animator plays the trigger "Start" to cover and "End" to uncover; default: the
// first Animator below this node). Props: "transitionTime" (seconds, default 0.4).
//
// A screen that cannot be loaded leaves this one as it was (uncovered, logged). Main thread only.
#include "core/Component.h"
#include "core/Routine.h"

#include <memory>
#include <string>

namespace engine {
class Animator;
class SceneOperation;
} // namespace engine

class SceneLoader : public engine::Component {
    ENGINE_COMPONENT(SceneLoader)
public:
    /// Seconds between covering this screen and letting the next one take over.
    float transitionTime = 0.4f;

    /// Starts the transition load of `sceneName`; ignored (logged) while one is running.
    void LoadScene(const std::string& sceneName);
    /// Whether a transition load is running (until the next screen has taken over).
    bool IsLoading() const;
    /// Whether the transition picture ("Transition") covers the screen, even partly (while it
    /// comes or goes).
    bool IsCovering() const;
    /// Whether any loaded screen's transition picture covers the screen.
    static bool AnyCovering();
    /// The animator of the transition picture, or nullptr.
    engine::Animator* Trainsition() const;

    void Configure(const engine::JsonValue& props) override;
    void OnCreate() override;

private:
    engine::Routine LoadRoutine(std::string sceneName);

    engine::NodeRef trainsition_;
    engine::RoutineHandle loading_;
    std::shared_ptr<engine::SceneOperation> operation_;
};
