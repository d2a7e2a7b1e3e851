#pragma once
// Named clips on a node: Play(name) or Play() (the default clip), Stop, IsPlaying, and Sample(name,
// time) to put the node at a moment of a clip (time 0 = the clip's first frame). With
// playAutomatically, the default clip starts each time the node becomes active (hide and show
// restarts it). Clips advance in the Update stage by the game clock and hold their last frame.
//
// Scene props: "clips" (names of clip assets, or {"name": .., "clip": asset} objects), "clip"
// (the default; else the first), "playAutomatically" (default true).
#include "anim/ClipPlayer.h"
#include "core/Component.h"

namespace engine {

class Animation : public Component {
    ENGINE_COMPONENT(Animation)
public:
    bool playAutomatically = true;

    /// Adds a clip asset by name ("card_fadein" = assets/Animations/card_fadein.json); false when
    /// it cannot be loaded.
    bool AddClip(std::string_view assetName, std::string name = {});
    void AddClip(std::shared_ptr<const AnimationClip> clip, std::string name = {});
    bool HasClip(std::string_view name) const { return player_.Find(name) != nullptr; }
    const AnimationClip* GetClip(std::string_view name) const { return player_.Find(name); }
    const std::string& DefaultClip() const { return defaultClip_; }
    void SetDefaultClip(std::string name) { defaultClip_ = std::move(name); }

    /// Starts the default clip; false when there is none.
    bool Play();
    /// Starts `name` from its beginning (stopping any other); false when unknown.
    bool Play(std::string_view name);
    void Stop() { player_.Stop(); }
    bool IsPlaying() const { return player_.IsPlaying(); }
    bool IsPlaying(std::string_view name) const { return player_.IsPlaying(name); }
    /// Writes clip `name` ("" = default) at `time` seconds onto the node; playback is unchanged.
    bool Sample(std::string_view name, float time);

    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    ClipPlayer player_;
    std::string defaultClip_;
};

} // namespace engine
