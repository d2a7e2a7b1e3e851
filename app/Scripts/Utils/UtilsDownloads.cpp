/*
 * Turns picture addresses into files in the download folder and into cached sprites.
 * DownloadAndSaveImage answers at once when the picture is already there; otherwise
 * DownloadRoutine waits for the fetch under a time limit and SaveDownload writes the file.
 * LoadImage finds the address in the stored settings, and SpriteLoaderRoutine tries the cache and
 * the file before the network. Both routines fetch through FetchWithRetries and get the result
 * through a shared AsyncState, read under its mutex. Both derive the file name from the address
 * with DownloadFileName, so a picture saved by one is found by the other.
 */
#include "Scripts/Utils/Utils.h"

#include "Scripts/Define.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/CacheManager.h"
#include "Scripts/Utils/Lang.h"
#include "core/Clock.h"
#include "net/Fetch.h"
#include "platform/Settings.h"
#include "gfx/Sprite.h"
#include "gfx/Texture.h"

// Pictures by address: their download to the download folder, their load as cached sprites.

namespace {

bool IsWebAddress(const std::string& url) {
    return url.find("http://") != std::string::npos || url.find("https://") != std::string::npos;
}

// Picks the most specific reason there is: the error text, else the status, so a 404 without text
// gives "HTTP status 404". The last line keeps the result from being empty, which callers would
// take for success.
std::string FailureText(const engine::FetchResult& result) {
    if (!result.error.empty()) return result.error;
    if (result.httpStatus > 0) return "HTTP status " + std::to_string(result.httpStatus);
    return "download failed";
}

} // namespace

// [SECTION] downloaded images

std::optional<std::string> Utils::DownloadFileName(std::string_view url) {
    const std::size_t slash = url.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (file.empty() || file == "." || file == "..") return std::nullopt;
    // Read as unsigned, because where char is signed the bytes of UTF-8 text from 0x80 up would be
    // negative and be refused as control characters below 0x20.
    for (unsigned char c : file)
        if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    return std::string(file);
}

std::string Utils::DownloadFilePath(std::string_view url) {
    const std::optional<std::string> file = DownloadFileName(url);
    return file ? Define::DOWNLOAD_PATH() + *file : std::string();
}

std::string Utils::RemoteAddress(const std::string& url) { return IsWebAddress(url) ? url : Define::FILE_URL + url; }

void Utils::DownloadAndSaveImage(const std::string& url, DownloadCallback callback) {
    // Refers to the parameter itself, so it serves only the answers given here, before the
    // callback is moved into the routine.
    auto report = [&callback](const std::string& error) {
        if (callback) callback(error);
    };
    if (url.empty()) return report("");
    if (CacheManager* cache = CacheManager::Instance(); cache && cache->HasObject(url)) return report("");
    const std::string filePath = DownloadFilePath(url);
    if (filePath.empty()) {
        engine::Log::Warning("[Utils] Refused to download '" + url + "': its name cannot be a file name");
        return report("invalid file name: " + url);
    }
    // An existing file counts as downloaded without being opened; LoadLocalSprite is where its
    // contents are decoded.
    if (engine::Files::Exists(filePath)) return report("");
    (void)StartRoutine(DownloadRoutine(url, filePath, std::move(callback)));
}

// Attempts run one after another, each started from the answer to the one before. `attempt` counts
// from 1: with a maximum of 3, attempts 1 and 2 may ask again and the third completes the state
// whatever its result. Kinds of failure other than connection and HTTP errors complete it at once.
// The callback shares ownership of the state, so a late answer still has somewhere to go after the
// waiting routine has given up.
void Utils::FetchWithRetries(std::string address, int attempt,
                             std::shared_ptr<engine::AsyncState<engine::FetchResult>> state) {
    engine::Fetch::Get(
        address,
        [address, attempt, state](engine::FetchResult result) {
            const bool retry =
                result.kind == engine::FetchKind::ConnectionError || result.kind == engine::FetchKind::HttpError;
            if (result.kind != engine::FetchKind::Success && retry && attempt < DOWNLOAD_ATTEMPTS) {
                FetchWithRetries(address, attempt + 1, state);
                return;
            }
            if (result.kind != engine::FetchKind::Success)
                engine::Log::Info("[Utils] Download of '" + address + "' failed after " + std::to_string(attempt) +
                                  " attempt(s): " + FailureText(result));
            state->Complete(std::move(result));
        },
        Define::DOWNLOAD_TIMEOUT * 1000);
}

