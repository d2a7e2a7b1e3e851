/*
 * Builds node trees from parsed JSON and makes deep copies of existing trees. BuildNode sets up a
 * node's name, active flag, rect and components, then calls itself for the children, while a
 * "template" key pulls in another asset with a FileContext of its own. References are only queued
 * in that context while nodes are being made, and ResolveRefs turns them into node links once the
 * tree stands, because a path may name a node that is built later. The build functions and Copy
 * open a NodeLifecycle::BuildScope first, so hooks wait until the caller attaches the result.
 */
#include "scene/SceneBuilder.h"

#include "core/Component.h"
#include "core/Log.h"
#include "core/NodeLifecycle.h"
#include "scene/Assets.h"

#include <algorithm>
#include <map>
#include <set>

namespace engine {
namespace {

// Limits template nesting: with 16 paths on the stack the next template is refused, which bounds
// the recursion between BuildNode and BuildTemplateInto.
constexpr std::size_t MAX_TEMPLATE_DEPTH = 16;

// Writes `out` only when the value is a list that starts with two numbers, so a missing or
// malformed key leaves the caller's value as it was. Further elements are ignored: [3, 4, 5] gives
// (3, 4).
bool ReadVec2(const JsonValue& j, std::string_view key, Vec2& out, std::string_view where) {
    auto it = j.find(key);
    if (it == j.end()) return false;
    if (!it->is_array() || it->size() < 2 || !(*it)[0].is_number() || !(*it)[1].is_number()) {
        Log::Warning("Rect key '" + std::string(key) + "' of " + std::string(where) + " is not [x, y]; ignored");
        return false;
    }
    out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
    return true;
}

// An empty parent gives the bare name, so paths start without a slash: "Menu" first, then
// "Menu/Title" for its child.
std::string JoinPath(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

// Tries three readings of a path in turn: below the first root, with the first segment as a root's
// name, then below each of the other roots. The first hit wins, so the first root takes precedence
// when the same path exists in several.
Node* FindInRoots(const std::vector<Node*>& roots, std::string_view path) {
    if (roots.empty()) return nullptr;
    if (Node* n = roots.front()->FindOrNull(path)) return n;
    // Several roots (or a path naming the root itself): the first segment may be a root's name.
    std::string_view p = path;
    while (!p.empty() && p.front() == '/') p.remove_prefix(1);
    // "Menu/Play" splits into first "Menu" and rest "Play"; "Menu" alone leaves rest empty.
    auto slash = p.find('/');
    std::string_view first = p.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : p.substr(slash + 1);
    for (Node* r : roots)
        if (r->Name() == first)
            if (Node* n = r->FindOrNull(rest)) return n;
    // Starts at 1 because the first root was already searched with the full path.
    for (std::size_t i = 1; i < roots.size(); ++i)
        if (Node* n = roots[i]->FindOrNull(path)) return n;
    return nullptr;
}

// Pairs nodes by child index, so both trees must have the same shape and order. Copy ensures this
// by adding one child for each source child, in sequence.
void CollectMap(const Node& original, Node& copy, std::map<NodeId, Node*>& map) {
    map[original.Id()] = &copy;
    for (std::size_t i = 0; i < original.ChildCount() && i < copy.ChildCount(); ++i)
        CollectMap(*original.Child(i), *copy.Child(i), map);
}

} // namespace

void SceneBuilder::ApplyRect(const JsonValue& j, RectTransform& r, std::string_view where) {
    if (!j.is_object()) {
        Log::Warning("\"rect\" of " + std::string(where) + " is not an object; ignored");
        return;
    }
    // "anchor" sets both corners and is read first, so that "anchorMin" or "anchorMax" in the same
    // object can still override one of them.
    Vec2 anchor;
    if (ReadVec2(j, "anchor", anchor, where)) r.anchorMin = r.anchorMax = anchor;
    ReadVec2(j, "anchorMin", r.anchorMin, where);
    ReadVec2(j, "anchorMax", r.anchorMax, where);
    ReadVec2(j, "pivot", r.pivot, where);
    ReadVec2(j, "pos", r.anchoredPosition, where);
    ReadVec2(j, "size", r.sizeDelta, where);
    if (auto it = j.find("scale"); it != j.end()) {
        if (it->is_number()) {
            // One number scales all three axes: 2 gives (2, 2, 2).
            float s = it->get<float>();
            r.localScale = {s, s, s};
        } else if (it->is_array() && it->size() >= 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
            r.localScale.x = (*it)[0].get<float>();
            r.localScale.y = (*it)[1].get<float>();
            // A list without a numeric third element resets z to 1 and does not keep the old
            // value: [2, 3] gives (2, 3, 1).
            r.localScale.z = it->size() >= 3 && (*it)[2].is_number() ? (*it)[2].get<float>() : 1.f;
        } else {
            Log::Warning("Rect key 'scale' of " + std::string(where) + " is not a number or [x, y, z]; ignored");
        }
    }
    // The present value is passed as the default, so a missing key changes nothing.
    r.rotationZ = JsonFloat(j, "rot", r.rotationZ);
    r.localZ = JsonFloat(j, "z", r.localZ);
}

std::vector<std::unique_ptr<Node>> SceneBuilder::BuildFile(const JsonValue& file, std::string_view source,
                                                           bool fillCanvas) {
    std::vector<std::unique_ptr<Node>> roots;
    NodeLifecycle::BuildScope hold;
    FileContext ctx{std::string(source), {}, {}};
    // These pointers look into `file`, which must stay alive and unchanged while the nodes are
    // built.
    std::vector<const JsonValue*> nodes;
    if (file.is_object() && file.contains("roots") && file["roots"].is_array()) {
        for (auto& n : file["roots"]) nodes.push_back(&n);
    } else if (file.is_object() && file.contains("root")) {
        nodes.push_back(&file["root"]);
    } else {
        Log::Error("File " + std::string(source) + " has neither \"root\" nor \"roots\"");
        return roots;
    }
    for (const JsonValue* n : nodes) {
        auto root = BuildNode(*n, ctx, "");
        // Only a root that sets no rect of its own is stretched. One with a "template" is left out
        // because its rect may come from that template. Anchors from (0, 0) to (1, 1) with a zero
        // size delta give it exactly its parent's area.
        if (fillCanvas && n->is_object() && !n->contains("rect") && !n->contains("template")) {
            root->Rect().anchorMin = {0, 0};
            root->Rect().anchorMax = {1, 1};
            root->Rect().sizeDelta = {0, 0};
        }
        roots.push_back(std::move(root));
    }
    std::vector<Node*> raw;
    for (auto& r : roots) raw.push_back(r.get());
    // Runs after the last root is built, so a reference in one root can reach a node in another.
    ResolveRefs(ctx, raw);
    return roots;
}

// Unlike BuildFile, takes the node object itself, with no "root" wrapper, and never stretches it.
std::unique_ptr<Node> SceneBuilder::BuildTree(const JsonValue& nodeJson, std::string_view source) {
    NodeLifecycle::BuildScope hold;
    FileContext ctx{std::string(source), {}, {}};
    auto root = BuildNode(nodeJson, ctx, "");
    ResolveRefs(ctx, {root.get()});
    return root;
}

std::unique_ptr<Node> SceneBuilder::BuildTemplate(std::string_view path) {
    NodeLifecycle::BuildScope hold;
    // This outer context only supplies an empty template stack and a name for log messages.
    // References are queued and resolved in the inner context, so there is nothing to resolve
    // here.
    FileContext ctx{"(instantiate)", {}, {}};
    return BuildTemplateInto(path, ctx, "Instantiate");
}

// Returns a finished template tree with its own references already resolved, or nullptr after
// logging. BuildNode then lays the including node's keys over it.
std::unique_ptr<Node> SceneBuilder::BuildTemplateInto(std::string_view path, FileContext& outer,
                                                      const std::string& where) {
    std::string assetPath(path);
    // The path as given wins. "Image_Eggs" becomes "Prefabs/Image_Eggs" only when the first does
    // not exist and the second does.
    if (!assets_->Exists(assetPath) && assetPath.rfind("Prefabs/", 0) != 0 && assets_->Exists("Prefabs/" + assetPath))
        assetPath = "Prefabs/" + assetPath;
    // The stack holds the templates now being built, outermost first. If A includes B and B
    // includes A, it holds A and B when A is asked for again, and the inner request is refused.
    if (std::find(outer.templateStack.begin(), outer.templateStack.end(), assetPath) != outer.templateStack.end() ||
        outer.templateStack.size() >= MAX_TEMPLATE_DEPTH) {
        Log::Error("Template '" + assetPath + "' includes itself (at " + where + " in " + outer.source + "); skipped");
        return nullptr;
    }
    // ReadJson logs a missing asset itself, so Exists is asked first and the message below, which
    // names the place of use, is the only one.
    auto json = assets_->Exists(assetPath) ? assets_->ReadJson(assetPath) : std::nullopt;
    if (!json) {
        Log::Error("Template '" + std::string(path) + "' not found (at " + where + " in " + outer.source + ")");
        return nullptr;
    }
    const JsonValue* rootJson = nullptr;
    // A template is a single tree: when the file has a "roots" list, just its first entry is used.
    if (json->is_object() && json->contains("root")) rootJson = &(*json)["root"];
    else if (json->is_object() && json->contains("roots") && (*json)["roots"].is_array() && !(*json)["roots"].empty())
        rootJson = &(*json)["roots"][0];
    if (!rootJson) {
        Log::Error("Template '" + assetPath + "' has no \"root\"");
        return nullptr;
    }
    // The stack is copied, not shared, so two sibling nodes may both use the same template; only
    // nesting counts as a repeat.
    FileContext inner{assetPath, {}, outer.templateStack};
    inner.templateStack.push_back(assetPath);
    auto root = BuildNode(*rootJson, inner, "");
    // Resolved against the template's own root, so its paths keep their meaning wherever the
    // template is placed.
    ResolveRefs(inner, {root.get()});
    return root;
}

// Always returns a node: bad JSON or a failed template gives an empty one, so callers can use the
// result without a null check.
std::unique_ptr<Node> SceneBuilder::BuildNode(const JsonValue& j, FileContext& ctx, const std::string& parentPath) {
    if (!j.is_object()) {
        Log::Error("A node in " + ctx.source + " under '" + parentPath + "' is not an object; an empty node is used");
        return std::make_unique<Node>("Node");
    }
    std::string name = JsonString(j, "name", "");
    std::unique_ptr<Node> node;
    bool fromTemplate = false;
    if (auto t = j.find("template"); t != j.end()) {
        std::string where = JoinPath(parentPath, name.empty() ? "(template)" : name);
        if (t->is_string()) node = BuildTemplateInto(t->get<std::string>(), ctx, where);
        else Log::Error("\"template\" of " + where + " in " + ctx.source + " is not a string");
        // Stays false when the template failed, so the components below are then added as new ones
        // and not merged.
        fromTemplate = node != nullptr;
    }
    if (!node) node = std::make_unique<Node>(name.empty() ? "Node" : name);
    else if (!name.empty()) node->SetName(name);

    // Uses the node's final name, which may come from the template when the JSON gives none.
    std::string path = JoinPath(parentPath, node->Name());
    std::string where = "'" + path + "' in " + ctx.source;
    // Set only when the key is present, so a template's own active flag survives an override that
    // does not mention it.
    if (j.contains("active")) node->SetActive(JsonBool(j, "active", true));
    if (auto r = j.find("rect"); r != j.end()) ApplyRect(*r, node->Rect(), where);
    if (auto c = j.find("components"); c != j.end()) {
        if (c->is_array()) AddComponents(*node, *c, ctx, path, fromTemplate);
        else Log::Error("\"components\" of " + where + " is not a list");
    }
    if (auto ch = j.find("children"); ch != j.end()) {
        if (ch->is_array()) {
            // Children listed here are appended after those the template brought along; they do
            // not replace them.
            for (auto& child : *ch) node->AddChild(BuildNode(child, ctx, path));
        } else {
            Log::Error("\"children\" of " + where + " is not a list");
        }
    }
    return node;
}

// Configures one component per list entry. With `merge`, an entry first looks for a component of
// its type on the template's root and changes that one instead of adding another.
void SceneBuilder::AddComponents(Node& node, const JsonValue& list, FileContext& ctx, const std::string& path,
                                 bool merge) {
    // Remembers which components were already overridden, so two "Image" entries reach the
    // template's first and second Image, not the first one twice.
    std::set<Component*> merged;
    for (auto& cj : list) {
        std::string type = JsonString(cj, "type", "");
        if (!cj.is_object() || type.empty()) {
            Log::Error("A component of '" + path + "' in " + ctx.source + " has no \"type\"; skipped");
            continue;
        }
        JsonValue props = cj;
        // "type" and "refs" are handled here, so they are kept out of the stored config and of
        // what Configure receives.
        props.erase("type");
        props.erase("refs");
        Component* target = nullptr;
        if (merge) {
            // An override on a template's root: configure the template's component of that type again.
            for (auto& existing : node.Components())
                if (existing->TypeName() == type && !merged.count(existing.get())) {
                    target = existing.get();
                    break;
                }
        }
        if (target) {
            merged.insert(target);
            // Override keys are laid over the old config one top-level key at a time: {"a": 1,
            // "b": 2} with {"b": 3} gives {"a": 1, "b": 3}. A nested object is replaced whole.
            JsonValue all = target->ConfigJson();
            if (!all.is_object()) all = JsonValue::object();
            for (auto& [k, v] : props.items()) all[k] = v;
            props = std::move(all);
        } else {
            auto made = ComponentRegistry::Create(type);
            if (!made) {
                Log::Error("Unknown component type '" + type + "' in " + ctx.source + " at node '" + path + "'");
                continue;
            }
            target = node.AttachComponent(std::move(made));
        }
        // Stored before Configure runs, since later overrides and copies start again from
        // ConfigJson.
        target->SetConfigJson(props);
        if (props.contains("enabled")) target->SetEnabled(JsonBool(props, "enabled", true));
        Component* c = target;
        NodeLifecycle::Call(c, "Configure", [c, &props] { c->Configure(props); });
        if (auto refs = cj.find("refs"); refs != cj.end()) {
            // Only queued, because the node's children and later siblings do not exist yet.
            if (refs->is_object()) ctx.refs.push_back({target, *refs, path});
            else Log::Error("\"refs\" of " + type + " at '" + path + "' in " + ctx.source + " is not an object");
        }
    }
}

// Sorts each queued reference into `nodes` (links) or `values` (plain data) of its component. Keys
// not mentioned keep what they had, so an override can replace a single reference.
void SceneBuilder::ResolveRefs(FileContext& ctx, const std::vector<Node*>& roots) {
    for (auto& pending : ctx.refs) {
        ComponentRefs& out = pending.component->MutableRefs();
        if (!out.values.is_object()) out.values = JsonValue::object();
        std::string owner =
            std::string(pending.component->TypeName()) + " at '" + pending.nodePath + "' in " + ctx.source;
        for (auto& [key, value] : pending.refs.items()) {
            auto missing = [&](const std::string& p) {
                Log::Error("Reference '" + key + "' of " + owner + ": node '" + p + "' not found");
            };
            // An object with "path" or "paths" says that nodes are meant, so a miss is logged. A
            // bare string or list may be ordinary data, so a string that finds nothing passes
            // silently.
            bool strict = value.is_object() && (value.contains("path") || value.contains("paths"));
            JsonValue v = strict ? (value.contains("path") ? value["path"] : value["paths"]) : value;
            if (v.is_string()) {
                Node* n = FindInRoots(roots, v.get<std::string>());
                if (n) out.nodes[key] = {NodeRef(n)};
                else if (strict) missing(v.get<std::string>());
                // A bare string that names a node is stored both ways, as a link and as text,
                // since it could be meant as either. A strict path that was found is stored as a
                // link only.
                if (!n || !strict) out.values[key] = v;
                continue;
            }
            bool allStrings = v.is_array() && std::all_of(v.begin(), v.end(), [](auto& e) { return e.is_string(); });
            if (allStrings && !v.empty()) {
                std::vector<NodeRef> list;
                std::vector<std::string> notFound;
                for (auto& e : v) {
                    Node* n = FindInRoots(roots, e.get<std::string>());
                    if (!n) notFound.push_back(e.get<std::string>());
                    // A miss still takes its place as a null reference, so positions in the list
                    // match those in the JSON.
                    list.emplace_back(n);
                }
                // With ["A", "B", "C"] and only B missing, 1 < 3 holds: B is logged and three
                // entries are stored. With ["red", "blue"] and no match, 2 < 2 fails and the list
                // stays plain text.
                if (notFound.size() < list.size() || strict) {
                    for (auto& p : notFound) missing(p);
                    out.nodes[key] = std::move(list);
                }
                if (notFound.size() == list.size()) out.values[key] = v;
                continue;
            }
            // Numbers, booleans, empty or mixed lists and other objects end up here as plain
            // values.
            out.values[key] = v;
        }
    }
    ctx.refs.clear();
}

// Works in two passes: first the nodes and components are copied, then the references are
// redirected. It does not read `assets_`, so it also works in a builder made without assets.
std::unique_ptr<Node> SceneBuilder::Copy(const Node& original) {
    NodeLifecycle::BuildScope hold;
    std::vector<std::pair<const Component*, Component*>> pairs;
    // A std::function, because the lambda has to call itself for the children.
    std::function<std::unique_ptr<Node>(const Node&)> copyNode = [&](const Node& src) {
        auto dst = std::make_unique<Node>(src.Name());
        dst->Rect() = src.Rect();
        dst->SetActive(src.ActiveSelf());
        for (auto& c : src.Components()) {
            std::unique_ptr<Component> clone;
            Guard("copying " + std::string(c->TypeName()), [&] { clone = c->Clone(); });
            if (!clone) {
                Log::Warning("Component " + std::string(c->TypeName()) + " on '" + src.Path() +
                             "' cannot be copied (not registered); the copy goes without it");
                continue;
            }
            clone->SetEnabled(c->Enabled());
            Component* raw = dst->AttachComponent(std::move(clone));
            if (raw->internalConfigureOnAttach) {
                // Cleared before the call so that this Configure is not asked for a second time.
                raw->internalConfigureOnAttach = false;
                NodeLifecycle::Call(raw, "Configure", [raw] { raw->Configure(raw->ConfigJson()); });
            }
            // Kept for the second pass, since a reference may point to a node that has not been
            // copied yet.
            pairs.emplace_back(c.get(), raw);
        }
        for (auto& ch : src.Children()) dst->AddChild(copyNode(*ch));
        return dst;
    };
    auto root = copyNode(original);
    std::map<NodeId, Node*> map;
    CollectMap(original, *root, map);
    for (auto& [from, to] : pairs) {
        ComponentRefs refs = from->Refs();
        // A reference to a node inside the copied tree moves to its twin; one that points outside
        // is not in the map and keeps its target.
        for (auto& [name, list] : refs.nodes)
            for (NodeRef& r : list)
                if (auto it = map.find(r.id); it != map.end()) r = NodeRef(it->second);
        to->MutableRefs() = std::move(refs);
    }
    return root;
}

} // namespace engine
