#include "audio/AudioSystem.h"

#include "audio/MixerAudioBackend.h"
#include "audio/NullAudioBackend.h"
#include "core/Engine.h"
#include "core/EngineModule.h"

namespace engine {

AudioSystem::AudioSystem(Engine& engine) : engine_(engine) {}

AudioSystem::~AudioSystem() = default;

AudioSystem* AudioSystem::Get() { return EngineModule<AudioSystem>::Get(); }
std::shared_ptr<AudioSystem> AudioSystem::Shared() { return EngineModule<AudioSystem>::Shared(); }

AudioBackend& AudioSystem::Backend() {
    if (!backend_) {
        if (!engine_.Headless()) backend_ = MixerAudioBackend::Open();
        if (!backend_) backend_ = std::make_unique<NullAudioBackend>();
    }
    return *backend_;
}

void AudioSystem::SetBackend(std::unique_ptr<AudioBackend> backend) {
    if (backend_) backend_->StopAll();
    backend_ = std::move(backend);
}

NullAudioBackend* AudioSystem::Null() { return dynamic_cast<NullAudioBackend*>(&Backend()); }

} // namespace engine
