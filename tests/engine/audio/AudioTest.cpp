#include "audio/AudioClip.h"
#include "audio/AudioFormat.h"
#include "audio/AudioSource.h"
#include "audio/AudioSystem.h"
#include "audio/MixerAudioBackend.h"
#include "audio/NullAudioBackend.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using namespace engine;

namespace {

std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

/// A PCM WAV file: `frames` frames of silence; `claimed` overrides the data chunk's size field.
std::vector<unsigned char> Wav(int rate, int channels, int bits, int frames, long claimed = -1) {
    std::vector<unsigned char> b;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](std::uint16_t v) {
        b.push_back(v & 0xFF);
        b.push_back(v >> 8);
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    int block = channels * bits / 8;
    tag("RIFF");
    u32(0);
    tag("WAVE");
    tag("LIST");
    u32(3);
    b.insert(b.end(), {'a', 'b', 'c'});
    b.push_back(0); // odd chunk, padded
    tag("fmt ");
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    u32(std::uint32_t(rate * block));
    u16(std::uint16_t(block));
    u16(std::uint16_t(bits));
    tag("data");
    u32(claimed >= 0 ? std::uint32_t(claimed) : std::uint32_t(frames * block));
    b.insert(b.end(), std::size_t(frames * block), 0);
    return b;
}

TEST(AudioFormat, ReadsLengthsWithoutDecoding) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        int rate, channels;
        std::int64_t samples;
    };
    std::ifstream f(Fixtures() / "Sounds/tone.ogg", std::ios::binary);
    std::vector<unsigned char> tone((std::istreambuf_iterator<char>(f)), {});
    const Case cases[] = {
        {"mono 16-bit", Wav(8000, 1, 16, 4000), 8000, 1, 4000},
        {"stereo 8-bit", Wav(44100, 2, 8, 22050), 44100, 2, 22050},
        {"cut-off data counts what is there", Wav(22050, 1, 16, 100, 1000000), 22050, 1, 100},
        {"ogg vorbis", tone, 22050, 1, 6615},
    };
    for (const Case& c : cases) {
        std::string error;
        auto fmt = AudioFormat::Read(c.bytes, &error);
        ASSERT_TRUE(fmt) << c.what << ": " << error;
        EXPECT_EQ(fmt->frequency, c.rate) << c.what;
        EXPECT_EQ(fmt->channels, c.channels) << c.what;
        EXPECT_EQ(fmt->samples, c.samples) << c.what;
    }
    for (std::vector<unsigned char> bad :
         {std::vector<unsigned char>{'M', 'Z', 0, 0}, std::vector<unsigned char>(tone.begin(), tone.begin() + 20),
          std::vector<unsigned char>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}}) {
        std::string error;
        EXPECT_FALSE(AudioFormat::Read(bad, &error));
        EXPECT_FALSE(error.empty());
    }
}

class AudioTest : public ::testing::Test {
protected:
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    NullAudioBackend* null = nullptr;
    void SetUp() override {
        ASSERT_TRUE(h.LoadScene("Empty"));
        null = AudioSystem::Get()->Null();
        ASSERT_NE(null, nullptr) << "headless runs use the null backend";
    }
};

TEST_F(AudioTest, NullBackendPlaysForTheClipsLengthOnTheGameClock) {
    auto clip = AudioClip::Load("Sounds/tone");
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->Length(), 0.3f, 1e-4);
    Node node("Player");
    auto* source = node.AddComponent<AudioSource>();
    source->SetClip(clip);
    source->SetVolume(1.5f);
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
    h.StepSeconds(0.28);
    EXPECT_TRUE(source->IsPlaying());
    h.StepSeconds(0.03);
    EXPECT_FALSE(source->IsPlaying()) << "ends once the clip's length has passed";

    source->SetLoop(true);
    source->Play();
    h.StepSeconds(1);
    EXPECT_TRUE(source->IsPlaying()) << "a loop plays on";
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());

    ASSERT_EQ(null->Played().size(), 2u);
    EXPECT_EQ(null->Played()[0].clip, "Sounds/tone");
    EXPECT_EQ(null->Played()[0].volume, 1.f) << "volume is clamped to 0..1";
    EXPECT_FALSE(null->Played()[0].loop);
    EXPECT_TRUE(null->Played()[1].loop);
}

TEST_F(AudioTest, ClipsFromDownloadedBytesAndBadBytes) {
    auto wav = AudioClip::FromBytes(Wav(8000, 1, 16, 2000), "downloaded.wav");
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->Samples(), 2000);
    EXPECT_EQ(wav->Frequency(), 8000);
    EXPECT_NEAR(wav->Length(), 0.25f, 1e-6);
    EXPECT_EQ(AudioClip::FromBytes({'<', 'h', 't', 'm', 'l', '>'}, "error-page"), nullptr);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "error-page"));
    EXPECT_EQ(AudioClip::Load("Sounds/missing"), nullptr);
}

TEST_F(AudioTest, DisablingThePlayerStopsIt) {
    Node* n = h.Scenes().GetScene("Empty")->AddRoot(std::make_unique<Node>("Player"));
    auto* source = n->AddComponent<AudioSource>();
    source->SetClip(AudioClip::Load("Sounds/beep"));
    source->SetLoop(true);
    source->Play();
    n->SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(MixerBackend, PlaysAndStopsOnTheDummyDevice) {
    Harness h({.assetsDir = Fixtures(), .echoLog = false});
    auto mixer = MixerAudioBackend::Open();
    if (!mixer) GTEST_SKIP() << "no audio device";
    auto clip = AudioClip::Load("Sounds/tone");
    ASSERT_TRUE(clip);
    int voice = mixer->Play(clip, 0.5f, true);
    ASSERT_GT(voice, 0);
    EXPECT_TRUE(mixer->IsPlaying(voice));
    int other = mixer->Play(AudioClip::Load("Sounds/beep"), 1.f, true);
    mixer->Stop(voice);
    EXPECT_FALSE(mixer->IsPlaying(voice));
    EXPECT_TRUE(mixer->IsPlaying(other));
    EXPECT_FALSE(mixer->IsPlaying(voice + 100)) << "unknown voices are not playing";
}

} // namespace
