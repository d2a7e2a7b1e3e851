#include "audio/AudioSource.h"

#include "audio/AudioClip.h"
#include "audio/AudioSystem.h"

#include <algorithm>

namespace engine {

AudioSource::~AudioSource() { Stop(); }

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    Stop();
    clip_ = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
    if (auto a = audio_.lock(); a && voice_) a->Backend().SetVolume(voice_, volume_);
}

void AudioSource::Play() {
    Stop();
    if (!clip_) return;
    auto a = AudioSystem::Shared();
    if (!a) return;
    audio_ = a;
    voice_ = a->Backend().Play(clip_, volume_, loop_);
}

void AudioSource::Stop() {
    if (auto a = audio_.lock(); a && voice_) a->Backend().Stop(voice_);
    voice_ = 0;
}

bool AudioSource::IsPlaying() const {
    auto a = audio_.lock();
    return a && voice_ && a->Backend().IsPlaying(voice_);
}

void AudioSource::Configure(const JsonValue& props) {
    if (std::string path = JsonString(props, "clip"); !path.empty()) clip_ = AudioClip::Load(path);
    volume_ = std::clamp(JsonFloat(props, "volume", volume_), 0.f, 1.f);
    loop_ = JsonBool(props, "loop", loop_);
    playOnAwake = JsonBool(props, "playOnAwake", playOnAwake);
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }

ENGINE_REGISTER_COMPONENT(AudioSource)

} // namespace engine
