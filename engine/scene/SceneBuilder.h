#pragma once
// Turns scene and template JSON (format in SceneManager.h) into node trees, and copies trees.
// Trees are built with hooks held back; the caller attaches them, which runs the create hooks.
// Bad content is logged with the source file and node path; building goes on with defaults.
#include "core/Json.h"
#include "core/Node.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Assets;
class Component;

class SceneBuilder {
public:
    explicit SceneBuilder(const Assets* assets) : assets_(assets) {}

    /// The roots of a file: {"root": NODE} or {"roots": [NODE, ...]}. With fillCanvas, a root
    /// without "rect" stretches over the whole canvas (scene files).
    std::vector<std::unique_ptr<Node>> BuildFile(const JsonValue& file, std::string_view source, bool fillCanvas);
    /// One tree; its refs resolve against its root.
    std::unique_ptr<Node> BuildTree(const JsonValue& nodeJson, std::string_view source);
    /// A template asset's tree ("Prefabs/X", or "X" found under "Prefabs/"); nullptr (logged) if missing.
    std::unique_ptr<Node> BuildTemplate(std::string_view path);
    /// Copies `original` and its subtree; references inside it are moved to the copies.
    std::unique_ptr<Node> Copy(const Node& original);

    /// Reads a "rect" object onto `rect`; only the keys present change.
    static void ApplyRect(const JsonValue& json, RectTransform& rect, std::string_view where);

private:
    struct PendingRefs {
        Component* component;
        JsonValue refs;
        std::string nodePath;
    };
    struct FileContext {
        std::string source;
        std::vector<PendingRefs> refs;
        std::vector<std::string> templateStack;
    };

    std::unique_ptr<Node> BuildNode(const JsonValue& j, FileContext& ctx, const std::string& parentPath);
    std::unique_ptr<Node> BuildTemplateInto(std::string_view path, FileContext& outer, const std::string& where);
    void AddComponents(Node& node, const JsonValue& list, FileContext& ctx, const std::string& path, bool merge);
    void ResolveRefs(FileContext& ctx, const std::vector<Node*>& roots);

    const Assets* assets_;
};

} // namespace engine
