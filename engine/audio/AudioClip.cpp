/*
 * Pairs a sound's encoded bytes with the facts read from their headers. Load fetches an asset's
 * bytes and passes them to FromBytes, which makes a clip only when AudioFormat::Read accepts them;
 * either returns nullptr otherwise. No audio is decoded here.
 */
#include "audio/AudioClip.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Assets.h"

namespace engine {

namespace {
// Counting starts at 1, so 0 is not a clip's id. The counter has no lock, so clips must be created
// on one thread at a time.
std::uint64_t nextClipId = 1;
}

AudioClip::AudioClip(std::vector<unsigned char> bytes, std::string name, AudioFormat format)
    : bytes_(std::move(bytes)), name_(std::move(name)), format_(format), id_(nextClipId++) {}

std::shared_ptr<AudioClip> AudioClip::FromBytes(std::vector<unsigned char> bytes, std::string name) {
    std::string error;
    auto format = AudioFormat::Read(bytes, &error);
    if (!format) {
        Log::Error("Sound '" + name + "' cannot be used: " + error);
        return nullptr;
    }
    return std::make_shared<AudioClip>(std::move(bytes), std::move(name), *format);
}

std::shared_ptr<AudioClip> AudioClip::Load(std::string_view path) {
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || path.empty()) return nullptr;
    auto bytes = engine->GetAssets().ReadBytes(path);
    if (!bytes) {
        Log::Error("Sound asset '" + std::string(path) + "' not found");
        return nullptr;
    }
    return FromBytes(std::move(*bytes), std::string(path));
}

} // namespace engine
