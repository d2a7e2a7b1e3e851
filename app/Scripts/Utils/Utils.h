#pragma once
// Screen-frame services every screen uses, on one process-wide instance.
//
//   Utils::Instance()->FadeScene(Define::SCENE_MAIN, true);   // change screen with the transition
//   Utils::SafeArea(root);                                     // fit a screen's root when it opens
//
//   Utils::SendRepeatingNotification();                        // the training reminder
//   Utils::Instance()->DownloadAndSaveImage(name, [](const std::string& error) { ... });
//   Utils::Instance()->LoadImage(name, [](std::shared_ptr<engine::Sprite> sprite) { ... });
//
// While the instance lives it shows due reminders (polled every frame), sends the reminder again
// when the app returns from the background, and turns the back key into ActionManager::Back()
// unless the loading overlay is up.
// While it lives, the errors and failures of the log are reported to the server (HandleLog).
// Main thread only, except SaveToFile and WriteFile, which any thread may call.
// The code: Utils.cpp (frame hooks, back key, error reports, device, screen changes, files),
// UtilsDownloads.cpp, UtilsNotifications.cpp, UtilsSafeArea.cpp.
#include "Scripts/Utils/Singleton.h"
#include "core/Log.h"
#include "platform/AddressLookup.h"
#include "platform/Files.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Node;
class Sprite;
class Texture;
struct ScreenInfo;
struct FetchResult;
} // namespace engine

class Utils : public Singleton<Utils> {
    ENGINE_COMPONENT(Utils)
public:
    // [SECTION] screen changes
    /// Changes the screen to `sceneName`. Without `fading`, at once (sceneFadeState becomes 1).
    /// With `fading`, through the active element named "SceneLoader": nothing happens when the
    /// screen has none or its load is already running. Records the name in currentSceneName.
    void FadeScene(const std::string& sceneName, bool fading);

    /// The screen last asked for.
    std::string currentSceneName;
    /// 1 after a screen change without transition.
    int sceneFadeState = 0;

    // [SECTION] safe area
    /// Moves the upper edge of `rect` (its upper-right offset) down by the display's unsafe
    /// height: by the safe area's bottom inset when it has one, else on screens under 7 inches by
    /// half the height outside the safe area; larger screens without a bottom inset stay.
    /// Screen pixels are converted to canvas units. Nothing for a null node.
    static void SafeArea(engine::Node* rect);
    /// The same for given screen facts (tests, previews).
    static void SafeArea(engine::Node* rect, const engine::ScreenInfo& screen);
    /// Diagonal, in inches, from which a screen counts as a tablet.
    static constexpr float TABLET_DIAGONAL_INCHES = 7.f;

    // [SECTION] start-up and frame hooks
    /// Keeps the display awake, loads textures at full resolution, aims at 90 frames per second
    /// on displays of 90 Hz or more (else 60), and queues the creation of the download folder.
    void OnCreate() override;
    /// Shows due reminders and handles the back key.
    void Update() override;
    /// Returning from the background sends the reminder again, so it fires N days from now.
    void OnPause(bool paused) override;
    void OnDestroy() override;

