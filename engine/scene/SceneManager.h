#pragma once
// Screens are data: assets/Scenes/<Name>.json; templates: assets/Prefabs/<path>.json.
//
// File format (both):
//   { "root": NODE }            or for scenes with several roots: { "roots": [NODE, ...] }
//   NODE = { "name": "Panel", "active": true,
//            "rect": { "anchorMin": [x,y], "anchorMax": [x,y], "pivot": [x,y], "pos": [x,y],
//                      "size": [w,h], "scale": [x,y,z], "rot": deg },
//            "components": [ { "type": "Image", ...props..., "refs": { "name": "Child/Path" | [paths] | value } } ],
//            "children": [ NODE, ... ],
//            "template": "Prefabs/X"   (optional: instantiate a template here; this node's keys override) }
//   Ref paths resolve against the root of the file being instantiated (in a file with several
//   roots, a path may also start with a root's name). A string that names no node is kept as a
//   plain value. A scene root without "rect" fills the canvas.
//
// Loading: single loads destroy every non-persistent node of every loaded scene. Async loads and
// unloads complete on a later frame, in the SceneCompletions stage, in request order. A single
// async load with activation held stays pending until AllowActivation() and is then finished in
// the next SceneCompletions stage.
#include "core/Json.h"
#include "core/Node.h"
#include "core/NodeWorld.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Scene final : public RootOwner {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene() = default;
    const std::string& Name() const { return name_; }
    const std::vector<std::unique_ptr<Node>>& Roots() const override { return roots_; }
    Node* Root(std::size_t i = 0) const { return i < roots_.size() ? roots_[i].get() : nullptr; }
    /// Takes ownership; runs the root's create hooks when it is active.
    Node* AddRoot(std::unique_ptr<Node> root) override;
    /// Detaches a root (no hooks run); nullptr when it is not one of this scene's roots.
    std::unique_ptr<Node> RemoveRoot(Node* root) override;
    void SetRootIndex(Node* root, int index) override;
    bool IsLoaded() const { return loaded_; }
    void InternalSetLoaded(bool v) { loaded_ = v; }
private:
    std::string name_;
    std::vector<std::unique_ptr<Node>> roots_;
    bool loaded_ = false;
};

/// Progress of an async load or unload.
class SceneOperation {
public:
    bool IsDone() const { return done_; }
    /// Done without effect: the scene file was missing or invalid, or the scene was not loaded.
    bool Failed() const { return failed_; }
    void AllowActivation() { allowActivation_ = true; }
    bool ActivationAllowed() const { return allowActivation_; }
    /// 0.9 while waiting (as when held), 1 when done.
    float Progress() const { return done_ ? 1.f : 0.9f; }
    bool done_ = false;
    bool failed_ = false;
    bool allowActivation_ = true;
};

class SceneManager {
public:
    /// Replaces every loaded scene now (destroy hooks of the old nodes run first).
    bool LoadSingle(std::string_view name);
    /// Single load finishing on a later frame; with holdActivation, waits for AllowActivation().
    std::shared_ptr<SceneOperation> LoadSingleAsync(std::string_view name, bool holdActivation = false);
    /// Adds a scene on top of the loaded ones, on a later frame.
    std::shared_ptr<SceneOperation> LoadAdditive(std::string_view name);
    /// Removes a loaded scene on a later frame.
    std::shared_ptr<SceneOperation> Unload(std::string_view name);
    bool IsLoaded(std::string_view name) const;
    Scene* GetScene(std::string_view name) const;
    /// The first loaded scene (the one last loaded single), "" when none.
    std::string ActiveSceneName() const;
    const std::vector<std::unique_ptr<Scene>>& LoadedScenes() const;

    /// First active node with this name in any loaded scene or among persistent nodes.
    Node* FindActive(std::string_view name) const;
    /// Every component of T in loaded scenes and persistent nodes (inactive too when asked).
    template <class T> std::vector<T*> FindAll(bool includeInactive) const {
        std::vector<T*> out;
        for (Node* r : AllRoots()) {
            auto v = r->GetComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    template <class T> T* FindFirst(bool includeInactive) const {
        for (Node* r : AllRoots())
            if (auto* t = r->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    std::vector<Node*> AllRoots() const;

    /// Builds a node tree from a template asset ("Prefabs/Image_Eggs"; a path without a folder is
    /// also tried under "Prefabs/") as the last child of `parent` (nullptr = a new root of the
    /// active scene). Create hooks run when it is active. Returns nullptr (logged) if missing.
    Node* Instantiate(std::string_view templatePath, Node* parent);
    /// Copies an existing node (its tree, components through Clone) as the last child of `parent`
    /// (nullptr = beside the original). References into the copied tree point at the copies.
    Node* InstantiateCopy(const Node* original, Node* parent);
    /// Builds a tree from parsed scene/template JSON. `source` names the file in error messages.
    std::unique_ptr<Node> Build(const JsonValue& nodeJson, std::string_view source);
    /// Marks `node` persistent and moves it under the engine's persistent root.
    void DontDestroyOnLoad(Node* node);
    /// Takes a new tree and keeps it under the persistent root (create hooks run). Returns its view.
    Node* DontDestroyOnLoad(std::unique_ptr<Node> node);

    /// Engine internal: run pending completions (SceneCompletions stage).
    void InternalProcessPending();
    void InternalBind(class Assets* assets, const class Clock* clock);
    /// Destroys every scene and the persistent nodes (engine shutdown).
    void InternalShutdown();
    Node* InternalPersistentRoot() const;

    struct Impl;
    SceneManager();
    ~SceneManager();
private:
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
