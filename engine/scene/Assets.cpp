#include "scene/Assets.h"

#include "core/Log.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;
namespace {

// Relative, without "." or ".." segments, so it cannot leave the assets folder.
std::optional<fs::path> SafeRelative(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    fs::path rel(path);
    for (const auto& part : rel)
        if (part == ".." || part == ".") return std::nullopt;
    return rel;
}

bool IsTextFile(const fs::path& p) {
    static const char* exts[] = {".txt", ".json", ".xml", ".csv", ".yaml", ".yml", ".md", ".html"};
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(std::begin(exts), std::end(exts), e) != std::end(exts);
}

std::optional<std::string> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

Assets::Assets(fs::path root) : root_(std::move(root)) {}

std::optional<fs::path> Assets::Resolve(std::string_view path) const {
    bool folder = !path.empty() && path.back() == '/';
    auto rel = SafeRelative(path);
    if (!rel || path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path full = root_ / *rel;
    if (folder) {
        if (fs::is_directory(full, ec)) return full;
        return std::nullopt;
    }
    if (fs::is_regular_file(full, ec)) return full;
    for (const char* ext : EXTENSIONS) {
        fs::path candidate = full;
        candidate += ext;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    if (fs::is_directory(full, ec)) return full;
    return std::nullopt;
}

std::optional<std::string> Assets::ReadText(std::string_view path) const {
    auto file = Resolve(path);
    if (!file || fs::is_directory(*file)) {
        Log::Error("Asset '" + std::string(path) + "' not found under " + root_.string());
        return std::nullopt;
    }
    auto text = ReadFile(*file);
    if (!text) Log::Error("Asset '" + std::string(path) + "' could not be read (" + file->string() + ")");
    return text;
}

std::optional<std::vector<unsigned char>> Assets::ReadBytes(std::string_view path) const {
    auto text = ReadText(path);
    if (!text) return std::nullopt;
    return std::vector<unsigned char>(text->begin(), text->end());
}

std::optional<JsonValue> Assets::ReadJson(std::string_view path) const {
    {
        std::lock_guard lock(cacheMutex_);
        auto it = jsonCache_.find(path);
        if (it != jsonCache_.end()) return it->second;
    }
    auto text = ReadText(path);
    if (!text) return std::nullopt;
    auto json = ParseJson(*text);
    if (!json) {
        Log::Error("Asset '" + std::string(path) + "' is not valid JSON (" + Resolve(path)->string() + ")");
        return std::nullopt;
    }
    std::lock_guard lock(cacheMutex_);
    jsonCache_.emplace(std::string(path), *json);
    return json;
}

std::vector<std::pair<std::string, std::string>> Assets::TextsIn(std::string_view folder) const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string dir(folder);
    if (dir.empty() || dir.back() != '/') dir += '/';
    auto resolved = Resolve(dir);
    if (!resolved) {
        Log::Error("Asset folder '" + std::string(folder) + "' not found under " + root_.string());
        return out;
    }
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*resolved, ec))
        if (entry.is_regular_file(ec) && IsTextFile(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const auto& f : files)
        if (auto text = ReadFile(f)) out.emplace_back(f.stem().string(), std::move(*text));
    return out;
}

void Assets::ClearCache() {
    std::lock_guard lock(cacheMutex_);
    jsonCache_.clear();
}

} // namespace engine