    // [SECTION] error reports
    /// The log subscription (made in OnCreate): errors and failures go to "crash" through
    /// CrashReports, except those naming "get_HasShutdownStarted"; during a run on the screen
    /// "Game" the run also ends with the crash message (Game::StopOnError).
    static void HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogKind type);
    /// Sends "log" {"type", "message", "remark"} on the calling thread and waits for it; like a
    /// crash report it carries no credential.
    static void Log(int type, const std::string& message, const std::string& remark);

    // [SECTION] reminder notification
    /// Utils' lists, kept in the running engine's services.
    struct Shared {
        /// Id of the registered notification channel; "" until one is registered with this engine.
        std::string channelId;
        /// The children RemoveAllChild is destroying (under destroyListLock).
        std::vector<engine::Node*> destroyList;
    };
    static Shared& Hand();
    /// Small icon resource of notifications.
    inline static const std::string notificationIcon = "notify_icon_small";
    static constexpr const char* CHANNEL_ID = "default_channel";
    static constexpr const char* CHANNEL_NAME = "Default Channel";
    static constexpr const char* CHANNEL_DESCRIPTION = "Generic notifications";
    static constexpr int CHANNEL_IMPORTANCE_HIGH = 4;
    /// Server value with the reminder interval in days; below 1 means no reminders.
    static constexpr const char* NOTIFICATION_DAYS_KEY = "notification_train";
    static constexpr std::int64_t SECONDS_PER_DAY = 86400;

    /// Does nothing when a channel was registered in this process already; otherwise cancels
    /// every pending notification, registers the channel `id` and remembers it in channelId.
    static void RegisterNotificationChannel(const std::string& id);
    /// With N = the server value "notification_train": N < 1 cancels every pending notification;
    /// otherwise replaces them with one reminder N days from now, repeating every N days (title:
    /// the product name; text: "notification" of the string table with N as {0}).
    static void SendRepeatingNotification();
    /// Cancels every pending notification (sign-out, account deletion).
    static void StopNotification();
    /// UTC seconds since the epoch, from the wall clock or the source set below.
    static std::int64_t Now();
    /// Replaces the wall clock (tests); an empty function restores it.
    static void SetNowSource(std::function<std::int64_t()> source);

    // [SECTION] network and device
    /// Whether the platform reports any internet reachability.
    static bool IsNetwork();
    /// The host whose address families tell an IPv6-only network apart: the configured server
    /// host (Define's host list), so that start-up looks up no outside name.
    static std::string IPv6CheckHost();
    static constexpr std::chrono::milliseconds IPV6_CHECK_LIMIT{3000};
    /// False without network (no lookup); otherwise resolves IPv6CheckHost() on the lookup worker
    /// and answers true when only IPv6 addresses came back. A failed lookup, or none within
    /// `limit`, answers false. Blocks the caller for at most `limit`.
    static bool IsIPv6Only(std::chrono::milliseconds limit = IPV6_CHECK_LIMIT);
    /// The same check without blocking, for a routine: Ready() once the lookup answered or
    /// `limit` passed; Answer() then gives IsIPv6Only's answer.
    struct IPv6OnlyCheck {
        std::shared_ptr<engine::AddressLookup::Pending> lookup; ///< nullptr without network
        std::chrono::steady_clock::time_point deadline;
        bool Ready() const;
        bool Answer() const;
    };
    static IPv6OnlyCheck StartIPv6OnlyCheck(std::chrono::milliseconds limit = IPV6_CHECK_LIMIT);
    /// The installation's device identifier.
    static std::string GetDeviceID();

    // [SECTION] children
    /// Destroys the direct children of `parent` at once, except those in `ignores`.
    /// Nothing for a null parent.
    static void RemoveAllChild(engine::Node* parent, const std::vector<engine::Node*>& ignores = {});

    // [SECTION] downloaded images
    using DownloadCallback = std::function<void(const std::string& error)>;
    using SpriteCallback = std::function<void(std::shared_ptr<engine::Sprite> sprite)>;
    /// Requests of one address before a download or load gives up.
    static constexpr int DOWNLOAD_ATTEMPTS = 3;
    /// The error a download reports when it ran out of time.
    static constexpr const char* DOWNLOAD_TIMEOUT_ERROR = "timeout";

    /// The name a downloaded address is stored under in the download folder: its last path
    /// component. nullopt when that cannot name a file there ("", ".", "..", or a backslash or a
    /// control character in it), so no address can write outside the folder.
    static std::optional<std::string> DownloadFileName(std::string_view url);
    /// Define::DOWNLOAD_PATH() + DownloadFileName(url), or "" when there is no valid name.
    static std::string DownloadFilePath(std::string_view url);
    /// The address to request for `url`: itself when it is an http(s) address, else
    /// Define::FILE_URL + url.
    static std::string RemoteAddress(const std::string& url);
    /// The stored setting that keeps the address of the catalogue picture `imageName`: a key of
    /// its own ("pp_image_" + name), so no picture name can overwrite another setting.
    static std::string ImageSettingKey(std::string_view imageName);

    /// Makes sure the picture `url` (an address, or a name in the server's file store) is in the
    /// download folder. `callback("")` runs at once when `url` is "", is in the sprite cache or
    /// its file exists; otherwise the picture is requested (up to DOWNLOAD_ATTEMPTS times on
    /// connection and HTTP errors), checked to be a picture, and written as PNG. `callback`
    /// receives "" on success, else the error text. Within Define::DOWNLOAD_TIMEOUT real seconds
    /// or the download is abandoned: the loading overlay closes, the "timeout" text is shown and
    /// `callback(DOWNLOAD_TIMEOUT_ERROR)` runs, so a caller waiting on it goes on.
    void DownloadAndSaveImage(const std::string& url, DownloadCallback callback);
    /// Loads the picture `key` (its address is the stored setting ImageSettingKey(key)) as a
    /// sprite (whole texture,
    /// pivot at the centre, 100 pixels per unit), from the sprite cache, else its file in the
    /// download folder, else its address, and keeps it in the cache under `key`. `callback` gets
    /// the sprite, or nullptr when it could not be loaded. Without a stored address nothing
    /// happens and `callback` never runs.
    void LoadImage(const std::string& key, SpriteCallback callback);
    /// Queues a PNG of `texture` to the download folder under the file name of `url`, then
    /// `callback`. Nothing for a null texture or an address without a valid file name.
    static void SaveTextureToFile(std::shared_ptr<engine::Texture> texture, const std::string& url,
                                  std::function<void()> callback = {});

    // [SECTION] files
    /// Serialises the app's file writes.
    inline static std::mutex ioLock;
    /// Queues a write of `bytes` to `path` to the main thread: under ioLock the parent folder is
    /// created when missing and the bytes written; then `callback(path)` runs. A failed write is
    /// logged as an error (after the lock is released) and the callback does not run. Nothing for
    /// null bytes or without a running engine.
    static void SaveToFile(std::shared_ptr<const engine::Bytes> bytes, std::string path,
                           std::function<void(const std::string& path)> callback = {});
    /// Under ioLock: creates the parent folder when missing and writes `bytes` to `path`.
    static engine::FileResult WriteFile(const std::string& path, const engine::Bytes& bytes);

