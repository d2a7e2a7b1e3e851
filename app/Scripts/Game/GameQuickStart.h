#pragma once
// Opens a game run straight from the command line, before the home screens exist or when a
// developer wants one game at once: `train-app --scene Game --game N [--catalogue DIR]`.
//
// It fills SystemManager with the catalogue of the reference server's data files (games,
// per-game data and the server values, per-language values resolved for the stored language),
// and puts game N alone in the training room in exam mode. Without the files, game N gets a
// built-in record (a 60-second exam) so the run still opens. Main thread only.
#include "core/Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class GameQuickStart {
public:
    /// The catalogue folder of the source tree (server/catalogue beside the assets folder).
    static std::filesystem::path DefaultCatalogueDir();

    /// Loads the catalogue from `catalogueDir` and prepares the room for `gameIndex` (0 to 25).
    /// False (logged) for an index outside the games; the catalogue files are optional.
    static bool Prepare(int gameIndex, const std::filesystem::path& catalogueDir);

    /// Replaces every object whose keys are only language tags ("zh-TW", "en") by its entry for
    /// `tag`, falling back to the other language.
    static engine::JsonValue ResolveLanguage(const engine::JsonValue& value, std::string_view tag);

    /// The built-in record used when the catalogue has no entry for `gameIndex`.
    static engine::JsonValue BuiltInEntry(int gameIndex);

private:
    static std::optional<engine::JsonValue> ReadFile(const std::filesystem::path& file);
};
