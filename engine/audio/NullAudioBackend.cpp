#include "audio/NullAudioBackend.h"

#include "audio/AudioClip.h"
#include "core/Clock.h"

#include <algorithm>

namespace engine {

const NullAudioBackend::Voice* NullAudioBackend::Find(int voice) const {
    for (auto& v : voices_)
        if (v.id == voice) return &v;
    return nullptr;
}

int NullAudioBackend::Play(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
    if (!clip) return 0;
    double now = Time::time();
    // Forget voices that have finished.
    std::erase_if(voices_, [&](const Voice& v) { return v.stopped || (!v.loop && now - v.start >= v.length); });
    Voice v;
    v.id = nextVoice_++;
    v.start = now;
    v.length = clip->Length();
    v.loop = loop;
    v.volume = std::clamp(volume, 0.f, 1.f);
    voices_.push_back(v);
    played_.push_back({clip->Name(), v.volume, loop, now});
    return v.id;
}

void NullAudioBackend::Stop(int voice) {
    for (auto& v : voices_)
        if (v.id == voice) v.stopped = true;
}

void NullAudioBackend::SetVolume(int voice, float volume) {
    for (auto& v : voices_)
        if (v.id == voice) v.volume = std::clamp(volume, 0.f, 1.f);
}

bool NullAudioBackend::IsPlaying(int voice) const {
    const Voice* v = Find(voice);
    if (!v || v->stopped) return false;
    return v->loop || Time::time() - v->start < v->length;
}

void NullAudioBackend::StopAll() {
    for (auto& v : voices_) v.stopped = true;
}

float NullAudioBackend::Volume(int voice) const {
    const Voice* v = Find(voice);
    return v ? v->volume : 0.f;
}

} // namespace engine
