#include "audio/MixerAudioBackend.h"

#include "audio/AudioClip.h"
#include "audio/MixerLibrary.h"
#include "core/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

std::unique_ptr<MixerAudioBackend> MixerAudioBackend::Open() {
    const MixerLibrary* mix = MixerLibrary::Get();
    if (!mix) {
        Log::Warning("Sounds are silent: " + MixerLibrary::LoadError());
        return nullptr;
    }
    bool initedHere = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning(std::string("No audio device, sounds are silent: ") + SDL_GetError());
            return nullptr;
        }
        initedHere = true;
    }
    mix->init(MIX_INIT_OGG);
    if (mix->openAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        Log::Warning(std::string("Cannot open the audio mixer, sounds are silent: ") + Mix_GetError());
        if (initedHere) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<MixerAudioBackend> b(new MixerAudioBackend(*mix));
    b->ownsSdlAudio_ = initedHere;
    int channels = mix->allocateChannels(16);
    b->channelVoice_.assign(std::size_t(channels), 0);
    b->channelChunk_.assign(std::size_t(channels), nullptr);
    return b;
}

MixerAudioBackend::~MixerAudioBackend() {
    mix_.haltChannel(-1);
    for (auto& d : decoded_) mix_.freeChunk(d.chunk);
    mix_.closeAudio();
    mix_.quit();
    if (ownsSdlAudio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* MixerAudioBackend::ChunkFor(const std::shared_ptr<AudioClip>& clip) {
    for (auto& d : decoded_)
        if (d.clipId == clip->Id()) return d.chunk;
    const auto& bytes = clip->Bytes();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    Mix_Chunk* chunk = rw ? mix_.loadWavRw(rw, 1) : nullptr;
    if (!chunk) {
        Log::Error("Sound '" + clip->Name() + "' cannot be decoded: " + Mix_GetError());
        return nullptr;
    }
    decoded_.push_back({clip->Id(), clip, chunk});
    return chunk;
}

void MixerAudioBackend::Sweep() {
    std::erase_if(decoded_, [&](Decoded& d) {
        if (!d.clip.expired()) return false;
        for (std::size_t ch = 0; ch < channelChunk_.size(); ++ch)
            if (channelChunk_[ch] == d.chunk && mix_.playing(int(ch))) return false;
        for (auto& c : channelChunk_)
            if (c == d.chunk) c = nullptr;
        mix_.freeChunk(d.chunk);
        return true;
    });
}

int MixerAudioBackend::Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
    if (!clip) return 0;
    Sweep();
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return 0;
    int channel = mix_.playChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        int more = mix_.allocateChannels(int(channelVoice_.size()) * 2);
        channelVoice_.resize(std::size_t(more), 0);
        channelChunk_.resize(std::size_t(more), nullptr);
        channel = mix_.playChannel(-1, chunk, loop ? -1 : 0);
    }
    if (channel < 0) return 0;
    if (std::size_t(channel) >= channelVoice_.size()) {
        channelVoice_.resize(std::size_t(channel) + 1, 0);
        channelChunk_.resize(std::size_t(channel) + 1, nullptr);
    }
    mix_.volume(channel, int(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
    int voice = nextVoice_++;
    channelVoice_[std::size_t(channel)] = voice;
    channelChunk_[std::size_t(channel)] = chunk;
    return voice;
}

int MixerAudioBackend::ChannelOf(int voice) const {
    if (voice <= 0) return -1;
    for (std::size_t ch = 0; ch < channelVoice_.size(); ++ch)
        if (channelVoice_[ch] == voice) return int(ch);
    return -1;
}

void MixerAudioBackend::Stop(int voice) {
    int ch = ChannelOf(voice);
    if (ch < 0) return;
    mix_.haltChannel(ch);
    channelVoice_[std::size_t(ch)] = 0;
}

void MixerAudioBackend::SetVolume(int voice, float volume) {
    int ch = ChannelOf(voice);
    if (ch >= 0) mix_.volume(ch, int(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
}

bool MixerAudioBackend::IsPlaying(int voice) const {
    int ch = ChannelOf(voice);
    return ch >= 0 && mix_.playing(ch);
}

void MixerAudioBackend::StopAll() {
    mix_.haltChannel(-1);
    std::fill(channelVoice_.begin(), channelVoice_.end(), 0);
}

} // namespace engine
