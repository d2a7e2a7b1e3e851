#pragma once
// The app's short sounds and background music.
//
// Every sound or music piece has its own player (an AudioSource on the manager's node), kept in
// tables by name: the built-in sound table (Define::soundFiles, by Define::Sound index), the music
// table (Define::musicFiles, looping), and whatever is loaded later by name, from the assets or
// downloaded from an address registered with AddSoundURL.
//
// Timing: end-of-sound callbacks, the music's return after a temporary volume and every fade are
// routines of this manager on the game clock; a routine's first step runs inside the call that
// starts it. A fade moves a player's volume by FADE_SPEED per second and ends on the target.
// One fade runs per player: a new fade, a play or a stop of that player replaces it (the replaced
// fade's follow-up never runs).
//
// Switches: "pp_sound" and "pp_music" (ints, default 1, > 0 = on) are read when the manager is
// created; the settings menu stores them and calls SetSoundEnable / SetMusicEnable.
//
// Main thread only; the tables are guarded by a re-entrant lock. Callbacks run without the lock
// and an exception escaping one is logged as a failure.
// The code: AudioManager.cpp (players, sounds, volumes), AudioMusic.cpp (music and fades),
// AudioDownloads.cpp (download addresses and preloading).
#include "Scripts/Utils/Singleton.h"
#include "core/Routine.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
class AudioSource;
} // namespace engine

class AudioManager : public Singleton<AudioManager> {
    ENGINE_COMPONENT(AudioManager)
public:
    using Callback = std::function<void()>;
    using ResultCallback = std::function<void(bool ok)>;
    using ClipCallback = std::function<void(std::shared_ptr<engine::AudioClip> clip)>;

    /// Volume units per second of a fade (0 to 1 in 1.25 s).
    static constexpr float FADE_SPEED = 0.8f;
    /// Fetches of a download address before the file store's address is tried.
    static constexpr int DOWNLOAD_ATTEMPTS = 3;

    // [SECTION] sounds
    /// Plays the sound table's entry `index` (Define::Sound) at the sound volume, when sound is on
    /// and the index is in range. With `musicTmpVol` >= 0 and a music current, the music drops to
    /// that volume and fades back up to the music volume once the sound's length has passed.
    void PlaySound(int index, float musicTmpVol = -1);
    /// The button click (Define::Click) on the running manager; nothing without one.
    static void PlayClick();
    /// Plays a sound by name (loading it from the assets, or downloading it when an address is
    /// registered). With sound off it plays at volume 0, so `callback` still runs after the clip's
    /// length. Returns false, and runs `callback` at once, when there is no such sound; "" is false
    /// without a callback. A download that fails also runs `callback`.
    bool PlaySound(const std::string& fileName, Callback callback = {}, bool isLoop = false);
    /// Plays a one-off clip on a temporary player (volume 1, or 0 with sound off), then runs
    /// `callback` and removes the player. Nothing for a null clip.
    void PlayClip(std::shared_ptr<engine::AudioClip> clip, Callback callback = {});
    /// Stops the named sound; its pending end callback never runs.
    void StopSound(const std::string& fileName);
    /// Stops every sound; no pending end callback runs.
    void StopAllSound();

    // [SECTION] music
    /// Makes the music table's entry `index` current at full music volume (no fade), unless it is
    /// current already.
    void PlayMusic(int index, bool isProgressive = false);
    /// Makes the named music current and plays it (fading in from 0 when `isProgressive`); with
    /// music off it only becomes current and starts when music is switched on. The current music,
    /// still playing, is left alone; another one is stopped. An unknown name does nothing.
    void PlayMusic(const std::string& name, bool isProgressive = false);
    /// Stops every music (fading each out first when `isProgressive`); none is current after.
    void StopAllMusic(bool isProgressive = false);
    /// Downloads the music registered under `name` (AddSoundURL) and makes it a looping player;
    /// reports true when the player exists (already or now), false without an address or when the
    /// download fails.
    void LoadMusic(const std::string& name, ResultCallback callback = {});
    const std::string& CurrentMusicName() const { return currentMusicName; }

    // [SECTION] download addresses and preloading
    /// Registers the address of `name`; the first registration of a name stays.
    void AddSoundURL(const std::string& name, const std::string& url);
    void ClearSoundURL();
    /// Loads the asset `name` into a player under `key` ("" = the name); true when the player
    /// exists (already or now).
    bool PreloadResourceSound(const std::string& name, const std::string& key = "");
    /// Registers a player for `clip` under `key`; true when the player exists (already or now).
    bool PreloadClipSound(const std::string& key, std::shared_ptr<engine::AudioClip> clip);
    /// Downloads the sound registered under `name` into a new player (replacing one registered
    /// before); reports false without an address or when the download fails.
    void PreloadSound(const std::string& name, ResultCallback callback = {});
    /// Removes every player added by the preload operations.
    void ClearPreloadSound();

