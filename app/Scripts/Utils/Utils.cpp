#include "Scripts/Utils/Utils.h"

#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Loading/SceneLoader.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/CacheManager.h"
#include "Scripts/Utils/CrashReports.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "core/Clock.h"
#include "core/Dispatcher.h"
#include "core/Node.h"
#include "core/Screen.h"
#include "input/Input.h"
#include "net/Fetch.h"
#include "platform/AddressLookup.h"
#include "platform/Device.h"
#include "platform/Notifications.h"
#include "platform/Settings.h"
#include "ui/Sprite.h"
#include "ui/Texture.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <thread>

ENGINE_REGISTER_COMPONENT(Utils)

namespace {

std::mutex nowSourceLock;
std::function<std::int64_t()> nowSource;

bool IsWebAddress(const std::string& url) {
    return url.find("http://") != std::string::npos || url.find("https://") != std::string::npos;
}

std::string FailureText(const engine::FetchResult& result) {
    if (!result.error.empty()) return result.error;
    if (result.httpStatus > 0) return "HTTP status " + std::to_string(result.httpStatus);
    return "download failed";
}

} // namespace

// [SECTION] start-up and frame hooks

void Utils::OnCreate() {
    // Downloaded pictures and sounds are the only local files fetched by address.
    engine::Fetch::AllowLocalFolder(Define::DOWNLOAD_PATH());
    engine::Device& device = engine::Device::Current();
    device.SetKeepAwake(true);
    device.SetTextureDownscale(0);
    constexpr int HIGH_REFRESH_RATE = 90;
    device.SetTargetFrameRate(device.Screen().refreshRate >= HIGH_REFRESH_RATE ? HIGH_REFRESH_RATE : 60);
    if (!logSubscription) logSubscription = engine::Log::Subscribe(&Utils::HandleLog);
    engine::Dispatcher::Main().Post([] {
        engine::FileResult result;
        {
            std::lock_guard lock(ioLock);
            const std::string folder = Define::DOWNLOAD_PATH();
            if (!engine::Files::DirExists(folder)) result = engine::Files::CreateDir(folder);
        }
        if (!result) engine::Log::Error("[Utils] Cannot create the download folder: " + result.error);
    });
}

void Utils::OnDestroy() {
    if (logSubscription) engine::Log::Unsubscribe(logSubscription);
    logSubscription = 0;
}

void Utils::Update() {
    CrashReports::Flush();
    engine::Notifications::Current().Poll(Now());
    if (engine::Input::BackKeyDown() && !LoadingPanel::IsShow())
        if (ActionManager* actions = ActionManager::Instance()) actions->Back();
}

void Utils::OnPause(bool paused) {
    if (!paused) SendRepeatingNotification();
}

// [SECTION] error reports

void Utils::HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogKind type) {
    if (type != engine::LogKind::Error && type != engine::LogKind::Exception) return;
    if (logString.find("get_HasShutdownStarted") != std::string::npos) return;
    // An error logged while a report is being queued is not reported again.
    static bool reporting = false;
    if (reporting) return;
    reporting = true;
    CrashReports::Report(logString, stackTrace);
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (Game::self && engine && engine->Scenes().ActiveSceneName() == Define::SCENE_GAME) Game::self->StopOnError();
    reporting = false;
}

void Utils::Log(int type, const std::string& message, const std::string& remark) {
    Restful* restful = Restful::Instance();
    if (!restful) return;
    engine::JsonValue body = engine::JsonValue::object();
    body["type"] = type;
    body["message"] = CrashReports::WithoutSecrets(message);
    body["remark"] = CrashReports::WithoutSecrets(remark);
    restful->Request(Define::API_Log, body, {}, {{"Authorization", ""}});
}

// [SECTION] reminder notification

void Utils::RegisterNotificationChannel(const std::string& id) {
    if (!channelId.empty()) return;
    engine::Notifications& notifications = engine::Notifications::Current();
    notifications.CancelAll();
    notifications.RegisterChannel(id, CHANNEL_NAME, CHANNEL_DESCRIPTION, CHANNEL_IMPORTANCE_HIGH);
    channelId = id;
}

