/*
 * Gives each loaded sound and music piece an AudioSource, plays them, and applies the volumes and
 * switches. OnCreate fills the tables; a sound is then found by index or name, given its volume
 * and started, and a routine waits for the clip's length where something must follow its end.
 * Pending sound callbacks and the music's return are recorded with a token, which lets a routine
 * see that a later one has replaced it. Helpers such as RegisterSoundPlayer, RemovePlayer and
 * CurrentMusic take no lock and count on the caller to hold audioLock.
 */
#include "Scripts/Utils/AudioManager.h"

#include "Scripts/Define.h"
#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "core/Log.h"
#include "platform/Settings.h"

#include <algorithm>

// The players, the sounds and the volumes. Music and fades: AudioMusic.cpp; download addresses
// and preloading: AudioDownloads.cpp.

ENGINE_REGISTER_COMPONENT(AudioManager)

namespace {

using engine::AudioClip;
using engine::AudioSource;

float ClipSeconds(const AudioSource* player) { return player && player->Clip() ? player->Clip()->Length() : 0.f; }

} // namespace

// [SECTION] creation and players

void AudioManager::OnCreate() {
    std::lock_guard lock(audioLock);
    engine::Settings& settings = engine::Settings::Current();
    soundEnable = settings.GetInt(Define::PP_Sound, 1) > 0;
    musicEnable = settings.GetInt(Define::PP_Music, 1) > 0;
    for (const char* name : Define::soundFiles) {
        std::shared_ptr<AudioClip> clip = AudioClip::Load(name);
        // A clip that failed to load still takes its place, so positions here match
        // Define::soundFiles. PlaySound by index checks its range against this list and then finds
        // no player for the gap.
        soundClipList.push_back(clip);
        if (clip) RegisterSoundPlayer(name, clip);
    }
    for (const char* name : Define::musicFiles)
        if (std::shared_ptr<AudioClip> clip = AudioClip::Load(name)) musicSourceDict[name] = CreatePlayer(clip, true);
}

AudioSource* AudioManager::CreatePlayer(std::shared_ptr<AudioClip> clip, bool loop) {
    auto* player = GetNode()->AddComponent<AudioSource>();
    player->SetClip(std::move(clip));
    player->SetLoop(loop);
    return player;
}

void AudioManager::RemovePlayer(AudioSource* player) {
    if (!player) return;
    // FadeRoutine and fadeDict hold the raw pointer, so the fade must end before the component
    // goes.
    StopFade(player);
    GetNode()->RemoveComponent(player);
}

void AudioManager::RegisterSoundPlayer(const std::string& name, std::shared_ptr<AudioClip> clip) {
    // Overwriting the table entry alone would leave the old player on the node with nothing in the
    // table pointing to it.
    UnregisterSoundPlayer(name);
    soundSourceDict[name] = CreatePlayer(std::move(clip), false);
}

void AudioManager::UnregisterSoundPlayer(const std::string& name) {
    auto it = soundSourceDict.find(name);
    if (it == soundSourceDict.end()) return;
    AudioSource* player = it->second;
    soundSourceDict.erase(it);
    RemovePlayer(player);
}

AudioSource* AudioManager::SoundSource(const std::string& name) const {
    std::lock_guard lock(audioLock);
    auto it = soundSourceDict.find(name);
    return it == soundSourceDict.end() ? nullptr : it->second;
}

AudioSource* AudioManager::MusicSource(const std::string& name) const {
    std::lock_guard lock(audioLock);
    auto it = musicSourceDict.find(name);
    return it == musicSourceDict.end() ? nullptr : it->second;
}

AudioSource* AudioManager::CurrentMusic() const {
    if (currentMusicName.empty()) return nullptr;
    auto it = musicSourceDict.find(currentMusicName);
    return it == musicSourceDict.end() ? nullptr : it->second;
}

void AudioManager::Run(const Callback& callback, const char* what) {
    if (callback) engine::Guard(what, callback);
}

void AudioManager::Report(const ResultCallback& callback, bool ok) {
    if (callback) engine::Guard("AudioManager result callback", [&] { callback(ok); });
}

// [SECTION] sounds

