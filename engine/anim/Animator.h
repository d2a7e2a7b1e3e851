#pragma once
// Trigger-driven clips: SetTrigger(name) plays the clip mapped to that trigger (a covering
// transition, a state change). An optional entry clip plays each time the node becomes active.
// Scene props: "clips" (as Animation), "triggers" ({"Start": "clip name"}), "entry" (clip name).
#include "anim/ClipPlayer.h"
#include "core/Component.h"

#include <map>

namespace engine {

class Animator : public Component {
    ENGINE_COMPONENT(Animator)
public:
    /// Maps `trigger` to clip `clip` (a clip asset loaded when not yet known).
    void MapTrigger(std::string trigger, std::string clip);
    /// Plays the clip mapped to `trigger`; false (logged) when there is none.
    bool SetTrigger(std::string_view trigger);
    bool IsPlaying() const { return player_.IsPlaying(); }
    const std::string& CurrentClip() const { return player_.CurrentClip(); }

    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void EnsureClip(const std::string& name);
    ClipPlayer player_;
    std::map<std::string, std::string, std::less<>> triggers_;
    std::string entry_;
};

} // namespace engine
