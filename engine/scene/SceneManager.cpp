/*
 * Keeps the loaded scenes, their root nodes and a separate root for nodes that outlive scene
 * changes. LoadSingle builds and swaps at once, while the other load and unload calls queue a
 * request that InternalProcessPending carries out in order on a later frame. Either way a new
 * scene is built in full before the old ones are touched, so a failed build leaves the loaded
 * scenes as they were. Nodes made at run time join these trees through Instantiate,
 * InstantiateCopy and DontDestroyOnLoad. InternalBind must supply the assets before a scene can
 * load.
 */
#include "scene/SceneManager.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/NodeLifecycle.h"
#include "scene/Assets.h"
#include "scene/SceneBuilder.h"

#include <algorithm>
#include <deque>

namespace engine {

// [SECTION] Scene

Node* Scene::AddRoot(std::unique_ptr<Node> root) {
    if (!root) return nullptr;
    Node* raw = root.get();
    if (raw->Parent()) {
        Log::Error("Scene::AddRoot: node '" + raw->Name() + "' still has a parent");
        return nullptr;
    }
    // The owner and the list entry are set before Sync, so a create hook already finds the node in
    // its scene.
    raw->SetRootOwner(this);
    roots_.push_back(std::move(root));
    NodeLifecycle::Sync(raw);
    return raw;
}

std::unique_ptr<Node> Scene::RemoveRoot(Node* root) {
    // Ownership passes to the caller. The slot is emptied first and then erased, so erasing does
    // not destroy the node.
    auto it = std::find_if(roots_.begin(), roots_.end(), [root](auto& r) { return r.get() == root; });
    if (it == roots_.end()) return nullptr;
    std::unique_ptr<Node> out = std::move(*it);
    roots_.erase(it);
    out->SetRootOwner(nullptr);
    return out;
}

void Scene::SetRootIndex(Node* root, int index) {
    auto it = std::find_if(roots_.begin(), roots_.end(), [root](auto& r) { return r.get() == root; });
    if (it == roots_.end()) return;
    std::unique_ptr<Node> self = std::move(*it);
    roots_.erase(it);
    // Clamped against the size after removal: with three roots, index 5 becomes 2, the last place,
    // and -1 becomes 0.
    index = std::clamp(index, 0, static_cast<int>(roots_.size()));
    roots_.insert(roots_.begin() + index, std::move(self));
}

// [SECTION] SceneManager

struct SceneManager::Impl {
    enum class Kind { Single, Additive, Unload };
    // One queued request. `op` is shared with the caller, who watches it for the result.
    struct Pending {
        Kind kind;
        std::string name;
        std::shared_ptr<SceneOperation> op;
        std::uint64_t requestFrame;
    };

    Assets* assets = nullptr;
    const Clock* clock = nullptr;
    // The front entry is the active scene: a single load is inserted there, an additive one goes
    // to the back.
    std::vector<std::unique_ptr<Scene>> scenes;
    std::deque<Pending> pending;
    // Belongs to no scene, so replacing or unloading scenes leaves it alone.
    std::unique_ptr<Node> persistentRoot;

    // Without a clock the frame stays 0, and a request stamped 0 is never older than frame 0.
    // Queued requests therefore need a bound clock to complete.
    std::uint64_t Frame() const { return clock ? clock->FrameCount() : 0; }

    std::string ScenePath(std::string_view name) const { return "Scenes/" + std::string(name); }

    bool SceneExists(std::string_view name) const { return assets && assets->Exists(ScenePath(name)); }

    /// The built scene (not attached yet), or nullptr (logged).
    std::unique_ptr<Scene> Build(std::string_view name) {
        if (!assets) {
            Log::Error("Scene '" + std::string(name) + "' cannot load: no assets");
            return nullptr;
        }
        std::string path = ScenePath(name);
        // Exists is asked first so that a missing scene is reported once, by the message below,
        // and not by ReadJson as well.
        auto json = assets->Exists(path) ? assets->ReadJson(path) : std::nullopt;
        if (!json) {
            Log::Error("Scene '" + std::string(name) + "' not found or invalid (" + path + ".json under " +
                       assets->RootDir().string() + ")");
            return nullptr;
        }
        auto scene = std::make_unique<Scene>(std::string(name));
        SceneBuilder builder(assets);
        auto roots = builder.BuildFile(*json, path, /*fillCanvas=*/true);
        {
            // BuildFile's own scope ended when it returned. Without this one, AddRoot's Sync would
            // run create hooks before the scene is in the list; Activate runs them later.
            NodeLifecycle::BuildScope hold;
            for (auto& r : roots) scene->AddRoot(std::move(r));
        }
        return scene;
    }