void AudioManager::PlaySound(int index, float musicTmpVolume) {
    std::lock_guard lock(audioLock);
    if (index < 0 || index >= int(soundClipList.size()) || !soundEnable) return;
    auto it = soundSourceDict.find(Define::soundFiles[std::size_t(index)]);
    if (it == soundSourceDict.end()) return;
    AudioSource* player = it->second;
    player->SetVolume(soundVol);
    player->Play();
    if (musicTmpVolume < 0) return;
    AudioSource* music = CurrentMusic();
    if (!music) return;
    // A running fade would overwrite the lowered volume on a later frame.
    StopFade(music);
    music->SetVolume(musicTmpVolume);
    // One pending return: a later lowering of the music replaces an earlier one.
    if (musicRestore.handle) StopRoutine(musicRestore.handle);
    // The token is set before the start because a routine's first step runs inside StartRoutine.
    // Example: music at 0.8 lowered to 0.2 for a 1.5 s sound stays there for 1.5 s, then climbs
    // 0.6 at 0.8 per second and arrives 0.75 s later.
    musicRestore.token = NewToken();
    musicRestore.handle = StartRoutine(MusicRestoreRoutine(ClipSeconds(player), musicRestore.token));
}

void AudioManager::PlayClick() {
    if (AudioManager* audio = Instance()) audio->PlaySound(Define::Click);
}

engine::Routine AudioManager::MusicRestoreRoutine(float seconds, std::uint64_t token) {
    co_await engine::WaitSeconds{seconds};
    std::lock_guard lock(audioLock);
    if (musicRestore.token != token) co_return;
    musicRestore = {};
    // Fades whatever music is current now, which may differ from the piece that was lowered.
    if (AudioSource* music = CurrentMusic()) Fade(music, musicVol);
}

// Tries in turn a registered player, a registered address and the assets. True means the sound was
// started or its download requested, not that the download will succeed. A player made from the
// assets stays registered, so the next call takes the first path.
bool AudioManager::PlaySound(const std::string& fileName, Callback callback, bool isLoop) {
    if (fileName.empty()) return false;
    std::unique_lock lock(audioLock);
    if (auto it = soundSourceDict.find(fileName); it != soundSourceDict.end()) {
        PlayRegisteredSound(it->second, fileName, std::move(callback), isLoop);
        return true;
    }
    if (soundURLDict.count(fileName)) {
        // Released first because the result callback, and through it the user's callback, must not
        // run under the lock.
        lock.unlock();
        PreloadSound(fileName, [this, fileName, callback, isLoop](bool ok) {
            // After a successful download the name has a player, so this second call plays it
            // without fetching again.
            if (ok) PlaySound(fileName, callback, isLoop);
            else Run(callback, "AudioManager sound callback");
        });
        return true;
    }
    if (std::shared_ptr<AudioClip> clip = AudioClip::Load(fileName)) {
        RegisterSoundPlayer(fileName, std::move(clip));
        PlayRegisteredSound(soundSourceDict[fileName], fileName, std::move(callback), isLoop);
        return true;
    }
    lock.unlock();
    Run(callback, "AudioManager sound callback");
    return false;
}

// The callback waits for one clip length, so a looping sound reports once while it goes on
// playing.
void AudioManager::PlayRegisteredSound(AudioSource* player, const std::string& name, Callback callback, bool isLoop) {
    player->SetLoop(isLoop);
    player->SetVolume(soundEnable ? soundVol : 0.f);
    player->Play();
    if (!callback) return;
    // The sound restarted, so the end an earlier callback waited for never comes.
    StopSoundCallback(name);
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartRoutine(SoundCallbackRoutine(ClipSeconds(player), std::move(callback), name, token));
    if (handle) soundCallbackDict[name] = {handle, token};
}

engine::Routine AudioManager::SoundCallbackRoutine(float seconds, Callback callback, std::string name,
                                                   std::uint64_t token) {
    co_await engine::WaitSeconds{seconds};
    // The entry goes before the callback runs, so a callback that plays the same sound again
    // records its own wait instead of stopping this routine, which is still running.
    RemoveSoundCallback(name, token);
    Run(callback, "AudioManager sound callback");
}

bool AudioManager::RemoveSoundCallback(const std::string& name, std::uint64_t token) {
    std::lock_guard lock(audioLock);
    auto it = soundCallbackDict.find(name);
    // A later play replaces the entry: if it now holds token 8, the routine with token 7 leaves it
    // alone.
    if (it == soundCallbackDict.end() || it->second.token != token) return false;
    soundCallbackDict.erase(it);
    return true;
}

void AudioManager::StopSoundCallback(const std::string& name) {
    auto it = soundCallbackDict.find(name);
    if (it == soundCallbackDict.end()) return;
    const engine::RoutineHandle handle = it->second.handle;
    soundCallbackDict.erase(it);
    StopRoutine(handle);
}

bool AudioManager::HasSoundCallback(const std::string& name) const {
    std::lock_guard lock(audioLock);
    return soundCallbackDict.count(name) != 0;
}

