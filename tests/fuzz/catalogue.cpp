// Catalogue records and extras as the app caches and reads them: every entry of a "games" or
// "game_extras" array through GameData, its rules and its extra.
#include "Scripts/Game/GameData.h"
#include "core/Json.h"

#include "core/Log.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (engine::Log::SetEcho(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = engine::ParseJson(text);
    if (!parsed) return 0;
    auto readEntry = [](const engine::JsonValue& entry) {
        if (auto game = GameData::FromCatalogueEntry(entry)) {
            (void)game->Extra().dump();
        }
    };
    if (parsed->is_array()) {
        for (const auto& entry : *parsed) readEntry(entry);
    } else {
        readEntry(*parsed);
    }
    int rule = 0, count = 0;
    (void)GameData::ParseRule(text.substr(0, 64), rule, count);
    return 0;
}
