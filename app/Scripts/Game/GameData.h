#pragma once
// One mini-game's configuration from the server catalogue.
#include "core/Json.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class GameData {
public:
    using Strings = std::optional<std::vector<std::string>>;

    /// `status` of an older game: listed on "GameOld", not on the training tab.
    static constexpr int STATUS_OLD = 9;
    /// `status` of a game whose result page shows the server's score, best score and percentile
    /// instead of the right and wrong counts.
    static constexpr int STATUS_SCORED = 10;

    /// The catalogue entry as received; shared, not copied, by Clone. nullptr when none.
    std::shared_ptr<engine::JsonValue> json;
    /// Training group, 0-based.
    int groupIndex = 0;
    /// Game index, 0 to 25.
    int index = 0;
    /// Display name; "" means the game is not available.
    std::string caption;
    /// Level-up count; 0 or less disables level-up.
    int level = 0;
    /// Level-up window; 0 counts consecutive right answers instead.
    int levelRule = 0;
    /// Per-question time limit in seconds; 0 or less means none.
    float reaction = 0;
    /// Threshold count; 0 or less disables it.
    int threshold = 0;
    /// Threshold window; 0 counts consecutive wrong answers instead.
    int thresholdRule = 0;
    /// Colour strings (HTML notation) for the game's content, or none.
    Strings colors;
    Strings texts;
    Strings images;
    /// Exam duration in seconds; 0 means untimed.
    int second = 0;
    /// Order within its group; 0 or less keeps the catalogue order.
    int sort = 0;
    /// STATUS_OLD, STATUS_SCORED, or anything else for a normal game.
    int status = 0;
    /// Per-game extra data, a JSON text.
    std::string dataJSON;

    /// Every field copied; `json` shared; non-empty arrays copied, empty ones become none.
    GameData Clone() const;

    /// Builds a record from a "games" entry of the catalogue. Optional keys that are absent or
    /// do not parse keep the defaults. nullopt (logged) when the entry is not an object or has no
    /// numeric "index".
    static std::optional<GameData> FromCatalogueEntry(const engine::JsonValue& entry);

    /// Reads a rule text: "a,b" gives rule a and count b; "n" gives count n and leaves `rule`.
    /// Parts are trimmed of spaces. Returns false (both left as they were) when it does not parse.
    static bool ParseRule(std::string_view text, int& rule, int& count);

    /// The entry's "extra" settings: a JSON text whose quotes may be escaped as backslash-quote
    /// (unescaped before parsing), or an object as is. An empty object when absent; an empty
    /// object (logged) when the text is not a JSON object.
    engine::JsonValue Extra() const;
};