void AudioManager::PlayClip(std::shared_ptr<AudioClip> clip, Callback callback) {
    if (!clip) return;
    std::lock_guard lock(audioLock);
    AudioSource* player = CreatePlayer(clip, false);
    player->SetVolume(soundEnable ? 1.f : 0.f);
    player->Play();
    // The player is in no table, so StopSound and StopAllSound do not reach it. ClipRoutine
    // removes it, and if that routine gives no handle, it is removed here.
    if (!StartRoutine(ClipRoutine(clip->Length(), player, std::move(callback)))) RemovePlayer(player);
}

engine::Routine AudioManager::ClipRoutine(float seconds, AudioSource* player, Callback callback) {
    co_await engine::WaitSeconds{seconds};
    Run(callback, "AudioManager clip callback");
    std::lock_guard lock(audioLock);
    RemovePlayer(player);
}

void AudioManager::StopSound(const std::string& fileName) {
    std::lock_guard lock(audioLock);
    auto it = soundSourceDict.find(fileName);
    if (it == soundSourceDict.end()) return;
    it->second->Stop();
    StopSoundCallback(fileName);
}

void AudioManager::StopAllSound() {
    std::lock_guard lock(audioLock);
    for (auto& [name, player] : soundSourceDict) player->Stop();
    std::map<std::string, Registration> pending;
    // Emptied before stopping, so the loop walks a local map that changes to soundCallbackDict
    // cannot disturb.
    pending.swap(soundCallbackDict);
    for (auto& [name, registration] : pending) StopRoutine(registration.handle);
}

// [SECTION] volumes and switches

float AudioManager::GetMusicVol() const {
    std::lock_guard lock(audioLock);
    return musicVol;
}

float AudioManager::GetSoundVol() const {
    std::lock_guard lock(audioLock);
    return soundVol;
}

void AudioManager::SetMusicVol(float vol) {
    std::lock_guard lock(audioLock);
    // Stored within 0 to 1: 1.5 is kept as 1, and -0.2 as 0, which also stops the music below.
    musicVol = engine::Clamp01(vol);
    AudioSource* music = CurrentMusic();
    if (!music) return;
    StopFade(music);
    if (vol > 0) {
        music->SetVolume(musicVol);
        if (!music->IsPlaying() && musicEnable) music->Play();
    } else if (music->IsPlaying()) {
        music->Stop();
    }
}

void AudioManager::SetSoundVol(float vol, const std::string& fileName) {
    std::lock_guard lock(audioLock);
    if (fileName.empty()) {
        soundVol = engine::Clamp01(vol);
        return;
    }
    // Lasts until the player's next start, when the general sound volume is applied again.
    if (auto it = soundSourceDict.find(fileName); it != soundSourceDict.end()) it->second->SetVolume(vol);
}

void AudioManager::SetMusicTmpVol(float vol, bool restore) {
    std::lock_guard lock(audioLock);
    if (!restore) {
        // Remembered first, since SetMusicVol overwrites musicVol. Lowering 0.7 to 0.2 keeps 0.7;
        // restoring sets it back and writes -1, so a second restore does nothing. Zero is a valid
        // remembered volume, hence the test for >= 0.
        musicTmpVol = musicVol;
        SetMusicVol(vol);
    } else if (musicTmpVol >= 0) {
        SetMusicVol(musicTmpVol);
        musicTmpVol = -1;
    }
}

void AudioManager::SetSoundTmpVol(float vol, bool restore) {
    std::lock_guard lock(audioLock);
    if (!restore) {
        soundTmpVol = soundVol;
        // Reaches only sounds started later; players already sounding keep their volume.
        SetSoundVol(vol, "");
    } else if (soundTmpVol >= 0) {
        SetSoundVol(soundTmpVol, "");
        soundTmpVol = -1;
    }
}

void AudioManager::SetMusicEnable(bool enable) {
    std::lock_guard lock(audioLock);
    musicEnable = enable;
    AudioSource* music = CurrentMusic();
    if (!music) return;
    if (enable && !music->IsPlaying()) {
        StopFade(music);
        music->SetVolume(musicVol);
        music->Play();
    } else if (!enable && music->IsPlaying()) {
        // currentMusicName is kept, so switching music on again starts the same piece.
        StopFade(music);
        music->Stop();
    }
}

void AudioManager::SetSoundEnable(bool enable) {
    std::lock_guard lock(audioLock);
    soundEnable = enable;
}

bool AudioManager::IsMusicEnable() const {
    std::lock_guard lock(audioLock);
    return musicEnable;
}

bool AudioManager::IsSoundEnable() const {
    std::lock_guard lock(audioLock);
    return soundEnable;
}
