#include "audio/MixerLibrary.h"

#include "core/SharedLibrary.h"

namespace engine {
namespace {

MixerLibrary table;

std::string Fill(const SharedLibrary& library) {
    MixerLibrary& f = table;
    const bool all = library.Resolve(f.init, "Mix_Init") && library.Resolve(f.quit, "Mix_Quit") &&
                     library.Resolve(f.openAudio, "Mix_OpenAudio") && library.Resolve(f.closeAudio, "Mix_CloseAudio") &&
                     library.Resolve(f.allocateChannels, "Mix_AllocateChannels") &&
                     library.Resolve(f.loadWavRw, "Mix_LoadWAV_RW") && library.Resolve(f.freeChunk, "Mix_FreeChunk") &&
                     library.Resolve(f.playChannel, "Mix_PlayChannel") &&
                     library.Resolve(f.haltChannel, "Mix_HaltChannel") && library.Resolve(f.playing, "Mix_Playing") &&
                     library.Resolve(f.volume, "Mix_Volume");
    return all ? "" : library.Name() + " lacks a function the engine calls";
}

} // namespace

const std::string& MixerLibrary::LoadError() {
    static const std::string error =
        SharedLibrary::OpenForProcess("SDL2_mixer", {"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"}, Fill);
    return error;
}

const MixerLibrary* MixerLibrary::Get() { return LoadError().empty() ? &table : nullptr; }

} // namespace engine