engine::Routine Utils::DownloadRoutine(std::string url, std::string filePath, DownloadCallback callback) {
    auto state = std::make_shared<engine::AsyncState<engine::FetchResult>>();
    FetchWithRetries(RemoteAddress(url), 1, state);
    // One limit, in seconds, for all attempts together. Each request also gets the same limit for
    // itself, in milliseconds, so a first request that hangs can use up the whole time and leave
    // none for a retry.
    const double deadline = engine::Time::realtimeSinceStartup() + Define::DOWNLOAD_TIMEOUT;
    // The predicate sees the state through a plain pointer: g++ 12 may destroy a capturing
    // closure in a co_await operand twice, which would release a captured shared_ptr early.
    engine::AsyncState<engine::FetchResult>* pending = state.get();
    co_await engine::WaitUntil(
        [pending, deadline] { return pending->IsDone() || engine::Time::realtimeSinceStartup() >= deadline; });
    // Asks the state and not the clock, so a result that arrives just at the deadline is still
    // saved. After a timeout nobody reads the state any more, and a late answer writes no file.
    if (!state->IsDone()) {
        engine::Log::Info("[Utils] Download of '" + url + "' ran out of time");
        LoadingPanel::Close();
        MessagePanel::ShowMessage(Lang::getString("timeout"));
        if (callback) callback(DOWNLOAD_TIMEOUT_ERROR);
        co_return;
    }
    const std::string error = SaveDownload(url, filePath, *state);
    if (callback) callback(error);
}

std::string Utils::SaveDownload(const std::string& url, const std::string& filePath,
                                engine::AsyncState<engine::FetchResult>& state) {
    // Held to the end because `result` refers into the state. The state must be completed before
    // this call, since its value is dereferenced without a test.
    std::lock_guard lock(state.mutex);
    const engine::FetchResult& result = *state.value;
    std::string error;
    if (result.kind != engine::FetchKind::Success) {
        error = FailureText(result);
    } else {
        // Decoding comes before writing, so a reply that is not a picture, such as an error page,
        // never becomes a file that later calls would take for the picture. The file gets the
        // newly encoded PNG, not the received bytes.
        std::shared_ptr<engine::Texture> texture = engine::Texture::FromPng(result.bytes);
        const std::vector<unsigned char> png = texture ? texture->ToPng() : std::vector<unsigned char>();
        if (!texture) {
            error = "the download of '" + url + "' is not a picture";
        } else if (png.empty()) {
            error = "cannot encode '" + url + "' as PNG";
        } else if (engine::FileResult written = WriteFile(filePath, engine::Bytes(png.begin(), png.end())); !written) {
            error = written.error;
        }
    }
    // Logged as Info: an Error would go through HandleLog as a crash report and could end a run.
    if (!error.empty()) engine::Log::Info("[Utils] Download of '" + url + "' failed: " + error);
    return error;
}

std::string Utils::ImageSettingKey(std::string_view imageName) { return "pp_image_" + std::string(imageName); }

void Utils::LoadImage(const std::string& key, SpriteCallback callback) {
    engine::Settings& settings = engine::Settings::Current();
    // The prefixed key comes first: picture "a" is looked up as "pp_image_a", and the bare "a" is
    // read only when that gives nothing.
    std::string url = settings.GetString(ImageSettingKey(key), "");
    // Pictures downloaded before their keys had a prefix were stored under their bare name;
    // an app setting ("pp_...") is never read as one.
    if (url.empty() && key.rfind("pp_", 0) != 0 && !Define::IsCredentialKey(key)) url = settings.GetString(key, "");
    if (url.empty()) return;
    (void)StartRoutine(SpriteLoaderRoutine(key, url, std::move(callback)));
}

