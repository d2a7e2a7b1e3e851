#include "Scripts/Utils/Lang.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Assets.h"

#include <pugixml.hpp>

#include <mutex>

ENGINE_REGISTER_COMPONENT(Lang)

namespace {

constexpr const char* ASSET_PATH = "lang";

/// Markup inside one entry nested deeper than this refuses the whole table.
constexpr int MAX_ENTRY_DEPTH = 64;

/// Every text and CDATA piece under `entry`, in document order, walked without recursion;
/// false when its elements nest deeper than MAX_ENTRY_DEPTH.
bool AppendInnerText(const pugi::xml_node& entry, std::string& out) {
    int depth = 0;
    pugi::xml_node node = entry.first_child();
    while (node) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
        if (node.type() == pugi::node_element && node.first_child()) {
            if (++depth > MAX_ENTRY_DEPTH) return false;
            node = node.first_child();
            continue;
        }
        while (!node.next_sibling() && depth > 0) {
            node = node.parent();
            --depth;
        }
        node = node.next_sibling();
    }
    return true;
}

} // namespace

bool Lang::setLanguage(const std::string& path, const std::string& language) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(path.data(), path.size());
    if (!parsed) {
        engine::Log::Error("The string table is not valid XML (" + std::string(parsed.description()) + " at offset " +
                           std::to_string(parsed.offset) + "); the texts stay as they were");
        return false;
    }

    std::unique_lock lock(lock_);
    Strings.clear();
    const pugi::xml_node languageNode = document.document_element().child(language.c_str());
    if (!languageNode) {
        lock.unlock();
        engine::Log::Error("The specified language does not exist: " + language);
        return false;
    }
    for (pugi::xml_node entry : languageNode.children()) {
        if (entry.type() != pugi::node_element) continue;
        std::string text;
        const std::string name = entry.attribute("name").value();
        if (!AppendInnerText(entry, text)) {
            lock.unlock();
            engine::Log::Error("The string table nests markup too deeply under '" + name + "' in " + language +
                               "; loading stopped there");
            return false;
        }
        if (!Strings.emplace(name, std::move(text)).second) {
            lock.unlock();
            engine::Log::Error("The string table has the name '" + name + "' twice in " + language +
                               "; loading stopped there");
            return false;
        }
    }
    IsLoad = true;
    return true;
}

bool Lang::setLanguageWeb(const std::string& xmlText, const std::string& language) {
    return setLanguage(xmlText, language);
}

bool Lang::setLanguage(const std::string& text, const std::string& language, bool web) {
    return web ? setLanguageWeb(text, language) : setLanguage(text, language);
}

bool Lang::LoadAsset(const std::string& language) {
    engine::Engine* running = engine::Engine::CurrentOrNull();
    std::optional<std::string> text = running ? running->GetAssets().ReadText(ASSET_PATH) : std::nullopt;
    if (!text) {
        engine::Log::Error(std::string("The string table asset '") + ASSET_PATH + "' cannot be read");
        return false;
    }
    return setLanguage(*text, language);
}

std::string Lang::Find(std::string_view name, bool& found) const {
    std::shared_lock lock(lock_);
    auto it = Strings.find(std::string(name));
    found = it != Strings.end();
    return found ? it->second : std::string();
}

std::string Lang::getString(std::string_view name) {
    bool found = false;
    std::string text;
    if (Lang* lang = Instance()) text = lang->Find(name, found);
    if (!found) engine::Log::Error("The specified string does not exist: " + std::string(name));
    return text;
}

bool Lang::isLoad() const {
    std::shared_lock lock(lock_);
    return IsLoad;
}