    // [SECTION] volumes (0..1) and switches
    float GetMusicVol() const;
    float GetSoundVol() const;
    /// Sets the music volume; the current music follows: stopped at 0 or below, and started again
    /// by a positive volume when music is on.
    void SetMusicVol(float vol);
    /// With "" sets the volume of sounds started from now on; with a name sets that player's
    /// volume only.
    void SetSoundVol(float vol, const std::string& fileName = "");
    /// `restore` false: remembers the music volume and sets `vol`; true: sets the remembered
    /// volume back (nothing when none is remembered).
    void SetMusicTmpVol(float vol, bool restore);
    void SetSoundTmpVol(float vol, bool restore);
    void SetMusicEnable(bool enable);
    /// Sounds already playing go on.
    void SetSoundEnable(bool enable);
    bool IsMusicEnable() const;
    bool IsSoundEnable() const;

    // [SECTION] inspection (tests, tools)
    /// The sound player under `name`, or nullptr. Valid until the player is removed.
    engine::AudioSource* SoundSource(const std::string& name) const;
    engine::AudioSource* MusicSource(const std::string& name) const;
    /// Whether a fade is running on `player`.
    bool IsFading(const engine::AudioSource* player) const;
    /// Whether an end callback is pending for the named sound.
    bool HasSoundCallback(const std::string& name) const;

    /// The local copy of a download address in Define::SOUND_PATH(), or "" when the address's
    /// last path component cannot name a file there.
    static std::string LocalCopyPath(const std::string& url);

    void OnCreate() override;

private:
    struct Registration {
        engine::RoutineHandle handle;
        std::uint64_t token = 0;
    };

    std::uint64_t NewToken() { return ++lastToken_; }
    engine::AudioSource* CreatePlayer(std::shared_ptr<engine::AudioClip> clip, bool loop);
    void RemovePlayer(engine::AudioSource* player);
    void RegisterSoundPlayer(const std::string& name, std::shared_ptr<engine::AudioClip> clip);
    void UnregisterSoundPlayer(const std::string& name);
    /// Step 1 of PlaySound by name, for a registered player.
    void PlayRegisteredSound(engine::AudioSource* player, const std::string& name, Callback callback, bool isLoop);
    void StopSoundCallback(const std::string& name);
    bool RemoveSoundCallback(const std::string& name, std::uint64_t token);

    /// Fades `player` towards `target`; `done` runs when it arrives (not when replaced or stopped).
    void Fade(engine::AudioSource* player, float target, Callback done = {});
    void StopFade(const engine::AudioSource* player);
    bool RemoveFade(const engine::AudioSource* player, std::uint64_t token);
    engine::AudioSource* CurrentMusic() const;

    engine::Routine SoundCallbackRoutine(float seconds, Callback callback, std::string name, std::uint64_t token);
    engine::Routine ClipRoutine(float seconds, engine::AudioSource* player, Callback callback);
    engine::Routine MusicRestoreRoutine(float seconds, std::uint64_t token);
    engine::Routine FadeRoutine(engine::AudioSource* player, float target, Callback done, std::uint64_t token);
    engine::Routine PreloadRoutine(std::string name, std::string url, ResultCallback callback);
    engine::Routine LoadMusicRoutine(std::string name, std::string url, ResultCallback callback);
    /// Downloads `url` (local copy first, then the address, then the file store) and yields the
    /// clip named `name`, or nullptr; with `save`, a fresh download is kept as the local copy.
    engine::Routine LoaderRoutine(std::string url, bool save, std::string name,
                                  std::shared_ptr<std::shared_ptr<engine::AudioClip>> out);

    static void Run(const Callback& callback, const char* what);
    static void Report(const ResultCallback& callback, bool ok);

    std::vector<std::shared_ptr<engine::AudioClip>> soundClipList;
    std::map<std::string, engine::AudioSource*> soundSourceDict;
    std::deque<std::string> preloadSoundQ;
    std::map<std::string, std::string> soundURLDict;
    std::map<std::string, engine::AudioSource*> musicSourceDict;
    std::map<std::string, Registration> soundCallbackDict;
    std::string currentMusicName;
    bool soundEnable = true;
    bool musicEnable = true;
    float soundVol = 1;
    float musicVol = 1;
    float soundTmpVol = -1;
    float musicTmpVol = -1;

    std::map<const engine::AudioSource*, Registration> fadeDict;
    Registration musicRestore;
    mutable std::recursive_mutex audioLock;
    std::uint64_t lastToken_ = 0;
};