engine::Routine Utils::SpriteLoaderRoutine(std::string key, std::string url, SpriteCallback callback) {
    std::shared_ptr<engine::Sprite> sprite = LoadLocalSprite(key, url);
    if (!sprite) {
        auto state = std::make_shared<engine::AsyncState<engine::FetchResult>>();
        FetchWithRetries(RemoteAddress(url), 1, state);
        // A plain pointer for the reason given in DownloadRoutine; the local `state` keeps it
        // valid during the wait.
        engine::AsyncState<engine::FetchResult>* pending = state.get();
        // Has no deadline of its own, unlike DownloadRoutine: it ends when FetchWithRetries
        // completes the state, which can take up to three requests, each with its own time limit.
        co_await engine::WaitUntil([pending] { return pending->IsDone(); });
        // The fetched picture goes into the cache only, not into the download folder.
        sprite = CacheSprite(key, DecodeFetched(key, *state));
    }
    if (callback) callback(sprite);
}

std::shared_ptr<engine::Sprite> Utils::LoadLocalSprite(const std::string& key, const std::string& url) {
    CacheManager* cache = CacheManager::Instance();
    // The cache is asked by `key`, the file below by the name taken from `url`, so the two need
    // not match.
    if (cache && !key.empty() && cache->HasObject(key)) return cache->GetObject<engine::Sprite>(key);
    const std::string filePath = DownloadFilePath(url);
    if (filePath.empty() || !engine::Files::Exists(filePath)) return nullptr;
    const engine::FileBytes read = engine::Files::ReadAllBytes(filePath);
    std::shared_ptr<engine::Texture> texture = read.ok ? engine::Texture::FromPng(read.bytes) : nullptr;
    // A damaged copy counts as absent: the picture then comes from its address.
    if (!texture) {
        engine::Log::Warning("[Utils] '" + filePath + "' is not a readable picture");
        return nullptr;
    }
    return CacheSprite(key, std::move(texture));
}

std::shared_ptr<engine::Texture> Utils::DecodeFetched(const std::string& key,
                                                      engine::AsyncState<engine::FetchResult>& state) {
    std::lock_guard lock(state.mutex);
    if (state.value->kind != engine::FetchKind::Success) return nullptr;
    std::shared_ptr<engine::Texture> texture = engine::Texture::FromPng(state.value->bytes);
    if (!texture) engine::Log::Info("[Utils] The picture of '" + key + "' does not decode");
    return texture;
}

std::shared_ptr<engine::Sprite> Utils::CacheSprite(const std::string& key, std::shared_ptr<engine::Texture> texture) {
    std::shared_ptr<engine::Sprite> sprite = engine::Sprite::FromTexture(std::move(texture));
    CacheManager* cache = CacheManager::Instance();
    // Without a cache or a key the sprite is still returned, but a later load has to build it
    // again.
    if (!sprite || !cache || key.empty()) return sprite;
    cache->SetObject(key, sprite);
    // Read back instead of returning `sprite`, since an entry already under this key stays: two
    // loads of one key that overlap both hand out the sprite stored first.
    return cache->GetObject<engine::Sprite>(key);
}

void Utils::SaveTextureToFile(std::shared_ptr<engine::Texture> texture, const std::string& url,
                              std::function<void()> callback) {
    if (!texture) return;
    const std::string filePath = DownloadFilePath(url);
    if (filePath.empty()) {
        engine::Log::Warning("[Utils] Refused to save '" + url + "': its name cannot be a file name");
        return;
    }
    // Encoded during the call, so only the write is queued and later changes to the texture do not
    // reach the file.
    const std::vector<unsigned char> png = texture->ToPng();
    if (png.empty()) {
        engine::Log::Error("[Utils] Cannot encode the picture for '" + url + "' as PNG");
        return;
    }
    SaveToFile(std::make_shared<const engine::Bytes>(png.begin(), png.end()), filePath,
               [callback = std::move(callback)](const std::string&) {
                   if (callback) callback();
               });
}
