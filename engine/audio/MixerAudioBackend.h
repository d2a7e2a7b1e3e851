#pragma once
// Plays sounds through SDL2_mixer, loaded when the backend opens. Clips are decoded on first play
// and kept while the clip lives; the mixer gets more channels when all are busy.
#include "audio/AudioBackend.h"

#include <cstdint>
#include <memory>
#include <vector>

struct Mix_Chunk;

namespace engine {
struct MixerLibrary;
}

namespace engine {

class MixerAudioBackend : public AudioBackend {
public:
    /// Opens the audio device; nullptr (logged) when there is none.
    static std::unique_ptr<MixerAudioBackend> Open();
    ~MixerAudioBackend() override;

    int Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) override;
    void Stop(int voice) override;
    void SetVolume(int voice, float volume) override;
    bool IsPlaying(int voice) const override;
    void StopAll() override;

private:
    explicit MixerAudioBackend(const MixerLibrary& mix) : mix_(mix) {}
    struct Decoded {
        std::uint64_t clipId = 0;
        std::weak_ptr<AudioClip> clip;
        Mix_Chunk* chunk = nullptr;
    };
    Mix_Chunk* ChunkFor(const std::shared_ptr<AudioClip>& clip);
    /// Frees decoded clips that are gone and no channel plays.
    void Sweep();
    int ChannelOf(int voice) const;

    const MixerLibrary& mix_;
    std::vector<Decoded> decoded_;
    std::vector<int> channelVoice_; ///< voice playing on each channel (0 = none)
    std::vector<Mix_Chunk*> channelChunk_;
    int nextVoice_ = 1;
    bool ownsSdlAudio_ = false;
};

} // namespace engine
