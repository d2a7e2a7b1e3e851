/*
 * Keeps a node's named clips in a ClipPlayer, plus the name of a default clip that calls without a
 * name fall back on. Clips come in through AddClip, called directly or from scene props in
 * Configure. OnEnable may then start the default, Update moves the playing clip on, and OnDisable
 * stops it.
 */
#include "anim/Animation.h"

#include "core/Clock.h"

namespace engine {

namespace {
std::string ClipNameOf(std::string_view assetName) {
    // "ui/fade" gives "fade"; a name without a slash is kept whole.
    auto slash = assetName.rfind('/');
    return std::string(slash == std::string_view::npos ? assetName : assetName.substr(slash + 1));
}
} // namespace

bool Animation::AddClip(std::string_view assetName, std::string name) {
    auto clip = AnimationClip::Load(assetName);
    if (!clip) return false;
    AddClip(std::move(clip), name.empty() ? ClipNameOf(assetName) : std::move(name));
    return true;
}

void Animation::AddClip(std::shared_ptr<const AnimationClip> clip, std::string name) {
    if (!clip) return;
    if (name.empty()) name = clip->Name();
    // The first clip added becomes the default. The name is copied here because the next line
    // moves it away.
    if (defaultClip_.empty()) defaultClip_ = name;
    player_.Add(std::move(name), std::move(clip));
}

bool Animation::Play() { return !defaultClip_.empty() && Play(defaultClip_); }

bool Animation::Play(std::string_view name) {
    if (name.empty()) return Play();
    return player_.Play(GetNode(), name, GetNode() ? GetNode()->Path() : "Animation");
}

bool Animation::Sample(std::string_view name, float time) {
    return player_.Sample(GetNode(), name.empty() ? std::string_view(defaultClip_) : name, time);
}

void Animation::Configure(const JsonValue& props) {
    playAutomatically = JsonBool(props, "playAutomatically", playAutomatically);
    if (auto it = props.find("clips"); it != props.end() && it->is_array()) {
        for (const JsonValue& c : *it) {
            if (c.is_string()) AddClip(c.get<std::string>());
            else if (c.is_object()) AddClip(JsonString(c, "clip", JsonString(c, "name")), JsonString(c, "name"));
        }
    }
    // Read after the "clips" list, so it overrides the first-clip default and does not load a clip
    // the list already added under that name.
    if (std::string def = JsonString(props, "clip"); !def.empty()) {
        if (!HasClip(def)) AddClip(def);
        defaultClip_ = def;
    }
}

void Animation::OnEnable() {
    if (playAutomatically) Play();
}

void Animation::OnDisable() { player_.Stop(); }

void Animation::Update() { player_.Advance(GetNode(), Time::deltaTime(), Time::frameCount()); }

ENGINE_REGISTER_COMPONENT(Animation)

} // namespace engine
