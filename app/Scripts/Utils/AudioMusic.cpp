/*
 * Keeps at most one piece of music current and moves player volumes gradually. Starting a piece
 * stops the current one; with music off only the name is recorded, for SetMusicEnable to start.
 * Fade starts a FadeRoutine that steps the volume once per frame, and fadeDict holds its handle
 * and token per player, so a new fade can cancel the old one and a finished one removes only its
 * own entry. StopFade has to come before a direct volume change, or the fade would carry on over
 * it.
 */
#include "Scripts/Utils/AudioManager.h"

#include "Scripts/Define.h"
#include "audio/AudioClip.h"
#include "audio/AudioSource.h"
#include "core/Clock.h"

#include <algorithm>

// The background music and the volume fades.

namespace {

using engine::AudioClip;
using engine::AudioSource;

/// Volume steps sum with rounding; a fade this close to its target has arrived.
constexpr float FADE_ROUNDING = 1e-5f;

} // namespace

// [SECTION] music

void AudioManager::PlayMusic(int index, bool isProgressive) {
    (void)isProgressive; // music chosen by index always starts at full volume
    std::string name;
    {
        std::lock_guard lock(audioLock);
        // LoadMusic can add names to the table beyond the built-in list, so taking the smaller
        // size keeps the index inside Define::musicFiles.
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
        // The first fade step runs inside Fade, so the volume has to be 0 beforehand.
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
            // The current name is cleared below at once, while the players still fade. Playing one
            // of them again stops its fade, and with it this pending Stop.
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
            // A second load of the same name may have finished during the wait; its player is
            // removed, not left behind on the node.
            RemovePlayer(it->second);
            musicSourceDict.erase(it);
        }
        musicSourceDict[name] = CreatePlayer(*clip, true);
    }
    Report(callback, true);
}

// [SECTION] fades

void AudioManager::Fade(AudioSource* player, float target, Callback done) {
    StopFade(player);
    const std::uint64_t token = NewToken();
    // A player already at its target finishes inside this call, before any entry exists, and
    // RemoveFade then finds nothing of this fade to remove.
    const engine::RoutineHandle handle = StartRoutine(FadeRoutine(player, target, std::move(done), token));
    if (handle) fadeDict[player] = {handle, token};
}

engine::Routine AudioManager::FadeRoutine(AudioSource* player, float target, Callback done, std::uint64_t token) {
    target = engine::Clamp01(target);
    for (;;) {
        const float volume = player->Volume();
        // With frames of 0.05 s a step is 0.04: from 0 towards 0.1 the volume goes to 0.04, then
        // 0.08, and the next step would reach 0.12, so the loop ends and the target itself is set.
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
    // Removed before the follow-up runs, so a new fade started there on the same player does not
    // stop this routine.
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
