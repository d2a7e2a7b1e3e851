#include "audio/MixerLibrary.h"

#include "core/SharedLibrary.h"

#include <memory>

namespace engine {
namespace {

struct Loaded {
    std::unique_ptr<SharedLibrary> library;
    MixerLibrary functions;
    std::string error;

    Loaded() {
        library = SharedLibrary::Open({"libSDL2_mixer-2.0.so.0", "libSDL2_mixer.so"}, error);
        if (!library) {
            error = "SDL2_mixer cannot be loaded: " + error;
            return;
        }
        MixerLibrary& f = functions;
        const bool all =
            library->Resolve(f.init, "Mix_Init") && library->Resolve(f.quit, "Mix_Quit") &&
            library->Resolve(f.openAudio, "Mix_OpenAudio") && library->Resolve(f.closeAudio, "Mix_CloseAudio") &&
            library->Resolve(f.allocateChannels, "Mix_AllocateChannels") &&
            library->Resolve(f.loadWavRw, "Mix_LoadWAV_RW") && library->Resolve(f.freeChunk, "Mix_FreeChunk") &&
            library->Resolve(f.playChannel, "Mix_PlayChannel") && library->Resolve(f.haltChannel, "Mix_HaltChannel") &&
            library->Resolve(f.playing, "Mix_Playing") && library->Resolve(f.volume, "Mix_Volume");
        if (!all) {
            error = library->Name() + " lacks a function the engine calls";
            library.reset();
        }
    }
};

const Loaded& Instance() {
    // Never closed: the audio device's thread may still be in the mixer while the process ends.
    static const Loaded* loaded = new Loaded();
    return *loaded;
}

} // namespace

const MixerLibrary* MixerLibrary::Get() { return Instance().library ? &Instance().functions : nullptr; }

const std::string& MixerLibrary::LoadError() { return Instance().error; }

} // namespace engine
