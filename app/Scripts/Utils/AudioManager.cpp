#include "Scripts/Utils/AudioManager.h"

#include "Scripts/Define.h"
#include "Scripts/Utils/Utils.h"
#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "net/Fetch.h"
#include "platform/Files.h"
#include "platform/Settings.h"

#include <algorithm>

ENGINE_REGISTER_COMPONENT(AudioManager)

namespace {

using engine::AudioClip;
using engine::AudioSource;

/// Volume steps sum with rounding; a fade this close to its target has arrived.
constexpr float FADE_ROUNDING = 1e-5f;

float ClipSeconds(const AudioSource* player) {
    return player && player->Clip() ? player->Clip()->Length() : 0.f;
}

/// "file://" address of an absolute path, with the characters a URL cannot carry escaped.
std::string FileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

// [SECTION] creation and players

void AudioManager::OnCreate() {
    std::lock_guard lock(audioLock);
    engine::Settings& settings = engine::Settings::Current();
    soundEnable = settings.GetInt(Define::PP_Sound, 1) > 0;
    musicEnable = settings.GetInt(Define::PP_Music, 1) > 0;
    for (const char* name : Define::soundFiles) {
        std::shared_ptr<AudioClip> clip = AudioClip::Load(name);
        soundClipList.push_back(clip);
        if (clip) RegisterSoundPlayer(name, clip);
    }
    for (const char* name : Define::musicFiles)
        if (std::shared_ptr<AudioClip> clip = AudioClip::Load(name))
            musicSourceDict[name] = CreatePlayer(clip, true);
}

AudioSource* AudioManager::CreatePlayer(std::shared_ptr<AudioClip> clip, bool loop) {
    auto* player = GetNode()->AddComponent<AudioSource>();
    player->SetClip(std::move(clip));
    player->SetLoop(loop);
    return player;
}

void AudioManager::RemovePlayer(AudioSource* player) {
    if (!player) return;
    StopFade(player);
    GetNode()->RemoveComponent(player);
}

void AudioManager::RegisterSoundPlayer(const std::string& name, std::shared_ptr<AudioClip> clip) {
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
    StopFade(music);
    music->SetVolume(musicTmpVolume);
    // One pending return: a later lowering of the music replaces an earlier one.
    if (musicRestore.handle) StopRoutine(musicRestore.handle);
    musicRestore.token = NewToken();
    musicRestore.handle = StartRoutine(MusicRestoreRoutine(ClipSeconds(player), musicRestore.token));
}

engine::Routine AudioManager::MusicRestoreRoutine(float seconds, std::uint64_t token) {
    co_await engine::WaitSeconds{seconds};
    std::lock_guard lock(audioLock);
    if (musicRestore.token != token) co_return;
    musicRestore = {};
    if (AudioSource* music = CurrentMusic()) Fade(music, musicVol);
}

bool AudioManager::PlaySound(const std::string& fileName, Callback callback, bool isLoop) {
    if (fileName.empty()) return false;
    std::unique_lock lock(audioLock);
    if (auto it = soundSourceDict.find(fileName); it != soundSourceDict.end()) {
        PlayRegisteredSound(it->second, fileName, std::move(callback), isLoop);
        return true;
    }
    if (soundURLDict.count(fileName)) {
        lock.unlock();
        PreloadSound(fileName, [this, fileName, callback, isLoop](bool ok) {
            if (ok)
                PlaySound(fileName, callback, isLoop);
            else
                Run(callback, "AudioManager sound callback");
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

void AudioManager::PlayRegisteredSound(AudioSource* player, const std::string& name, Callback callback,
                                       bool isLoop) {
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
    RemoveSoundCallback(name, token);
    Run(callback, "AudioManager sound callback");
}

bool AudioManager::RemoveSoundCallback(const std::string& name, std::uint64_t token) {
    std::lock_guard lock(audioLock);
    auto it = soundCallbackDict.find(name);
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
    for (auto& [name, player] : soundSourceDict)
        player->Stop();
    std::map<std::string, Registration> pending;
    pending.swap(soundCallbackDict);
    for (auto& [name, registration] : pending)
        StopRoutine(registration.handle);
}

// [SECTION] music

void AudioManager::PlayMusic(int index, bool isProgressive) {
    (void)isProgressive; // music chosen by index always starts at full volume
    std::string name;
    {
        std::lock_guard lock(audioLock);
        const std::size_t count = std::min(musicSourceDict.size(), Define::musicFiles.size());
        if (index < 0 || std::size_t(index) >= count) return;
        name = Define::musicFiles[std::size_t(index)];
        if (name == currentMusicName) return;
    }
    PlayMusic(name, false);
}

void AudioManager::PlayMusic(const std::string& name, bool isProgressive) {
    std::lock_guard lock(audioLock);
    auto it = musicSourceDict.find(name);
    if (it == musicSourceDict.end()) return;
    if (!musicEnable) {
        currentMusicName = name;
        return;
    }
    if (AudioSource* current = CurrentMusic()) {
        if (currentMusicName == name && current->IsPlaying()) return;
        StopFade(current);
        current->Stop();
    }
    AudioSource* player = it->second;
    StopFade(player);
    player->SetVolume(musicVol);
    player->Play();
    if (isProgressive) {
        player->SetVolume(0);
        Fade(player, musicVol);
    }
    currentMusicName = name;
}

void AudioManager::StopAllMusic(bool isProgressive) {
    std::lock_guard lock(audioLock);
    for (auto& [name, player] : musicSourceDict) {
        if (isProgressive) {
            AudioSource* p = player;
            Fade(p, 0, [p] { p->Stop(); });
        } else {
            StopFade(player);
            player->Stop();
        }
    }
    currentMusicName.clear();
}

void AudioManager::LoadMusic(const std::string& name, ResultCallback callback) {
    std::string url;
    bool loaded = false;
    {
        std::lock_guard lock(audioLock);
        loaded = musicSourceDict.count(name) != 0;
        if (auto it = soundURLDict.find(name); !loaded && it != soundURLDict.end()) url = it->second;
    }
    if (loaded || url.empty()) {
        Report(callback, loaded);
        return;
    }
    StartRoutine(LoadMusicRoutine(name, url, std::move(callback)));
}

engine::Routine AudioManager::LoadMusicRoutine(std::string name, std::string url, ResultCallback callback) {
    auto clip = std::make_shared<std::shared_ptr<AudioClip>>();
    co_await LoaderRoutine(url, true, name, clip);
    if (!*clip) {
        Report(callback, false);
        co_return;
    }
    {
        std::lock_guard lock(audioLock);
        if (auto it = musicSourceDict.find(name); it != musicSourceDict.end()) {
            RemovePlayer(it->second);
            musicSourceDict.erase(it);
        }
        musicSourceDict[name] = CreatePlayer(*clip, true);
    }
    Report(callback, true);
}

// [SECTION] download addresses and preloading

void AudioManager::AddSoundURL(const std::string& name, const std::string& url) {
    std::lock_guard lock(audioLock);
    soundURLDict.emplace(name, url);
}

void AudioManager::ClearSoundURL() {
    std::lock_guard lock(audioLock);
    soundURLDict.clear();
}

bool AudioManager::PreloadResourceSound(const std::string& name, const std::string& key) {
    const std::string& k = key.empty() ? name : key;
    {
        std::lock_guard lock(audioLock);
        if (soundSourceDict.count(k)) return true;
    }
    return PreloadClipSound(k, AudioClip::Load(name));
}

bool AudioManager::PreloadClipSound(const std::string& key, std::shared_ptr<AudioClip> clip) {
    std::lock_guard lock(audioLock);
    if (soundSourceDict.count(key)) return true;
    if (!clip) return false;
    RegisterSoundPlayer(key, std::move(clip));
    preloadSoundQ.push_back(key);
    return true;
}

void AudioManager::PreloadSound(const std::string& name, ResultCallback callback) {
    std::string url;
    {
        std::lock_guard lock(audioLock);
        auto it = soundURLDict.find(name);
        if (it != soundURLDict.end()) {
            url = it->second;
            UnregisterSoundPlayer(name);
        }
    }
    if (url.empty()) {
        Report(callback, false);
        return;
    }
    StartRoutine(PreloadRoutine(name, url, std::move(callback)));
}

engine::Routine AudioManager::PreloadRoutine(std::string name, std::string url, ResultCallback callback) {
    auto clip = std::make_shared<std::shared_ptr<AudioClip>>();
    co_await LoaderRoutine(url, false, name, clip);
    if (!*clip) {
        Report(callback, false);
        co_return;
    }
    {
        std::lock_guard lock(audioLock);
        if (!soundSourceDict.count(name)) RegisterSoundPlayer(name, *clip);
        preloadSoundQ.push_back(name);
    }
    Report(callback, true);
}

void AudioManager::ClearPreloadSound() {
    std::lock_guard lock(audioLock);
    for (const std::string& name : preloadSoundQ)
        UnregisterSoundPlayer(name);
    preloadSoundQ.clear();
    // Clips are shared by their players only, so they are released with them.
}

std::string AudioManager::LocalCopyPath(const std::string& url) {
    const std::optional<std::string> file = Utils::DownloadFileName(url);
    return file ? Define::SOUND_PATH() + *file : std::string();
}

engine::Routine AudioManager::LoaderRoutine(std::string url, bool save, std::string name,
                                            std::shared_ptr<std::shared_ptr<AudioClip>> out) {
    if (url.empty()) co_return;
    const std::string local = LocalCopyPath(url);
    const bool hasLocal = !local.empty() && engine::Files::Exists(local);
    std::string address;
    if (hasLocal)
        address = FileUrl(local);
    else
        address = Utils::RemoteAddress(url);

    engine::FetchResult result;
    int failures = 0;
    bool switched = false;
    for (;;) {
        result = co_await engine::Fetch::Get(address, Define::DOWNLOAD_TIMEOUT * 1000);
        if (result.kind == engine::FetchKind::Success) break;
        ++failures;
        if (failures < DOWNLOAD_ATTEMPTS) continue;
        if (!switched && address.find(Define::FILE_URL) == std::string::npos) {
            switched = true;
            address = Define::FILE_URL + url;
            continue;
        }
        engine::Log::Info("[AudioManager] Download of '" + name + "' failed: " + result.error);
        co_return;
    }
    if (save && !hasLocal && !local.empty())
        Utils::SaveToFile(std::make_shared<const engine::Bytes>(result.bytes), local);
    *out = AudioClip::FromBytes(std::move(result.bytes), name);
}

// [SECTION] fades

void AudioManager::Fade(AudioSource* player, float target, Callback done) {
    StopFade(player);
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle = StartRoutine(FadeRoutine(player, target, std::move(done), token));
    if (handle) fadeDict[player] = {handle, token};
}

engine::Routine AudioManager::FadeRoutine(AudioSource* player, float target, Callback done,
                                          std::uint64_t token) {
    target = engine::Clamp01(target);
    for (;;) {
        const float volume = player->Volume();
        const float step = FADE_SPEED * engine::Time::deltaTime();
        if (target > volume) {
            if (volume + step >= target - FADE_ROUNDING) break;
            player->SetVolume(volume + step);
        } else if (target < volume) {
            if (volume - step <= target + FADE_ROUNDING) break;
            player->SetVolume(volume - step);
        } else {
            break;
        }
        co_await engine::NextFrame{};
    }
    // Ends on the target, not past it.
    player->SetVolume(target);
    RemoveFade(player, token);
    Run(done, "AudioManager fade callback");
}

void AudioManager::StopFade(const AudioSource* player) {
    auto it = fadeDict.find(player);
    if (it == fadeDict.end()) return;
    const engine::RoutineHandle handle = it->second.handle;
    fadeDict.erase(it);
    StopRoutine(handle);
}

bool AudioManager::RemoveFade(const AudioSource* player, std::uint64_t token) {
    std::lock_guard lock(audioLock);
    auto it = fadeDict.find(player);
    if (it == fadeDict.end() || it->second.token != token) return false;
    fadeDict.erase(it);
    return true;
}

bool AudioManager::IsFading(const AudioSource* player) const {
    std::lock_guard lock(audioLock);
    return fadeDict.count(player) != 0;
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
    if (auto it = soundSourceDict.find(fileName); it != soundSourceDict.end()) it->second->SetVolume(vol);
}

void AudioManager::SetMusicTmpVol(float vol, bool restore) {
    std::lock_guard lock(audioLock);
    if (!restore) {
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