void Utils::SendRepeatingNotification() {
    SystemManager* system = SystemManager::Instance();
    const int days = system ? system->GetInt(NOTIFICATION_DAYS_KEY, 0) : 0;
    engine::Notifications& notifications = engine::Notifications::Current();
    if (days < 1) {
        notifications.CancelAll();
        return;
    }
    RegisterNotificationChannel(CHANNEL_ID);
    engine::Notification reminder;
    reminder.title = engine::Device::Current().ProductName();
    reminder.text = LanguageService::FormatPasses(Lang::getString("notification"), {std::to_string(days)});
    reminder.smallIcon = notificationIcon;
    reminder.channelId = CHANNEL_ID;
    reminder.repeatSeconds = std::int64_t(days) * SECONDS_PER_DAY;
    reminder.fireTime = Now() + reminder.repeatSeconds;
    notifications.CancelAll();
    notifications.Schedule(reminder);
}

void Utils::StopNotification() {
    engine::Notifications::Current().CancelAll();
}

std::int64_t Utils::Now() {
    {
        std::lock_guard lock(nowSourceLock);
        if (nowSource) return nowSource();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Utils::SetNowSource(std::function<std::int64_t()> source) {
    std::lock_guard lock(nowSourceLock);
    nowSource = std::move(source);
}

// [SECTION] network and device

bool Utils::IsNetwork() {
    return engine::Device::Current().IsNetworkReachable();
}

std::string Utils::IPv6CheckHost() {
    return Define::HOST_LIST[Define::Taiwan];
}

bool Utils::IsIPv6Only(std::chrono::milliseconds limit) {
    if (!IsNetwork()) return false;
    // The lookup may hang on a broken network: it runs on one worker owned here, which keeps the
    // device alive while it asks it, and an answer after the limit is dropped.
    static engine::AddressLookup lookup;
    const std::optional<engine::AddressFamilies> answer =
        lookup.Start(engine::Device::CurrentShared(), IPv6CheckHost())->Wait(limit);
    if (!answer) {
        engine::Log::Warning("[Utils] The IPv6-only check got no answer in time; assuming IPv4 works");
        return false;
    }
    const engine::AddressFamilies& families = *answer;
    if (!families.resolved) {
        engine::Log::Info("[Utils] The IPv6-only check failed: " + families.error);
        return false;
    }
    return families.hasV6 && !families.hasV4;
}

std::string Utils::GetDeviceID() {
    return engine::Device::Current().DeviceId();
}

// [SECTION] children

void Utils::RemoveAllChild(engine::Node* parent, const std::vector<engine::Node*>& ignores) {
    if (!parent) return;
    std::lock_guard lock(destroyListLock);
    for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
        engine::Node* child = parent->Child(i);
        if (std::find(ignores.begin(), ignores.end(), child) == ignores.end()) destroyList.push_back(child);
    }
    for (engine::Node* child : destroyList) child->DestroyNow();
    destroyList.clear();
}

// [SECTION] downloaded images

std::optional<std::string> Utils::DownloadFileName(std::string_view url) {
    const std::size_t slash = url.find_last_of('/');
    const std::string_view file = slash == std::string_view::npos ? url : url.substr(slash + 1);
    if (file.empty() || file == "." || file == "..") return std::nullopt;
    for (unsigned char c : file)
        if (c < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    return std::string(file);
}

std::string Utils::DownloadFilePath(std::string_view url) {
    const std::optional<std::string> file = DownloadFileName(url);
    return file ? Define::DOWNLOAD_PATH() + *file : std::string();
}

std::string Utils::RemoteAddress(const std::string& url) {
    return IsWebAddress(url) ? url : Define::FILE_URL + url;
}

void Utils::DownloadAndSaveImage(const std::string& url, DownloadCallback callback) {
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
    if (engine::Files::Exists(filePath)) return report("");
    (void)StartRoutine(DownloadRoutine(url, filePath, std::move(callback)));
}

void Utils::FetchWithRetries(std::string address, int attempt,
                             std::shared_ptr<engine::AsyncState<engine::FetchResult>> state) {
    engine::Fetch::Get(
        address,
        [address, attempt, state](engine::FetchResult result) {
            const bool retry = result.kind == engine::FetchKind::ConnectionError ||
                               result.kind == engine::FetchKind::HttpError;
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
    const double deadline = engine::Time::realtimeSinceStartup() + Define::DOWNLOAD_TIMEOUT;
    // The predicate sees the state through a plain pointer: g++ 12 may destroy a capturing
    // closure in a co_await operand twice, which would release a captured shared_ptr early.
    engine::AsyncState<engine::FetchResult>* pending = state.get();
    co_await engine::WaitUntil(
        [pending, deadline] { return pending->IsDone() || engine::Time::realtimeSinceStartup() >= deadline; });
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
    std::lock_guard lock(state.mutex);
    const engine::FetchResult& result = *state.value;
    std::string error;
    if (result.kind != engine::FetchKind::Success) {
        error = FailureText(result);
    } else {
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
    if (!error.empty()) engine::Log::Info("[Utils] Download of '" + url + "' failed: " + error);
    return error;
}

std::string Utils::ImageSettingKey(std::string_view imageName) { return "pp_image_" + std::string(imageName); }

void Utils::LoadImage(const std::string& key, SpriteCallback callback) {
    engine::Settings& settings = engine::Settings::Current();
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
        engine::AsyncState<engine::FetchResult>* pending = state.get();
        co_await engine::WaitUntil([pending] { return pending->IsDone(); });
        sprite = CacheSprite(key, DecodeFetched(key, *state));
    }
    if (callback) callback(sprite);
}

std::shared_ptr<engine::Sprite> Utils::LoadLocalSprite(const std::string& key, const std::string& url) {
    CacheManager* cache = CacheManager::Instance();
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
    if (!sprite || !cache || key.empty()) return sprite;
    cache->SetObject(key, sprite);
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

// [SECTION] screen changes

void Utils::FadeScene(const std::string& sceneName, bool fading) {
    currentSceneName = sceneName;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) return;
    if (!fading) {
        sceneFadeState = 1;
        engine->Scenes().LoadSingle(sceneName);
        return;
    }
    engine::Node* node = engine->Scenes().FindActive("SceneLoader");
    SceneLoader* loader = node ? node->GetComponent<SceneLoader>() : nullptr;
    if (!loader) {
        engine::Log::Warning(
            "[Utils] FadeScene('" + sceneName +
            "'): the screen has no active \"SceneLoader\"; add the template Prefabs/SceneLoader.");
        return;
    }
    if (loader->IsLoading()) return;
    loader->LoadScene(sceneName);
}

// [SECTION] safe area

void Utils::SafeArea(engine::Node* rect) {
    SafeArea(rect, engine::Device::Current().Screen());
}

void Utils::SafeArea(engine::Node* rect, const engine::ScreenInfo& screen) {
    if (!rect) return;
    const float width = float(screen.width);
    const float height = float(screen.height);
    // Screen pixels per canvas unit on this display (the canvas is fitted into the screen).
    const float scale =
        std::min(width / engine::Screen::REFERENCE_WIDTH, height / engine::Screen::REFERENCE_HEIGHT);
    const float unitsPerPixel = scale > 0 ? 1.f / scale : 1.f;

    engine::Vec2 offset = rect->OffsetMax();
    const engine::Rect& safe = screen.safeArea;
    if (safe.y > 0) {
        offset.y -= safe.y * unitsPerPixel;
    } else if (screen.dpi > 0 &&
               std::sqrt(width * width + height * height) / screen.dpi < TABLET_DIAGONAL_INCHES) {
        offset.y -= (height - safe.h) * 0.5f * unitsPerPixel;
    }
    rect->SetOffsetMax(offset);
}

// [SECTION] files

void Utils::SaveToFile(std::shared_ptr<const engine::Bytes> bytes, std::string path,
                       std::function<void(const std::string& path)> callback) {
    if (!bytes) return;
    if (!engine::Engine::CurrentOrNull()) return;
    engine::Dispatcher::Main().Post(
        [bytes = std::move(bytes), path = std::move(path), callback = std::move(callback)] {
            const engine::FileResult result = WriteFile(path, *bytes);
            if (!result) {
                engine::Log::Error("[Utils] SaveToFile failed: " + result.error);
                return;
            }
            if (callback) callback(path);
        });
}

engine::FileResult Utils::WriteFile(const std::string& path, const engine::Bytes& bytes) {
    std::lock_guard lock(ioLock);
    engine::FileResult result;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) result = engine::Files::CreateDir(parent);
    if (result) result = engine::Files::WriteAllBytes(path, bytes);
    return result;
}