    /// Attaches a built scene: marks it loaded and runs its create hooks, root by root.
    void Activate(std::unique_ptr<Scene> scene, bool asFirst) {
        Scene* raw = scene.get();
        // The scene is marked and listed before the first hook runs, so a hook that asks for it by
        // name finds it.
        raw->InternalSetLoaded(true);
        if (asFirst) scenes.insert(scenes.begin(), std::move(scene));
        else scenes.push_back(std::move(scene));
        // Hooks may add, move or destroy roots, which would upset a loop over Roots(). Ids are
        // gathered first, and FromId gives null for a node that is gone by its turn.
        std::vector<NodeId> ids;
        for (auto& r : raw->Roots()) ids.push_back(r->Id());
        for (NodeId id : ids)
            if (Node* r = Node::FromId(id)) NodeLifecycle::Sync(r);
    }

    // Moves the topmost persistent nodes below `n`, or `n` itself, under the persistent root. The
    // search stops at such a node because its subtree travels with it.
    void MovePersistentOut(Node* n) {
        if (n->IsPersistent()) {
            n->SetParent(persistentRoot.get());
            return;
        }
        // SetParent changes the child list, so the loop runs over ids taken beforehand.
        std::vector<NodeId> ids;
        for (auto& c : n->Children()) ids.push_back(c->Id());
        for (NodeId id : ids)
            if (Node* c = Node::FromId(id)) MovePersistentOut(c);
    }

    /// Destroys a scene's nodes (hooks now). With bury, their memory lives to the end of the frame.
    void DestroyScene(Scene* scene, bool bury) {
        std::vector<NodeId> ids;
        for (auto& r : scene->Roots()) ids.push_back(r->Id());
        for (NodeId id : ids) {
            Node* r = Node::FromId(id);
            // A hook of an earlier root may have destroyed this one or moved it elsewhere; such a
            // node is no longer this scene's to destroy.
            if (!r || r->GetRootOwner() != scene) continue;
            if (bury) {
                NodeLifecycle::Sync(r);
                NodeLifecycle::RunDestroyHooks(r);
                // Hooks have run by now; Bury takes over the memory so that code still running in
                // one of these nodes can return.
                if (auto owned = scene->RemoveRoot(r)) NodeLifecycle::Bury(std::move(owned));
            } else {
                r->DestroyNow();
            }
        }
        scene->InternalSetLoaded(false);
    }

    void RemoveScene(Scene* scene) {
        auto it = std::find_if(scenes.begin(), scenes.end(), [scene](auto& s) { return s.get() == scene; });
        if (it == scenes.end()) return;
        // Taken out of the list before it is destroyed, so lookups no longer find the scene while
        // its nodes go.
        std::unique_ptr<Scene> doomed = std::move(*it);
        scenes.erase(it);
        // Roots left (buried ones were removed) are destroyed with the scene.
    }

    void ReplaceAll(std::unique_ptr<Scene> next, bool bury) {
        for (auto& s : scenes)
            for (auto& r : s->Roots()) MovePersistentOut(r.get());
        // RemoveScene erases from `scenes`, so the loop needs its own list.
        std::vector<Scene*> old;
        for (auto& s : scenes) old.push_back(s.get());
        for (Scene* s : old) {
            DestroyScene(s, bury);
            RemoveScene(s);
        }
        // Comes last, so the create hooks of the new scene run after the destroy hooks of the old
        // ones.
        Activate(std::move(next), true);
    }

    // Each path, failure included, reaches the last line and sets done_, so a caller waiting on
    // IsDone() is released.
    void Execute(Pending& p) {
        switch (p.kind) {
            case Kind::Single:
            case Kind::Additive: {
                // The file was seen when the request was made, but it is read only now and can
                // still turn out missing or invalid.
                auto scene = Build(p.name);
                if (!scene) {
                    p.op->failed_ = true;
                    break;
                }
                if (p.kind == Kind::Single) ReplaceAll(std::move(scene), false);
                else Activate(std::move(scene), false);
                break;
            }
            case Kind::Unload: {
                // Looked up now and not at request time, so an Unload queued behind a LoadAdditive
                // of the same scene finds it. If a name is loaded twice, the first one goes.
                auto it = std::find_if(scenes.begin(), scenes.end(), [&](auto& s) { return s->Name() == p.name; });
                if (it == scenes.end()) {
                    Log::Warning("Unload: scene '" + p.name + "' is not loaded");
                    p.op->failed_ = true;
                    break;
                }
                Scene* s = it->get();
                DestroyScene(s, false);
                RemoveScene(s);
                break;
            }
        }
        p.op->done_ = true;
    }

