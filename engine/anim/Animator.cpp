/*
 * Plays clips in answer to named triggers: triggers_ maps a trigger to a clip name, and the
 * ClipPlayer plays that clip. Configure loads clips and fills the map, OnEnable starts the entry
 * clip if one is set, Update moves playback on and OnDisable stops it. A new trigger replaces the
 * playing clip at once, without blending or queueing.
 */
#include "anim/Animator.h"

#include "core/Clock.h"
#include "core/Log.h"

namespace engine {

void Animator::EnsureClip(const std::string& name) {
    if (name.empty() || player_.Find(name)) return;
    auto clip = AnimationClip::Load(name);
    // Stored under the exact text requested, including any folder, so triggers and the entry find
    // it by that same text.
    if (clip) player_.Add(name, std::move(clip));
}

void Animator::MapTrigger(std::string trigger, std::string clip) {
    // A failed load still leaves the mapping in place; SetTrigger then returns false from the
    // player.
    EnsureClip(clip);
    triggers_[std::move(trigger)] = std::move(clip);
}

bool Animator::SetTrigger(std::string_view trigger) {
    auto it = triggers_.find(trigger);
    std::string owner = GetNode() ? GetNode()->Path() : "Animator";
    if (it == triggers_.end()) {
        Log::Warning(owner + ": no animator trigger '" + std::string(trigger) + "'");
        return false;
    }
    return player_.Play(GetNode(), it->second, owner);
}

void Animator::Configure(const JsonValue& props) {
    if (auto it = props.find("clips"); it != props.end() && it->is_array())
        for (const JsonValue& c : *it)
            if (c.is_string()) EnsureClip(c.get<std::string>());
    if (auto it = props.find("triggers"); it != props.end() && it->is_object())
        for (auto& [trigger, clip] : it->items())
            if (clip.is_string()) MapTrigger(trigger, clip.get<std::string>());
    entry_ = JsonString(props, "entry", entry_);
    EnsureClip(entry_);
}

void Animator::OnEnable() {
    if (!entry_.empty()) player_.Play(GetNode(), entry_, GetNode() ? GetNode()->Path() : "Animator");
}

void Animator::OnDisable() { player_.Stop(); }

void Animator::Update() { player_.Advance(GetNode(), Time::deltaTime(), Time::frameCount()); }

ENGINE_REGISTER_COMPONENT(Animator)

} // namespace engine
