#pragma once
// An animation clip: curves of keyframes on channels of a node or of nodes below it.
//
// File assets/Animations/<name>.json:
//   { "length": 0.3,                 (optional; default: the last key's time)
//     "loop": false,                 (optional)
//     "curves": [
//       { "path": "",                (node below the animated one, "" = itself; missing = skipped)
//         "channel": "color.a",      (see below)
//         "relative": false,         (position only: values are offsets from where the node is)
//         "keys": [[0, 0, "out"], [0.3, 1]] } ] }   ([time, value, ease] or {"t","v","ease"})
//
// Channels: "position.x", "position.y" (anchored position), "scale.x", "scale.y", "rotation.z"
// (degrees), "color.r", "color.g", "color.b", "color.a" (each channel of the node's Graphic
// separately), "opacity" (the node's OpacityGroup alpha), "active" (>= 0.5 is active).
// A clip writes only the channels it has curves for. Before the first key a curve holds the
// first value, after the last key the last value.
// Eases name how the segment from a key to the next one runs: "linear" (default), "in", "out",
// "inOut" (cubic), "outBack" (overshoots a little), "step" (holds until the next key).
#include "core/Json.h"
#include "core/Node.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AnimChannel {
    PositionX,
    PositionY,
    ScaleX,
    ScaleY,
    RotationZ,
    ColorR,
    ColorG,
    ColorB,
    ColorA,
    Opacity,
    Active
};
enum class Ease { Linear, In, Out, InOut, OutBack, Step };

struct Keyframe {
    float time = 0;
    float value = 0;
    Ease ease = Ease::Linear;
};

struct AnimCurve {
    std::string path;
    AnimChannel channel = AnimChannel::PositionX;
    bool relative = false;
    std::vector<Keyframe> keys; ///< sorted by time

    float Evaluate(float time) const;
};

/// What a player remembers between samples: the offsets relative curves last wrote, per node.
struct ClipSampleState {
    std::map<NodeId, Vec2> offsets;
};

class AnimationClip {
public:
    /// The clip asset "Animations/<name>" (a name with a '/' is taken as the asset path), parsed
    /// once per assets folder. nullptr (logged) when missing or malformed.
    static std::shared_ptr<const AnimationClip> Load(std::string_view name);
    /// Parses clip JSON; nullopt with `error` set when it is not a valid clip.
    static std::optional<AnimationClip> Parse(const JsonValue& json, std::string name, std::string* error = nullptr);

    const std::string& Name() const { return name_; }
    float Length() const { return length_; }
    bool Loop() const { return loop_; }
    const std::vector<AnimCurve>& Curves() const { return curves_; }

    /// Writes every curve's value at `time` (seconds, clamped to 0..Length) onto `root` and the
    /// nodes below it.
    void Sample(Node* root, float time, ClipSampleState& state) const;

    static float ApplyEase(Ease ease, float t);

private:
    std::string name_;
    float length_ = 0;
    bool loop_ = false;
    std::vector<AnimCurve> curves_;
};

} // namespace engine
