#pragma once
// Plays one clip at a time from a set of named clips onto a node: the playback shared by
// Animation and Animator. Time advances by the game clock's frame delta; a clip that reaches its
// end holds its last frame and stops (a looping clip wraps). Starting a clip samples its first
// frame at once; the frame it starts in does not advance it.
#include "anim/AnimationClip.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class ClipPlayer {
public:
    /// Adds (or replaces) a clip under `name`.
    void Add(std::string name, std::shared_ptr<const AnimationClip> clip);
    const AnimationClip* Find(std::string_view name) const;
    std::vector<std::string> Names() const;

    /// Starts `name` from its beginning on `root`; false (logged with `owner`) when unknown.
    bool Play(Node* root, std::string_view name, std::string_view owner);
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    bool IsPlaying(std::string_view name) const { return playing_ && current_ == name; }
    const std::string& CurrentClip() const { return current_; }
    float CurrentTime() const { return time_; }

    /// Writes clip `name` at `time` onto `root` without changing what plays.
    bool Sample(Node* root, std::string_view name, float time);

    /// Advances the playing clip by `dt` seconds and writes it.
    void Advance(Node* root, float dt, std::uint64_t frame);

private:
    std::vector<std::pair<std::string, std::shared_ptr<const AnimationClip>>> clips_;
    std::shared_ptr<const AnimationClip> playingClip_;
    std::string current_;
    float time_ = 0;
    bool playing_ = false;
    std::uint64_t startFrame_ = 0;
    ClipSampleState state_;
};

} // namespace engine
