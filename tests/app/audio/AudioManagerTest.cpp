/*
 * Drives the audio manager through its public calls and checks what reaches the null backend, the
 * audio sources and the fake services. Game time moves in stepped frames of a quarter second, so
 * the end of a sound and the steps of a fade fall on known frames. The manager reads its stored
 * switches when it is first asked for, so a case that needs other settings writes them before its
 * first Audio() call. The last case leaves the manager aside and checks when Utils::SaveToFile
 * writes its bytes and what it reports.
 */
#include "AudioFixture.h"

#include "Scripts/Utils/Utils.h"
#include "platform/Files.h"

#include <functional>
#include <optional>

namespace {

using engine::AudioClip;

// Builds a silent clip whose length alone matters to the tests: 1 s becomes 8000 samples, or 16000
// bytes of data after the 44-byte header.
std::shared_ptr<AudioClip> Clip(const char* name, float seconds) {
    return AudioClip::FromBytes(AudioTest::Wav(seconds), name);
}

// A switch that was never stored counts as on. A stored value is on only when positive, so 2 is on
// while 0 and -1 are off.
TEST_F(AudioTest, SwitchesComeFromTheStoredSettings) {
    const struct {
        std::optional<int> sound, music;
        bool soundOn, musicOn;
    } cases[] = {
        {std::nullopt, std::nullopt, true, true},
        {0, 1, false, true},
        {2, 0, true, false},
        {-1, -3, false, false},
    };
    for (const auto& c : cases) {
        // The settings are emptied and written after the restart but before Audio() is called,
        // because a manager that already exists would keep the switches of the previous case.
        harness.RestartEngine(); // the switches are read when the manager is made
        fakes.settings->DeleteAll();
        if (c.sound) fakes.settings->SetInt(Define::PP_Sound, *c.sound);
        if (c.music) fakes.settings->SetInt(Define::PP_Music, *c.music);
        // 99 stands in the trace for a setting that was not stored; it is never written to the
        // settings.
        SCOPED_TRACE(testing::Message() << "pp_sound " << c.sound.value_or(99) << ", pp_music "
                                        << c.music.value_or(99));
        EXPECT_EQ(Audio()->IsSoundEnable(), c.soundOn);
        EXPECT_EQ(Audio()->IsMusicEnable(), c.musicOn);
    }
}

// Playing by index drops the call altogether when the index is out of range or the sound is off,
// so nothing reaches the backend. Playing by name behaves differently: it still plays, at volume
// 0.
TEST_F(AudioTest, SoundsByIndexPlayAtTheSoundVolumeOnlyWhenOnAndInRange) {
    Audio()->SetSoundVol(0.5f);
    Audio()->PlaySound(Define::Click);
    Audio()->PlaySound(-1);
    Audio()->PlaySound(4);
    ASSERT_EQ(Played(), std::vector<std::string>{CLICK});
    EXPECT_EQ(Backend().Played().back().volume, 0.5f);

    Audio()->SetSoundEnable(false);
    Audio()->PlaySound(Define::Right);
    EXPECT_EQ(Played(), std::vector<std::string>{CLICK});
}

// A caller may wait for the end of a sound to go on, so with the sound off the clip still runs for
// its full length at volume 0 and the callback comes at the usual time.
TEST_F(AudioTest, ASoundByNameWithSoundOffPlaysSilentlyAndCallsBackAtItsEnd) {
    ASSERT_TRUE(Audio()->PreloadClipSound("long", Clip("long", 1.f)));
    Audio()->SetSoundEnable(false);
    bool done = false;
    const double start = Now();
    EXPECT_TRUE(Audio()->PlaySound("long", [&] { done = true; }));
    ASSERT_EQ(Played(), std::vector<std::string>{"long"});
    EXPECT_EQ(Backend().Played().back().volume, 0.f);

    while (Now() + 0.25 < start + 1) harness.StepFrame();
    // The loop stops at start + 0.75, since 0.75 + 0.25 is no longer below 1. The callback must
    // still be pending here, and the next frame lands exactly on the clip's 1 s.
    EXPECT_FALSE(done) << "called back before the clip's length passed";
    harness.StepFrame();
    EXPECT_TRUE(done);
    EXPECT_FALSE(Audio()->HasSoundCallback("long"));
}

// A name that cannot be found returns false but runs the callback inside the call, so a waiting
// caller is not stuck. An empty name returns false without calling back, which is why the count
// stays at 1.
TEST_F(AudioTest, AMissingSoundCallsBackAtOnceAndAnEmptyNameDoesNothing) {
    int calls = 0;
    EXPECT_FALSE(Audio()->PlaySound("Sounds/no_such_sound", [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Audio()->PlaySound("", [&] { ++calls; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Played().empty());
}

TEST_F(AudioTest, RestartingOrStoppingASoundCancelsItsPendingCallback) {
    ASSERT_TRUE(Audio()->PreloadClipSound("long", Clip("long", 1.f)));
    std::vector<std::string> ended;
    // The name is captured by value because the returned callback outlives this call, while the
    // list is shared by reference to record the order of the calls.
    auto end = [&](std::string name) { return [&ended, name] { ended.push_back(name); }; };

    Audio()->PlaySound("long", end("first"));
    harness.StepSeconds(0.5);
    // The first callback would be due 1 s after the first start. Restarting at 0.5 s replaces it,
    // so after two more seconds only the second one has run.
    Audio()->PlaySound("long", end("restarted"));
    harness.StepSeconds(2);
    EXPECT_EQ(ended, std::vector<std::string>{"restarted"});

    Audio()->PlaySound("long", end("stopped"));
    Audio()->StopSound("long");
    // The sound is started again after the single stop, so that StopAllSound has two pending
    // callbacks to cancel, one for each sound. The two seconds that follow are longer than the 1 s
    // clip.
    Audio()->PlaySound("long", end("all stopped"));
    Audio()->PlaySound(CLICK, end("click stopped"));
    Audio()->StopAllSound();
    harness.StepSeconds(2);
    EXPECT_EQ(ended, std::vector<std::string>{"restarted"});
    EXPECT_FALSE(Audio()->SoundSource("long")->IsPlaying());
}

TEST_F(AudioTest, TheCurrentMusicIsNotRestartedAndFollowsTheMusicVolume) {
    Audio()->PlayMusic(Define::Main);
    ASSERT_EQ(Played(), std::vector<std::string>{MUSIC});
    EXPECT_TRUE(Backend().Played().back().loop);
    EXPECT_EQ(Audio()->CurrentMusicName(), MUSIC);

    harness.StepSeconds(1);
    // Asking for the current music by name or by index must leave it running; a restart would add
    // a second record to the backend's list.
    Audio()->PlayMusic(MUSIC);
    Audio()->PlayMusic(Define::Main);
    EXPECT_EQ(Played().size(), 1u) << "the playing music was restarted";

    // Volume 0 stops the source instead of playing it silently, and a volume above 0 starts it
    // again, but only while the music switch is on.
    Audio()->SetMusicVol(0);
    EXPECT_FALSE(Music()->IsPlaying());
    Audio()->SetMusicVol(0.6f);
    EXPECT_TRUE(Music()->IsPlaying());
    EXPECT_EQ(Music()->Volume(), 0.6f);

    Audio()->SetMusicEnable(false);
    Audio()->SetMusicVol(0.7f);
    EXPECT_FALSE(Music()->IsPlaying()) << "a volume change started music that is switched off";
}

TEST_F(AudioTest, MusicAskedForWhileSwitchedOffStartsWhenSwitchedOn) {
    // Stored before the first Audio() call, so the manager starts with the music off. PlayMusic
    // then only remembers the name, and SetMusicEnable(true) uses it to start the music.
    fakes.settings->SetInt(Define::PP_Music, 0);
    Audio()->PlayMusic(Define::Main);
    EXPECT_TRUE(Played().empty());
    EXPECT_EQ(Audio()->CurrentMusicName(), MUSIC);

    Audio()->SetMusicEnable(true);
    EXPECT_EQ(Played(), std::vector<std::string>{MUSIC});
    Audio()->SetMusicEnable(false);
    EXPECT_FALSE(Music()->IsPlaying());
}

TEST_F(AudioTest, TemporaryVolumesRestoreOnlyWhatWasRemembered) {
    // Lets the same steps run on the music and on the sound volume, which must follow the same
    // rules. The flag of setTmp is true to restore and false to set a temporary value.
    struct Channel {
        const char* name;
        std::function<void(float, bool)> setTmp;
        std::function<float()> get;
    };
    AudioManager* audio = Audio();
    const Channel channels[] = {
        {"music", [audio](float v, bool r) { audio->SetMusicTmpVol(v, r); }, [audio] { return audio->GetMusicVol(); }},
        {"sound", [audio](float v, bool r) { audio->SetSoundTmpVol(v, r); }, [audio] { return audio->GetSoundVol(); }},
    };
    for (const Channel& c : channels) {
        SCOPED_TRACE(c.name);
        // With the flag true the passed value is ignored. Nothing is remembered yet, so the volume
        // stays 1. The next call remembers 1 and sets 0.3, the restore brings back 1 and not 0.9,
        // and it also forgets the remembered value, so a second restore changes nothing.
        c.setTmp(0.3f, true);
        EXPECT_EQ(c.get(), 1.f) << "restored without a remembered volume";
        c.setTmp(0.3f, false);
        EXPECT_EQ(c.get(), 0.3f);
        c.setTmp(0.9f, true);
        EXPECT_EQ(c.get(), 1.f);
        c.setTmp(0.5f, true);
        EXPECT_EQ(c.get(), 1.f) << "a second restore changed the volume";
    }
}

TEST_F(AudioTest, TheEndSoundSilencesTheMusicForItsLengthThenFadesItBackUp) {
    Audio()->SetMusicVol(0.8f);
    Audio()->PlayMusic(Define::Main);
    const double start = Now();
    Audio()->PlaySound(Define::End, 0);
    const float length = SecondsOf(END);
    // A clip of 0.25 s or less would skip the loop below, and the silence would go unchecked.
    ASSERT_GT(length, 0.25f);

    while (Now() + 0.25 < start + length) {
        EXPECT_EQ(Music()->Volume(), 0.f) << "at " << Now() - start << " s";
        harness.StepFrame();
    }
    // The volume is tested as well as the fade, because before the fade-in begins there is no fade
    // running either and the volume is still 0.
    harness.StepUntil([&] { return !Audio()->IsFading(Music()) && Music()->Volume() > 0; }, 20);
    // Allows one frame of 0.25 s for the sound's end to be noticed and five frames, 1.25 s, for
    // the fade.
    EXPECT_LE(Now() - start, length + 0.25 + 1.25);
    EXPECT_EQ(Music()->Volume(), 0.8f);
    EXPECT_TRUE(Music()->IsPlaying());
}

TEST_F(AudioTest, NoMusicIsFadedWhenNoneIsCurrentAtTheEndOfTheSound) {
    Audio()->PlayMusic(Define::Main);
    Audio()->PlaySound(Define::End, 0);
    // Stopping without a fade clears the current music while the end sound still runs. When that
    // sound ends there is nothing to fade in, so the source must stay stopped at volume 0.
    Audio()->StopAllMusic(false);
    harness.StepSeconds(SecondsOf(END) + 1.5);
    EXPECT_EQ(Music()->Volume(), 0.f);
    EXPECT_FALSE(Music()->IsPlaying());
    EXPECT_FALSE(Audio()->IsFading(Music()));
}

TEST_F(AudioTest, ProgressiveMusicFadesInAndOutAndPlayingAgainCancelsAFadeOut) {
    Audio()->PlayMusic(MUSIC, true);
    // At 0.25 s per frame the fade climbs by 0.2 a step: 0.2 inside the call, then 0.4, 0.6, 0.8
    // and 1 over the next four frames, which is the 1 s stepped below.
    EXPECT_FLOAT_EQ(Music()->Volume(), 0.2f) << "the fade's first step runs inside the call";
    harness.StepSeconds(1);
    EXPECT_EQ(Music()->Volume(), 1.f);
    EXPECT_FALSE(Audio()->IsFading(Music()));

    Audio()->StopAllMusic(true);
    // The name is cleared at once, although the source plays on until its fade-out has reached 0.
    EXPECT_EQ(Audio()->CurrentMusicName(), "");
    EXPECT_TRUE(Music()->IsPlaying());
    harness.StepSeconds(1);
    EXPECT_EQ(Music()->Volume(), 0.f);
    EXPECT_FALSE(Music()->IsPlaying());

    // Leaves a fade-out one frame old when the same music is asked for again. Two seconds outlast
    // that fade, so if it were still alive it would have stopped the source.
    Audio()->PlayMusic(MUSIC, true);
    Audio()->StopAllMusic(true);
    harness.StepFrame();
    Audio()->PlayMusic(Define::Main);
    harness.StepSeconds(2);
    EXPECT_TRUE(Music()->IsPlaying()) << "the earlier fade-out stopped the new music";
    EXPECT_EQ(Music()->Volume(), 1.f);
}

TEST_F(AudioTest, ASoundRegisteredByAddressIsDownloadedThenPlayed) {
    Define::InitURL(Define::Taiwan, false);
    Audio()->AddSoundURL("voice", "voice.ogg");
    // The first address registered for a name wins: only voice.ogg is requested later. A relative
    // address gets FILE_URL put in front.
    Audio()->AddSoundURL("voice", "other.ogg");
    fakes.fetch->ScriptBytes(Define::FILE_URL + "voice.ogg", Wav(0.5f));

    bool done = false;
    // True means the sound is accepted, not that it is already playing; the download arrives with
    // the next frame and playback starts then.
    EXPECT_TRUE(Audio()->PlaySound("voice", [&] { done = true; }));
    EXPECT_TRUE(Played().empty());
    harness.StepFrame();
    EXPECT_EQ(Played(), std::vector<std::string>{"voice"});
    EXPECT_EQ(fakes.fetch->Requested(), std::vector<std::string>{Define::FILE_URL + "voice.ogg"});
    harness.StepSeconds(0.75);
    EXPECT_TRUE(done);
}

TEST_F(AudioTest, AFailingDownloadTriesThreeTimesThenTheFileStoreThenCallsBack) {
    Define::InitURL(Define::Taiwan, false);
    const std::string url = "https://cdn.example.org/sounds/lost.ogg";
    Audio()->AddSoundURL("lost", url);

    bool done = false;
    EXPECT_TRUE(Audio()->PlaySound("lost", [&] { done = true; }));
    harness.StepFrames(6);
    // No reply is scripted, so the address fails three times. The fourth request puts FILE_URL in
    // front of the whole address, even though it is already absolute.
    EXPECT_EQ(fakes.fetch->Requested(), (std::vector<std::string>{url, url, url, Define::FILE_URL + url}));
    EXPECT_TRUE(done) << "the caller waiting for the sound's end was left waiting";
    EXPECT_EQ(Audio()->SoundSource("lost"), nullptr);
    EXPECT_TRUE(Played().empty());
}

TEST_F(AudioTest, DownloadedMusicIsKeptAsALocalCopyThatLaterLoadsUse) {
    Define::InitURL(Define::Taiwan, false);
    const std::string local = Define::SOUND_PATH() + "song.ogg";
    fakes.fetch->ScriptBytes(Define::FILE_URL + "song.ogg", Wav(2.f));
    fakes.fetch->ScriptBytes("file://" + local, Wav(2.f));

    std::vector<bool> reports;
    auto report = [&](bool ok) { reports.push_back(ok); };
    Audio()->LoadMusic("song", report);
    EXPECT_EQ(reports, std::vector<bool>{false}) << "reported at once without an address";
    Audio()->AddSoundURL("song", "song.ogg");
    Audio()->LoadMusic("song", report);
    harness.StepFrames(3);
    EXPECT_EQ(reports, (std::vector<bool>{false, true}));
    ASSERT_NE(Audio()->MusicSource("song"), nullptr);
    EXPECT_TRUE(Audio()->MusicSource("song")->Loop());
    EXPECT_TRUE(engine::Files::Exists(local)) << "the sound folder is made when missing";

    Audio()->LoadMusic("song", report);
    EXPECT_EQ(reports.back(), true);
    // The restart drops the loaded clip and the registered addresses but keeps the file, so the
    // address is registered again and the load goes to the local copy.
    harness.RestartEngine(); // a later start of the app
    Define::InitURL(Define::Taiwan, false);
    Audio()->AddSoundURL("song", "song.ogg");
    Audio()->LoadMusic("song", report);
    harness.StepFrames(2);
    EXPECT_EQ(fakes.fetch->Requested().back(), "file://" + local);
    EXPECT_NE(Audio()->MusicSource("song"), nullptr);
}

TEST_F(AudioTest, PreloadedSoundsAreRemovedTogetherAndTheTableStays) {
    EXPECT_TRUE(Audio()->PreloadResourceSound(CLICK, "tap"));
    // Without a second name the clip goes under its resource name, which the built-in table
    // already holds. Clearing the preloaded sounds must remove "tap" and "beep" but leave this
    // entry.
    EXPECT_TRUE(Audio()->PreloadResourceSound(CLICK));
    EXPECT_FALSE(Audio()->PreloadResourceSound("Sounds/no_such_sound"));
    EXPECT_TRUE(Audio()->PreloadClipSound("beep", Clip("beep", 0.2f)));
    EXPECT_FALSE(Audio()->PreloadClipSound("nothing", nullptr));
    // Starts as true so that only a callback made inside the call can turn it to false.
    bool reported = true;
    Audio()->PreloadSound("unregistered", [&](bool ok) { reported = ok; });
    EXPECT_FALSE(reported);

    Audio()->ClearPreloadSound();
    EXPECT_EQ(Audio()->SoundSource("tap"), nullptr);
    EXPECT_EQ(Audio()->SoundSource("beep"), nullptr);
    ASSERT_NE(Audio()->SoundSource(CLICK), nullptr);
    Audio()->PlaySound(Define::Click);
    EXPECT_EQ(Played(), std::vector<std::string>{CLICK});
}

TEST_F(AudioTest, AOneOffClipPlaysAtFullVolumeOnATemporaryPlayer) {
    AudioManager* audio = Audio();
    // Counts the audio sources on the manager's own node, where a one-off clip adds a source that
    // goes away when the clip ends.
    auto players = [&] { return audio->GetNode()->GetComponents<engine::AudioSource>().size(); };
    const std::size_t before = players();
    audio->SetSoundVol(0.3f);
    bool done = false;
    audio->PlayClip(Clip("jingle", 0.5f), [&] { done = true; });
    // The sound volume of 0.3 does not apply to a one-off clip; only the sound switch does, which
    // brings it down to 0.
    EXPECT_EQ(Backend().Played().back().volume, 1.f);
    EXPECT_EQ(players(), before + 1);
    harness.StepSeconds(0.75);
    EXPECT_TRUE(done);
    EXPECT_EQ(players(), before);

    audio->SetSoundEnable(false);
    audio->PlayClip(Clip("jingle", 0.5f));
    EXPECT_EQ(Backend().Played().back().volume, 0.f);
    audio->PlayClip(nullptr);
}

// The name is what follows the last slash. It is refused, giving an empty path, when it is empty,
// is "." or "..", or holds a backslash or a line break.
TEST_F(AudioTest, LocalCopiesAreNamedOnlyByAPlainLastPathComponent) {
    const struct {
        const char* url;
        const char* file; // "" = no local copy
    } cases[] = {
        {"https://host/files/voice.ogg", "voice.ogg"},
        {"voice.ogg", "voice.ogg"},
        {"https://host/files/", ""},
        {"https://host/files/..", ""},
        {"https://host/files/.", ""},
        {"https://host/a\\..\\b.ogg", ""},
        {"https://host/a\nb.ogg", ""},
    };
    for (const auto& c : cases) {
        const std::string expected = *c.file ? Define::SOUND_PATH() + c.file : "";
        EXPECT_EQ(AudioManager::LocalCopyPath(c.url), expected) << c.url;
    }
}

} // namespace

namespace {

TEST_F(AudioTest, SaveToFileWritesOnTheNextFrameAndReportsOnlySuccess) {
    const std::filesystem::path dir = harness.DataDir() / "Downloads" / "sound";
    // A plain file stands where a folder would be needed, so creating the path beneath it must
    // fail.
    ASSERT_TRUE(engine::Files::WriteAllText(harness.DataDir() / "blocker", "a file, not a folder"));
    const struct {
        const char* label;
        std::filesystem::path path;
        bool withBytes;
        bool written;
    } cases[] = {
        {"into a folder made on the way", dir / "voice.ogg", true, true},
        {"under a file", harness.DataDir() / "blocker" / "voice.ogg", true, false},
        {"without bytes", dir / "nothing.ogg", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The log check below must see only this case's messages; the error of the "under a file"
        // case would otherwise still be there for the next one.
        harness.ClearLogs();
        std::vector<std::string> reported;
        auto bytes = c.withBytes ? std::make_shared<const engine::Bytes>(Wav(0.1f)) : nullptr;
        Utils::SaveToFile(bytes, c.path.string(), [&](const std::string& path) { reported.push_back(path); });
        EXPECT_FALSE(engine::Files::Exists(c.path)) << "written before the main thread's next frame";
        harness.StepFrame();
        EXPECT_EQ(engine::Files::Exists(c.path), c.written);
        EXPECT_EQ(reported, c.written ? std::vector<std::string>{c.path.string()} : std::vector<std::string>{});
        // Only a failed write is logged as an error. A call without bytes does nothing: no file,
        // no report and no log entry.
        EXPECT_EQ(harness.HasLog(engine::LogKind::Error, "SaveToFile"), c.withBytes && !c.written);
    }
}

} // namespace
