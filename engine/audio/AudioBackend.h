#pragma once
// Where sounds are played: the SDL mixer (MixerAudioBackend) or nothing (NullAudioBackend, for
// headless runs and tests). Voices are ids > 0; a stale id is harmless. Main thread only.
#include <memory>

namespace engine {

class AudioClip;

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    /// Starts `clip` at `volume` (0..1); returns a voice id, or 0 when it cannot play.
    virtual int Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) = 0;
    virtual void Stop(int voice) = 0;
    virtual void SetVolume(int voice, float volume) = 0;
    virtual bool IsPlaying(int voice) const = 0;
    /// Stops every voice.
    virtual void StopAll() = 0;
};

} // namespace engine
