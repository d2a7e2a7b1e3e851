/*
 * Turns clip JSON into curves of time-sorted keys and writes their values onto a node and the
 * nodes below it. Load turns a name into an asset path, answers repeats from a process-wide cache
 * and otherwise hands the JSON to Parse, which rejects the whole clip at the first bad curve or
 * key. Sample evaluates the curves at one moment and stores each value in the target's rect,
 * Graphic, OpacityGroup or active flag. Loaded clips are shared as const, so what relative curves
 * last wrote is kept in the caller's ClipSampleState.
 */
#include "anim/AnimationClip.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Assets.h"
#include "ui/Graphic.h"
#include "ui/OpacityGroup.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

struct ChannelName {
    const char* name;
    AnimChannel channel;
};
constexpr ChannelName CHANNELS[] = {
    {"position.x", AnimChannel::PositionX}, {"position.y", AnimChannel::PositionY}, {"scale.x", AnimChannel::ScaleX},
    {"scale.y", AnimChannel::ScaleY},       {"rotation.z", AnimChannel::RotationZ}, {"color.r", AnimChannel::ColorR},
    {"color.g", AnimChannel::ColorG},       {"color.b", AnimChannel::ColorB},       {"color.a", AnimChannel::ColorA},
    {"opacity", AnimChannel::Opacity},      {"active", AnimChannel::Active},
};

// A missing ease arrives as an empty string and means linear; an unknown word gives nullopt, which
// makes ParseKey refuse the key.
std::optional<Ease> ParseEase(const std::string& s) {
    if (s.empty() || s == "linear") return Ease::Linear;
    if (s == "in") return Ease::In;
    if (s == "out") return Ease::Out;
    if (s == "inOut") return Ease::InOut;
    if (s == "outBack") return Ease::OutBack;
    if (s == "step") return Ease::Step;
    return std::nullopt;
}

bool ParseKey(const JsonValue& k, Keyframe& out) {
    std::string ease;
    if (k.is_array() && k.size() >= 2 && k[0].is_number() && k[1].is_number()) {
        out.time = k[0].get<float>();
        out.value = k[1].get<float>();
        // A third element that is not a string is ignored, so [0.3, 1, 5] is a linear key.
        if (k.size() >= 3 && k[2].is_string()) ease = k[2].get<std::string>();
    } else if (k.is_object() && k.contains("t") && k.contains("v") && k["t"].is_number() && k["v"].is_number()) {
        out.time = k["t"].get<float>();
        out.value = k["v"].get<float>();
        ease = JsonString(k, "ease");
    } else {
        return false;
    }
    auto e = ParseEase(ease);
    // Times must be finite because the sort and the search in Evaluate need a proper order, and
    // infinite neighbours would give no usable progress between them.
    if (!e || !std::isfinite(out.time) || !std::isfinite(out.value) || out.time < 0) return false;
    out.ease = *e;
    return true;
}

// Entries are not removed, so a loaded clip stays in memory and a later change to its asset is not
// seen until the process restarts.
std::map<std::string, std::shared_ptr<const AnimationClip>>& Cache() {
    static std::map<std::string, std::shared_ptr<const AnimationClip>> cache;
    return cache;
}

} // namespace

float AnimationClip::ApplyEase(Ease ease, float t) {
    // Callers may pass progress outside 0..1. The input is limited here, but the result is not:
    // OutBack goes above 1.
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::In: return t * t * t;
        case Ease::Out: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        // The two halves meet at t = 0.5, where both give 0.5: 4 * 0.125 on the left and 1 - 1 / 2
        // on the right.
        case Ease::InOut: return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.f) / 2;
        case Ease::OutBack: {
            const float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            // At t = 0.6, u is -0.4 and the result is about 1.10, so the value passes its target
            // by a tenth of the change before it settles back to 1.
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::Step: return t >= 1 ? 1.f : 0.f;
    }
    return t;
}

