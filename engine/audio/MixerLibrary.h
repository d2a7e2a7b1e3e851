#pragma once
// SDL2_mixer opened when the first sound plays, not at program start: a run that plays none (and
// every headless run) loads neither it nor its decoders' libraries. The functions the mixer
// backend calls, resolved once.
#include <SDL_mixer.h>

#include <string>

namespace engine {

struct MixerLibrary {
    decltype(&::Mix_Init) init = nullptr;
    decltype(&::Mix_Quit) quit = nullptr;
    decltype(&::Mix_OpenAudio) openAudio = nullptr;
    decltype(&::Mix_CloseAudio) closeAudio = nullptr;
    decltype(&::Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&::Mix_LoadWAV_RW) loadWavRw = nullptr;
    decltype(&::Mix_FreeChunk) freeChunk = nullptr;
    decltype(&::Mix_PlayChannel) playChannel = nullptr;
    decltype(&::Mix_HaltChannel) haltChannel = nullptr;
    decltype(&::Mix_Playing) playing = nullptr;
    decltype(&::Mix_Volume) volume = nullptr;

    /// The library, loaded on the first call; nullptr when it cannot be, with the reason in
    /// LoadError().
    static const MixerLibrary* Get();
    static const std::string& LoadError();
};

} // namespace engine
