/*
 * Holds named clips and the playback position of one of them. Play picks a clip, resets the time
 * and writes its first frame; Advance adds the frame's delta and samples again until the clip ends
 * or Stop is called. Play, Sample and Advance share state_, so relative curves continue from the
 * last offset whichever of them wrote it.
 */
#include "anim/ClipPlayer.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <cmath>

namespace engine {

void ClipPlayer::Add(std::string name, std::shared_ptr<const AnimationClip> clip) {
    if (!clip) return;
    for (auto& [n, c] : clips_)
        if (n == name) {
            // A clip already playing is held by playingClip_, so it runs on unchanged until the
            // name is played again.
            c = std::move(clip);
            return;
        }
    clips_.emplace_back(std::move(name), std::move(clip));
}

const AnimationClip* ClipPlayer::Find(std::string_view name) const {
    for (auto& [n, c] : clips_)
        if (n == name) return c.get();
    return nullptr;
}

std::vector<std::string> ClipPlayer::Names() const {
    std::vector<std::string> out;
    for (auto& [n, c] : clips_) out.push_back(n);
    return out;
}

bool ClipPlayer::Play(Node* root, std::string_view name, std::string_view owner) {
    std::shared_ptr<const AnimationClip> clip;
    for (auto& [n, c] : clips_)
        if (n == name) clip = c;
    if (!clip) {
        Log::Warning(std::string(owner) + ": no animation clip '" + std::string(name) + "'");
        return false;
    }
    playingClip_ = clip;
    current_ = std::string(name);
    time_ = 0;
    playing_ = true;
    startFrame_ = Time::frameCount();
    // The remembered offsets are kept between plays. Replaying a relative curve that ended at 10
    // and starts at 0 first moves the node back by 10, so repeats do not drift.
    clip->Sample(root, 0, state_);
    return true;
}

bool ClipPlayer::Sample(Node* root, std::string_view name, float time) {
    for (auto& [n, c] : clips_)
        if (n == name) {
            c->Sample(root, time, state_);
            return true;
        }
    return false;
}

void ClipPlayer::Advance(Node* root, float dt, std::uint64_t frame) {
    if (!playing_ || !playingClip_ || frame == startFrame_) return;
    const AnimationClip& clip = *playingClip_;
    time_ += dt;
    if (time_ >= clip.Length()) {
        if (clip.Loop() && clip.Length() > 0) {
            // With length 0.3, a time of 0.35 wraps to 0.05, and a delta spanning several loops
            // works too. The length test above keeps a zero length away from fmod, which would
            // give NaN.
            time_ = std::fmod(time_, clip.Length());
        } else {
            time_ = clip.Length();
            // Cleared before the last sample is written, so a Play made during that write is not
            // cancelled afterwards.
            playing_ = false;
        }
    }
    // Keep the clip alive while writing: a listener could replace it.
    auto keep = playingClip_;
    keep->Sample(root, time_, state_);
}

} // namespace engine