private:
    // Coroutines keep few locals: g++ 12 mishandles some objects living across a co_await.
    engine::Routine DownloadRoutine(std::string url, std::string filePath, DownloadCallback callback);
    engine::Routine SpriteLoaderRoutine(std::string key, std::string url, SpriteCallback callback);
    /// Requests `address`, again on connection and HTTP errors until DOWNLOAD_ATTEMPTS, and
    /// completes `state` with the last result. Any thread.
    static void FetchWithRetries(std::string address, int attempt,
                                 std::shared_ptr<engine::AsyncState<engine::FetchResult>> state);
    /// Checks the completed download is a picture and writes it as PNG; the error text or "".
    static std::string SaveDownload(const std::string& url, const std::string& filePath,
                                    engine::AsyncState<engine::FetchResult>& state);
    /// The sprite from the cache, else from the file of `url` in the download folder; nullptr.
    static std::shared_ptr<engine::Sprite> LoadLocalSprite(const std::string& key, const std::string& url);
    static std::shared_ptr<engine::Texture> DecodeFetched(const std::string& key,
                                                          engine::AsyncState<engine::FetchResult>& state);
    /// A sprite of the whole texture, kept in the cache under `key` (an entry there stays).
    static std::shared_ptr<engine::Sprite> CacheSprite(const std::string& key,
                                                       std::shared_ptr<engine::Texture> texture);

    int logSubscription = 0;
    inline static std::mutex destroyListLock;
};
