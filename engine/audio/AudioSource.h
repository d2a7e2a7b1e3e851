#pragma once
// A player on a node: one clip at a time, with volume (0..1) and loop. Play restarts the clip;
// IsPlaying turns false when a non-looping clip has played its length. Disabling or destroying
// the player stops it.
// Scene props: "clip" (sound asset path, "Sounds/click"), "volume", "loop", "playOnAwake".
#include "core/Component.h"

#include <memory>

namespace engine {

class AudioClip;
class AudioSystem;

class AudioSource : public Component {
    ENGINE_COMPONENT(AudioSource)
public:
    bool playOnAwake = false;

    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& Clip() const { return clip_; }
    /// Sets the clip (stops what plays).
    void SetClip(std::shared_ptr<AudioClip> clip);
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }

    void Play();
    void Stop();
    bool IsPlaying() const;

    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;

private:
    std::shared_ptr<AudioClip> clip_;
    float volume_ = 1;
    bool loop_ = false;
    int voice_ = 0;
    std::weak_ptr<AudioSystem> audio_;
};

} // namespace engine