float AnimCurve::Evaluate(float time) const {
    if (keys.empty()) return 0;
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The two returns above leave a time strictly between the first and last key, so a later key
    // exists and it has a predecessor. When several keys share the requested time, the last of
    // them becomes the start of the segment.
    auto next = std::upper_bound(keys.begin(), keys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    float span = b.time - a.time;
    float u = span > 0 ? (time - a.time) / span : 1.f;
    // The earlier key's ease shapes the segment. With keys [0, 0, "out"] and [0.3, 1] at time
    // 0.15, u is 0.5, the ease gives 1 - 0.125, and the value is 0.875.
    return a.value + (b.value - a.value) * AnimationClip::ApplyEase(a.ease, u);
}

std::optional<AnimationClip> AnimationClip::Parse(const JsonValue& json, std::string name, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<AnimationClip> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!json.is_object()) return fail("a clip must be a JSON object");
    auto curves = json.find("curves");
    if (curves == json.end() || !curves->is_array()) return fail("\"curves\" must be an array");
    AnimationClip clip;
    clip.name_ = std::move(name);
    clip.loop_ = JsonBool(json, "loop", false);
    float lastKey = 0;
    for (std::size_t i = 0; i < curves->size(); ++i) {
        const JsonValue& c = (*curves)[i];
        std::string where = "curve " + std::to_string(i);
        if (!c.is_object()) return fail(where + " is not an object");
        AnimCurve curve;
        curve.path = JsonString(c, "path");
        std::string channel = JsonString(c, "channel");
        auto found = std::find_if(std::begin(CHANNELS), std::end(CHANNELS),
                                  [&](const ChannelName& n) { return channel == n.name; });
        if (found == std::end(CHANNELS)) return fail(where + ": unknown channel \"" + channel + "\"");
        curve.channel = found->channel;
        curve.relative = JsonBool(c, "relative", false);
        auto keys = c.find("keys");
        // Refusing an empty list is what lets the back() call below count on a key being there.
        if (keys == c.end() || !keys->is_array() || keys->empty())
            return fail(where + ": \"keys\" must be a non-empty array");
        for (std::size_t k = 0; k < keys->size(); ++k) {
            Keyframe key;
            if (!ParseKey((*keys)[k], key))
                return fail(where + ", key " + std::to_string(k) + " is not [time, value, ease]");
            curve.keys.push_back(key);
        }
        // Keys may be listed in any order. Stability keeps keys of equal time in file order, so
        // two keys at one time make a jump from the first listed to the second.
        std::stable_sort(curve.keys.begin(), curve.keys.end(),
                         [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
        lastKey = std::max(lastKey, curve.keys.back().time);
        clip.curves_.push_back(std::move(curve));
    }
    clip.length_ = JsonFloat(json, "length", lastKey);
    // The negated comparison also catches NaN. A valid length is kept even when it is shorter than
    // the last key; Sample then stops at that length and does not reach the later keys.
    if (!(clip.length_ >= 0) || !std::isfinite(clip.length_)) clip.length_ = lastKey;
    return clip;
}

std::shared_ptr<const AnimationClip> AnimationClip::Load(std::string_view name) {
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || name.empty()) return nullptr;
    // "card_fadein" becomes "Animations/card_fadein", while "fx/glow" is used as it stands.
    std::string path = name.find('/') == std::string_view::npos ? "Animations/" + std::string(name) : std::string(name);
    // The root folder is part of the key, so the same path under another assets folder gets its
    // own entry.
    std::string key = engine->GetAssets().RootDir().string() + "|" + path;
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto json = engine->GetAssets().ReadJson(path);
    if (!json) return nullptr; // ReadJson logged it
    std::string clipName(path.substr(path.rfind('/') + 1));
    std::string error;
    auto clip = Parse(*json, clipName, &error);
    if (!clip) {
        Log::Error("Animation clip '" + path + "': " + error);
        return nullptr;
    }
    auto shared = std::make_shared<const AnimationClip>(std::move(*clip));
    // Only a parsed clip is stored. A missing or malformed one is read and reported again on the
    // next Load.
    cache[key] = shared;
    return shared;
}

void AnimationClip::Sample(Node* root, float time, ClipSampleState& state) const {
    if (!root) return;
    time = std::clamp(time, 0.f, length_);
    for (const AnimCurve& c : curves_) {
        // Paths are looked up again on every sample, so a node that appears later is picked up. A
        // path that finds nothing skips its own curve and leaves the others working.
        Node* n = c.path.empty() ? root : root->FindOrNull(c.path);
        if (!n) continue;
        float v = c.Evaluate(time);
        RectTransform& r = n->Rect();
        switch (c.channel) {
            case AnimChannel::PositionX:
            case AnimChannel::PositionY: {
                float& pos = c.channel == AnimChannel::PositionX ? r.anchoredPosition.x : r.anchoredPosition.y;
                if (c.relative) {
                    // Move by the change of offset, so code that moves the node in between is kept.
                    Vec2& last = state.offsets[n->Id()];
                    float& lastAxis = c.channel == AnimChannel::PositionX ? last.x : last.y;
                    // If the last offset was 4 and the curve now says 10, the node moves by 6 from
                    // wherever it currently is. The axis is remembered afterwards, so sampling the
                    // same time twice adds nothing.
                    pos += v - lastAxis;
                    lastAxis = v;
                } else {
                    pos = v;
                }
                break;
            }
            case AnimChannel::ScaleX: r.localScale.x = v; break;
            case AnimChannel::ScaleY: r.localScale.y = v; break;
            case AnimChannel::RotationZ: r.rotationZ = v; break;
            case AnimChannel::ColorR:
            case AnimChannel::ColorG:
            case AnimChannel::ColorB:
            case AnimChannel::ColorA: {
                Graphic* g = n->GetComponent<Graphic>();
                // Without a Graphic, a color curve has no effect.
                if (!g) break;
                float& ch = c.channel == AnimChannel::ColorR   ? g->color.r
                            : c.channel == AnimChannel::ColorG ? g->color.g
                            : c.channel == AnimChannel::ColorB ? g->color.b
                                                               : g->color.a;
                ch = v;
                break;
            }
            case AnimChannel::Opacity:
                // Limited to 0..1 because an overshooting ease can leave that range; position,
                // scale and color values are written unlimited.
                if (auto* group = n->GetComponent<OpacityGroup>()) group->alpha = Clamp01(v);
                break;
            case AnimChannel::Active:
                // SetActive is called only when the state changes, not on each sample.
                if (n->ActiveSelf() != (v >= 0.5f)) n->SetActive(v >= 0.5f);
                break;
        }
    }
}

} // namespace engine
