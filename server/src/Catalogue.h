#pragma once

#include "Json.h"
#include "Language.h"
#include "Result.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace train {

/// How a game's history record tells whether a question's first response was right (the app
/// counts a question right only then). Catalogue key "first_response".
enum class FirstResponse {
    /// "count": right at once when "success" is true and "count" is 1. Games that keep a question
    /// open until it is answered right save it once, with "count" the number of responses.
    Count,
    /// "success": the game saves a question at its first judgement (or clears "success" after a
    /// wrong try), so "success" alone tells.
    Success,
};

/// One game as the server needs it for scoring (language independent).
struct CatalogueGame {
    int index = 0;
    int groupIndex = 0;
    int status = 0;
    bool hasLevels = false; ///< its "level" rule raises the level (count > 0)
    FirstResponse firstResponse = FirstResponse::Count;
    /// The parsed "extra" object per language (Chinese, English); empty when absent or unparsable.
    std::array<Json, 2> extra{Json::object(), Json::object()};

    const Json& Extra(Language language) const { return extra[language == Language::English ? 1 : 0]; }
    /// The keys of extra.level in order (the block names of a block-structured game).
    std::vector<std::string> BlockNames(Language language) const;
};

/// The catalogue files of one folder (games, extras, slogans, systems, news, pictures), read
/// once and prepared per language as the "update" and "news" answers send them. Immutable after
/// Load, so any thread may read it.
class Catalogue {
public:
    /// Reads `folder`. A missing or broken file is reported in Warnings() and served empty.
    static Catalogue Load(const std::string& folder);

    const std::vector<std::string>& Warnings() const { return warnings_; }

    /// The "games" array (captions resolved, "extra" as JSON text).
    const Json& Games(Language language) const { return perLanguage_[Slot(language)].games; }
    const Json& GameExtras(Language language) const { return perLanguage_[Slot(language)].extras; }
    const Json& Slogans(Language language) const { return perLanguage_[Slot(language)].slogans; }
    const Json& Systems(Language language) const { return perLanguage_[Slot(language)].systems; }
    /// Pop-ups ({"type":1} items) or the whole list, newest first; items {"create_time","content"}.
    const Json& News(Language language, bool popUps) const;

    /// Versions of games, extras and slogans in this language, as sent in "data_versions".
    const std::string& GamesVersion(Language language) const { return perLanguage_[Slot(language)].gamesVersion; }
    const std::string& ExtrasVersion(Language language) const { return perLanguage_[Slot(language)].extrasVersion; }
    const std::string& SlogansVersion(Language language) const { return perLanguage_[Slot(language)].slogansVersion; }

    /// The game with this index, or nothing.
    const CatalogueGame* Game(int index) const;
    /// Highest game index + 1, at least 26 (the app's rank list has one row per game index).
    int GameCount() const;
    const std::map<int, CatalogueGame>& AllGames() const { return games_; }

    /// A picture under files/: `name` is one or more path segments of [A-Za-z0-9._-] that do not
    /// start with a dot; anything else (.., absolute paths, back-slashes) is refused.
    Result<std::string> ReadFile(const std::string& name) const;
    /// "image/png" and the like from the file name's extension.
    static std::string ContentType(const std::string& name);

    /// Replaces every {"zh-TW": a, "en": b} object inside `value` by the entry of `language`.
    static Json ResolveLanguage(const Json& value, Language language);

private:
    struct Localised {
        Json games = Json::array();
        Json extras = Json::array();
        Json slogans = Json::array();
        Json systems = Json::array();
        Json newsAll = Json::array();
        Json newsPopUps = Json::array();
        std::string gamesVersion, extrasVersion, slogansVersion;
    };
    static int Slot(Language language) { return language == Language::English ? 1 : 0; }
    Json ReadJson(const std::string& file);

    std::string folder_;
    std::vector<std::string> warnings_;
    Localised perLanguage_[2];
    std::map<int, CatalogueGame> games_;
};

} // namespace train