    // Hands back an operation in every case, never null. A load of a scene that does not exist is
    // not queued: its operation comes back already done and failed.
    std::shared_ptr<SceneOperation> Request(Kind kind, std::string_view name, bool hold) {
        auto op = std::make_shared<SceneOperation>();
        if (kind != Kind::Unload && !SceneExists(name)) {
            Log::Error("Scene '" + std::string(name) + "' not found (" + ScenePath(name) + ".json under " +
                       (assets ? assets->RootDir().string() : std::string("?")) + ")");
            op->failed_ = op->done_ = true;
            return op;
        }
        op->allowActivation_ = !hold;
        pending.push_back({kind, std::string(name), op, Frame()});
        return op;
    }
};

// The persistent root fills the whole canvas, so nodes moved under it are laid out against the
// same area as under a scene root without a rect.
SceneManager::SceneManager() : impl_(std::make_unique<Impl>()) {
    impl_->persistentRoot = std::make_unique<Node>("DontDestroyOnLoad");
    RectTransform& r = impl_->persistentRoot->Rect();
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.sizeDelta = {0, 0};
}

SceneManager::~SceneManager() { InternalShutdown(); }

// Both pointers are borrowed, so the objects must stay alive as long as the manager uses them.
void SceneManager::InternalBind(Assets* assets, const Clock* clock) {
    impl_->assets = assets;
    impl_->clock = clock;
}

// May run twice, as when the engine calls it before the destructor does: the second time there are
// no scenes and the persistent root is null.
void SceneManager::InternalShutdown() {
    // Dropped requests are not completed; a caller still holding such an operation sees IsDone()
    // stay false.
    impl_->pending.clear();
    std::vector<Scene*> all;
    for (auto& s : impl_->scenes) all.push_back(s.get());
    for (Scene* s : all) {
        impl_->DestroyScene(s, false);
        impl_->RemoveScene(s);
    }
    if (impl_->persistentRoot) {
        // Persistent nodes go last, and their destroy hooks run while the tree is still whole.
        NodeLifecycle::RunDestroyHooks(impl_->persistentRoot.get());
        impl_->persistentRoot.reset();
    }
}

Node* SceneManager::InternalPersistentRoot() const { return impl_->persistentRoot.get(); }

// Does not touch the queue: requests made earlier still run on their frame, after this load.
bool SceneManager::LoadSingle(std::string_view name) {
    auto scene = impl_->Build(name);
    if (!scene) return false;
    // Called from inside a frame, the caller may belong to a scene being replaced: its memory is kept
    // until the end of the frame so it can return safely (its hooks have run, its routines stopped).
    Engine* e = Engine::CurrentOrNull();
    impl_->ReplaceAll(std::move(scene), e && e->InFrame());
    return true;
}

std::shared_ptr<SceneOperation> SceneManager::LoadSingleAsync(std::string_view name, bool holdActivation) {
    return impl_->Request(Impl::Kind::Single, name, holdActivation);
}

std::shared_ptr<SceneOperation> SceneManager::LoadAdditive(std::string_view name) {
    return impl_->Request(Impl::Kind::Additive, name, false);
}

std::shared_ptr<SceneOperation> SceneManager::Unload(std::string_view name) {
    return impl_->Request(Impl::Kind::Unload, name, false);
}

// Runs requests from the front until one is not ready, which keeps them in request order.
void SceneManager::InternalProcessPending() {
    const std::uint64_t frame = impl_->Frame();
    while (!impl_->pending.empty()) {
        Impl::Pending& front = impl_->pending.front();
        // A request from frame 10 waits while the frame is 10 and runs at 11. This also ends the
        // loop when a hook queues a new request during Execute, as that one carries the current
        // frame.
        if (front.requestFrame >= frame) break; // requested this frame: next frame
        if (!front.op->allowActivation_) break; // held: later requests wait behind it
        // Taken off the queue before it runs, because hooks may add requests or clear the queue
        // meanwhile.
        Impl::Pending p = std::move(front);
        impl_->pending.pop_front();
        impl_->Execute(p);
    }
}

bool SceneManager::IsLoaded(std::string_view name) const { return GetScene(name) != nullptr; }

Scene* SceneManager::GetScene(std::string_view name) const {
    for (auto& s : impl_->scenes)
        if (s->Name() == name) return s.get();
    return nullptr;
}

std::string SceneManager::ActiveSceneName() const {
    return impl_->scenes.empty() ? std::string() : impl_->scenes.front()->Name();
}

const std::vector<std::unique_ptr<Scene>>& SceneManager::LoadedScenes() const { return impl_->scenes; }

// Scenes come in load-list order and the persistent root last, so the searches built on this
// prefer scene nodes over persistent ones.
std::vector<Node*> SceneManager::AllRoots() const {
    std::vector<Node*> out;
    for (auto& s : impl_->scenes)
        for (auto& r : s->Roots()) out.push_back(r.get());
    if (impl_->persistentRoot) out.push_back(impl_->persistentRoot.get());
    return out;
}

namespace {
Node* FindActiveIn(Node* n, std::string_view name) {
    // An inactive node hides its whole subtree, so the search can stop here. Otherwise a node is
    // checked before its children, and those in order.
    if (!n->ActiveInHierarchy()) return nullptr;
    if (n->Name() == name) return n;
    for (auto& c : n->Children())
        if (Node* f = FindActiveIn(c.get(), name)) return f;
    return nullptr;
}
} // namespace

Node* SceneManager::FindActive(std::string_view name) const {
    for (Node* r : AllRoots())
        if (Node* f = FindActiveIn(r, name)) return f;
    return nullptr;
}

Node* SceneManager::Instantiate(std::string_view templatePath, Node* parent) {
    if (!impl_->assets) return nullptr;
    SceneBuilder builder(impl_->assets);
    auto tree = builder.BuildTemplate(templatePath);
    if (!tree) return nullptr;
    // The tree was built with hooks held back; attaching it here or through AddRoot is what lets
    // them run.
    if (parent) return parent->AddChild(std::move(tree));
    if (impl_->scenes.empty()) {
        Log::Error("Instantiate '" + std::string(templatePath) + "' without a parent and with no scene loaded");
        return nullptr;
    }
    return impl_->scenes.front()->AddRoot(std::move(tree));
}

// Picks the place for the copy in order: the given parent, the original's parent, then the scene
// that owns the original as a root.
Node* SceneManager::InstantiateCopy(const Node* original, Node* parent) {
    if (!original) return nullptr;
    SceneBuilder builder(impl_->assets);
    auto copy = builder.Copy(*original);
    if (parent) return parent->AddChild(std::move(copy));
    if (original->Parent()) return original->Parent()->AddChild(std::move(copy));
    if (RootOwner* s = original->GetRootOwner()) return s->AddRoot(std::move(copy));
    Log::Error("InstantiateCopy of '" + original->Name() + "': no parent or scene to put the copy in");
    return nullptr;
}

// The result is attached to nothing and belongs to the caller, who must place it before its create
// hooks run.
std::unique_ptr<Node> SceneManager::Build(const JsonValue& nodeJson, std::string_view source) {
    SceneBuilder builder(impl_->assets);
    return builder.BuildTree(nodeJson, source);
}

void SceneManager::DontDestroyOnLoad(Node* node) {
    if (!node || node == impl_->persistentRoot.get()) return;
    // The flag is set before the checks below, so a node that is already under the persistent root
    // gets it too.
    node->SetPersistent(true);
    if (node->Parent() == impl_->persistentRoot.get()) return;
    // With neither a parent nor a scene, nothing known here owns the node, so there is no owner to
    // take it from. The overload that takes a unique_ptr serves that case.
    if (!node->Parent() && !node->GetRootOwner()) {
        Log::Error("DontDestroyOnLoad: node '" + node->Name() + "' belongs to no scene; give it a parent first");
        return;
    }
    node->SetParent(impl_->persistentRoot.get());
}

Node* SceneManager::DontDestroyOnLoad(std::unique_ptr<Node> node) {
    if (!node) return nullptr;
    node->SetPersistent(true);
    return impl_->persistentRoot->AddChild(std::move(node));
}

} // namespace engine
