#pragma once
// A backend that plays nothing but keeps time: a voice plays for its clip's length on the game
// clock (forever when looping, until stopped), and every play is recorded for tests.
#include "audio/AudioBackend.h"

#include <string>
#include <vector>

namespace engine {

class NullAudioBackend : public AudioBackend {
public:
    struct PlayRecord {
        std::string clip; ///< clip name
        float volume = 1;
        bool loop = false;
        double time = 0; ///< game seconds when it started
    };

    int Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    void SetVolume(int voice, float volume) override;
    bool IsPlaying(int voice) const override;
    void StopAll() override;

    const std::vector<PlayRecord>& Played() const { return played_; }
    void ClearPlayed() { played_.clear(); }
    /// Current volume of a voice (0 when unknown).
    float Volume(int voice) const;

private:
    struct Voice {
        int id = 0;
        double start = 0;
        double length = 0;
        bool loop = false;
        bool stopped = false;
        float volume = 1;
    };
    const Voice* Find(int voice) const;
    std::vector<Voice> voices_;
    std::vector<PlayRecord> played_;
    int nextVoice_ = 1;
};

} // namespace engine
