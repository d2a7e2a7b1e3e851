#pragma once
// The start-up synchronisation of the game catalogue with the server's "update" call.
//
//   CatalogueSync::Create()->Run([] { /* sign-in step */ });
//
// The request carries the stored data versions; the answer fills SystemManager (game records,
// per-game extras, slogans, server values) and is cached in the stored settings, so the server
// may leave out whatever the app already holds. The pictures of a new catalogue are downloaded
// one after another into the download folder; the first failure skips the rest, clears the data
// versions (the next start asks for everything again) and shows a message. Then the sign-in step
// runs. A refused "update", or no catalogue at all, shows a message whose OK quits the app, and
// the sign-in step does not run (it would clear a stored login while offline), unless the
// caller gave a step for that failure (an offline start, or a later retry while offline).
//
// StartFromCache() fills SystemManager from the cached catalogue alone (no request, no
// download) for an offline start; CanStartFromCache() says whether the cache is whole for that.
//
// Cached lists that are empty or do not parse count as absent. Main thread only; the object
// keeps itself alive until its work is done.
#include "core/Json.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CatalogueSync : public std::enable_shared_from_this<CatalogueSync> {
public:
    using Step = std::function<void()>;

    /// The string-table key of the text shown when a picture of the catalogue could not be
    /// downloaded.
    static constexpr const char* DOWNLOAD_FAILED_KEY = "download_failed";
    static constexpr std::size_t MENU_LINK_COUNT = 4;

    static std::shared_ptr<CatalogueSync> Create();

    /// Sends "update" (Define::RESTFUL_URL must be composed) and handles its answer;
    /// `onSignInStep` runs once the catalogue and its pictures are in place. With `onFailed`, a
    /// refused or unanswered "update" runs it instead of the message that quits the app.
    void Run(Step onSignInStep, Step onFailed = {});

    /// True when the stored catalogue parses and every picture it names is in the download
    /// folder: enough to train without the server.
    static bool CanStartFromCache();
    /// Fills SystemManager from the cached catalogue, extras and slogans (the server values are
    /// not cached, so their defaults apply). False when there is no cached catalogue.
    bool StartFromCache();
    /// Handles one "update" answer; what Run does when it arrives.
    void HandleResponse(const engine::JsonValue& response);
    /// After a language change: asks "update" again and takes only the slogans of its answer,
    /// which the server words in the language of the REST client's header. They replace the held
    /// and the cached slogans, then `onReloaded` runs. The rest of the answer waits for the next
    /// start (the stored data versions stay, so that start asks for all of it); a refused or
    /// unanswered request keeps the slogans there are, and so does an answer that comes after
    /// the language changed again.
    static void ReloadSlogans(Step onReloaded);

    /// The "update" body: {"version": "", "data_versions": the stored versions split at ","}.
    static engine::JsonValue BuildRequest();

    /// The menu's link targets for the stored language, set by the answer ("" when absent).
    const std::array<std::string, MENU_LINK_COUNT>& MenuLinks() const { return urls; }

private:
    CatalogueSync() = default;

    /// Shows `text` (after closing the loading overlay); its OK quits the app.
    static void StopWithMessage(const std::string& text);
    /// The stored JSON array under `key`, or null when it is absent, empty or does not parse.
    static engine::JsonValue CachedArray(const char* key);

    void ApplyGames(const engine::JsonValue& games, bool fresh);
    void ApplyExtras(const engine::JsonValue& response);
    static void ApplySlogans(const engine::JsonValue& response);
    static void ApplySystems(const engine::JsonValue& response);
    void ApplyMenuLinks();

    void QueueDownload(std::string address, std::string imageName);
    void QueueDownloadCheck();
    void RunNext();

    Step onSignInStep_;
    Step onFailed_;
    std::vector<Step> steps_;
    std::size_t nextStep_ = 0;
    int queuedDownloads_ = 0;
    int successCount_ = 0;
    bool downloadFailed_ = false;
    std::array<std::string, MENU_LINK_COUNT> urls;
};
