// Every localized label of the launch and home screens (and the templates they include) names a
// text that both languages have, so no label falls back to the asset's placeholder.
#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "core/Json.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using Label = std::pair<std::string, std::string>; // file, key

// Walks a node and its children and adds to both sets. Templates are only noted by name, not
// opened, so the caller has to load them. Anything that is not an object is passed over.
void CollectLabels(const engine::JsonValue& node, std::set<Label>& labels, std::set<std::string>& templates) {
    if (!node.is_object()) return;
    if (auto t = node.find("template"); t != node.end() && t->is_string()) templates.insert(t->get<std::string>());
    if (auto comps = node.find("components"); comps != node.end() && comps->is_array())
        for (const engine::JsonValue& c : *comps)
            if (c.value("type", "") == "LanguageText") labels.insert({c.value("file", ""), c.value("key", "")});
    if (auto children = node.find("children"); children != node.end() && children->is_array())
        for (const engine::JsonValue& child : *children) CollectLabels(child, labels, templates);
}

// Parsing runs with exceptions off, so a missing or malformed file yields a value that is not an
// object. Callers assert on that and can name the path.
engine::JsonValue ReadAsset(const std::string& path) {
    std::ifstream in(fs::path(TRAIN_SOURCE_ASSETS) / (path + ".json"));
    return engine::JsonValue::parse(in, nullptr, false);
}

TEST(ScreenLabels, EveryLabelOfLaunchAndMainExistsInBothLanguages) {
    std::set<Label> labels;
    std::set<std::string> templates, read;
    for (const char* scene : {"Scenes/Launch", "Scenes/Main"}) {
        const engine::JsonValue file = ReadAsset(scene);
        ASSERT_TRUE(file.is_object()) << scene;
        CollectLabels(file["root"], labels, templates);
    }
    // Templates may include further templates, so reading one can add to the set being emptied.
    // The record of paths already read skips repeats and ends the loop even if two templates
    // include each other.
    while (!templates.empty()) {
        const std::string path = *templates.begin();
        templates.erase(templates.begin());
        if (!read.insert(path).second) continue;
        const engine::JsonValue file = ReadAsset(path);
        ASSERT_TRUE(file.is_object()) << path;
        CollectLabels(file["root"], labels, templates);
    }
    // Without this the loops below could pass by checking nothing.
    ASSERT_FALSE(labels.empty());

    engine::Log::SetEcho(false);
    // A separate service on the source assets, so switching languages here leaves the shared
    // instance alone.
    LanguageService service(TRAIN_SOURCE_ASSETS);
    // Labels are looked up by file and key together, so a key that exists only in another file
    // still counts as missing.
    for (const char* language : {"Chinese", "English"}) {
        service.SetLanguage(LanguageInfo(language));
        for (const auto& [file, key] : labels)
            EXPECT_NE(service.GetFromFile(file, key, ""), "") << language << ": " << file << " / " << key;
    }
    engine::Log::SetEcho(true);
}

} // namespace
