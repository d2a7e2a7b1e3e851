#pragma once
// The audio manager on the null backend with the built-in sounds, fake services (stored
// settings, downloads) and quarter-second frames, so that every fade step is exact in binary.
#include "Scripts/Define.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Singleton.h"
#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "core/Clock.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class AudioTest : public ::testing::Test {
protected:
    static constexpr const char* CLICK = "Sounds/click";
    static constexpr const char* END = "Sounds/end_effect";
    static constexpr const char* MUSIC = "Sounds/Snack_Time";

    void SetUp() override {
        Define::ResetForTests();
        harness.StepFrame(); // frames from here on last 0.25 s
    }
    void TearDown() override { Define::ResetForTests(); }

    /// The manager, created with the stored switches as they are now.
    AudioManager* Audio() { return AudioManager::Instance(); }
    engine::NullAudioBackend& Backend() { return *engine::AudioSystem::Get()->Null(); }
    /// Names of the clips played so far, in order.
    std::vector<std::string> Played() {
        std::vector<std::string> names;
        for (const auto& record : Backend().Played()) names.push_back(record.clip);
        return names;
    }
    double Now() { return harness.GetEngine().GetClock().GameTime(); }
    float SecondsOf(const std::string& sound) { return Audio()->SoundSource(sound)->Clip()->Length(); }
    engine::AudioSource* Music() { return Audio()->MusicSource(MUSIC); }

public:
    /// A mono 16-bit WAV of `seconds` at 8 kHz (silence).
    static engine::Bytes Wav(float seconds) {
        const std::uint32_t samples = std::uint32_t(seconds * 8000);
        const std::uint32_t data = samples * 2;
        engine::Bytes out(44 + data, 0);
        std::size_t at = 0;
        auto put = [&](std::uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out[at++] = std::uint8_t(v >> (8 * i));
        };
        auto tag = [&](const char* t) {
            for (int i = 0; i < 4; ++i) out[at++] = std::uint8_t(t[i]);
        };
        tag("RIFF"), put(36 + data, 4), tag("WAVE");
        tag("fmt "), put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
        tag("data"), put(data, 4);
        return out;
    }

protected:
    engine::FakeServices fakes;
    engine::Harness harness{{.frameSeconds = 0.25f, .echoLog = false}};
};
