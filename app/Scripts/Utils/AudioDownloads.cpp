/*
 * Keeps a table of addresses by name and turns addresses, assets or ready clips into registered
 * sound players. A download runs as a routine: PreloadSound looks up the address and starts
 * PreloadRoutine, which waits for LoaderRoutine to put a clip into a shared slot and then
 * registers it. The slot stays null when loading fails, and that is how the failure reaches the
 * waiting routine. The tables are touched under audioLock, which is released before fetching and
 * before reporting.
 */
#include "Scripts/Utils/AudioManager.h"

#include "Scripts/Define.h"
#include "Scripts/Utils/Utils.h"
#include "audio/AudioClip.h"
#include "core/Log.h"
#include "net/Fetch.h"
#include "platform/Files.h"

// Sounds and music by address: their registration, their download (local copy first), and the
// preloaded players.

namespace {

using engine::AudioClip;

/// "file://" address of an absolute path, with the characters a URL cannot carry escaped.
std::string FileUrl(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += char(c);
        } else {
            // High half of the byte first, then the low half: a space, 0x20, becomes %20. The loop
            // reads unsigned char, since a negative value would index before the digits.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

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
    // The asset is loaded with the lock released, so PreloadClipSound checks the key again.
    return PreloadClipSound(k, AudioClip::Load(name));
}

bool AudioManager::PreloadClipSound(const std::string& key, std::shared_ptr<AudioClip> clip) {
    std::lock_guard lock(audioLock);
    if (soundSourceDict.count(key)) return true;
    if (!clip) return false;
    RegisterSoundPlayer(key, std::move(clip));
    // Queued only when this call made the player, so one that was already there is not marked for
    // ClearPreloadSound.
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
        // Another request for the same name may have finished during the wait; its player stays.
        // The name is then queued twice, and the second UnregisterSoundPlayer finds nothing and
        // returns.
        if (!soundSourceDict.count(name)) RegisterSoundPlayer(name, *clip);
        preloadSoundQ.push_back(name);
    }
    Report(callback, true);
}

void AudioManager::ClearPreloadSound() {
    std::lock_guard lock(audioLock);
    for (const std::string& name : preloadSoundQ) UnregisterSoundPlayer(name);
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
    if (hasLocal) address = FileUrl(local);
    else address = Utils::RemoteAddress(url);

    engine::FetchResult result;
    // The count is not reset when the address switches: with 3 attempts, failures 1 and 2 retry,
    // the third moves to the file store, and a fourth ends the routine. An address already in the
    // file store gets 3 fetches.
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
    // The bytes are copied for the save because the next statement moves them out of the result,
    // so the order matters.
    if (save && !hasLocal && !local.empty())
        Utils::SaveToFile(std::make_shared<const engine::Bytes>(result.bytes), local);
    *out = AudioClip::FromBytes(std::move(result.bytes), name);
}
