#pragma once
// Built-in assets by path, without extension: "Prefabs/Image_Eggs", "Sprites/help/help_1_1",
// "Sounds/click", "lang", "Localization/English/". Files live under the assets directory.
#include "core/Json.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Assets {
public:
    explicit Assets(std::filesystem::path root);
    const std::filesystem::path& RootDir() const { return root_; }
    /// The file for `path` (tries the path as given, then .json .svg .png .ogg .wav .xml .txt);
    /// a path ending in "/" names a folder. Paths that would leave the assets folder ("..",
    /// absolute) resolve to nothing.
    std::optional<std::filesystem::path> Resolve(std::string_view path) const;
    bool Exists(std::string_view path) const { return Resolve(path).has_value(); }
    /// Text of a text asset, or nullopt (logged) when missing.
    std::optional<std::string> ReadText(std::string_view path) const;
    std::optional<std::vector<unsigned char>> ReadBytes(std::string_view path) const;
    /// Parsed JSON asset (cached), or nullopt (logged).
    std::optional<JsonValue> ReadJson(std::string_view path) const;
    /// Text assets in a folder, as (name without extension, text), in listing (name) order.
    std::vector<std::pair<std::string, std::string>> TextsIn(std::string_view folder) const;
    /// Forgets cached JSON (after files changed on disk).
    void ClearCache();
    static constexpr const char* EXTENSIONS[] = {".json", ".svg", ".png", ".ogg", ".wav", ".xml", ".txt"};
private:
    std::filesystem::path root_;
    mutable std::mutex cacheMutex_;
    mutable std::map<std::string, JsonValue, std::less<>> jsonCache_;
};

} // namespace engine
