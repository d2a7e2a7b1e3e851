/*
 * Keeps lists of registered layout components and runs layout passes over them. The stage hook
 * reaches Run through Rebuild with the registered lists, while ForceRebuild hands Run lists
 * gathered from a subtree. Run filters each list with Live, which pairs every usable component
 * with its node's depth, and sorts on that depth before calling Fit or ArrangeChildren.
 */
#include "ui/LayoutRebuilder.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/EngineModule.h"
#include "ui/ContentSizeFitter.h"
#include "ui/LayoutGroup.h"

#include <algorithm>

namespace engine {

LayoutRebuilder::LayoutRebuilder(Engine& engine) {
    // The hook captures a bare this, so the rebuilder must stay alive as long as the engine can
    // run the hook.
    engine.AddStageHook(Stage::Layout, [this] { Rebuild(nullptr); });
}

std::shared_ptr<LayoutRebuilder> LayoutRebuilder::Shared() { return EngineModule<LayoutRebuilder>::Shared(); }

void LayoutRebuilder::ForceRebuild(Node* root) {
    // Walks the subtree rather than the registry: components made this frame may not be enabled
    // (registered) yet.
    if (!root) return;
    Run(root->GetComponentsInChildren<ContentSizeFitter>(false), root->GetComponentsInChildren<LayoutGroup>(false),
        root);
}

void LayoutRebuilder::Register(LayoutGroup* group) {
    // A repeated registration is ignored, so a group is arranged once per pass. The list doesn't
    // own its entries: a group must unregister before it is destroyed.
    if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) groups_.push_back(group);
}
void LayoutRebuilder::Unregister(LayoutGroup* group) { std::erase(groups_, group); }
void LayoutRebuilder::Register(ContentSizeFitter* fitter) {
    if (std::find(fitters_.begin(), fitters_.end(), fitter) == fitters_.end()) fitters_.push_back(fitter);
}
void LayoutRebuilder::Unregister(ContentSizeFitter* fitter) { std::erase(fitters_, fitter); }

namespace {
int Depth(const Node* n) {
    // Counts the node itself: a root gives 1, its child 2.
    int d = 0;
    for (; n; n = n->Parent()) ++d;
    return d;
}
bool Under(const Node* n, const Node* root) { return !root || n == root || root->IsAncestorOf(n); }

template <class T> std::vector<std::pair<int, T*>> Live(const std::vector<T*>& all, const Node* root) {
    // A separate vector, so registering or unregistering during a callback doesn't disturb the
    // loop in Run.
    std::vector<std::pair<int, T*>> out;
    for (T* c : all) {
        Node* n = c->GetNode();
        if (n && c->IsActiveAndEnabled() && !n->IsDestroying() && Under(n, root)) out.emplace_back(Depth(n), c);
    }
    return out;
}
} // namespace

void LayoutRebuilder::Rebuild(const Node* root) { Run(fitters_, groups_, root); }

void LayoutRebuilder::Run(const std::vector<ContentSizeFitter*>& fitterList, const std::vector<LayoutGroup*>& groupList,
                          const Node* root) {
    auto fitters = Live(fitterList, root);
    std::stable_sort(fitters.begin(), fitters.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [depth, f] : fitters) Guard("ContentSizeFitter", [f] { f->Fit(); });

    // Filtered after the fitters have run, so a group disabled by a Fit call is left out.
    auto groups = Live(groupList, root);
    std::stable_sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [depth, g] : groups) Guard("LayoutGroup", [g] { g->ArrangeChildren(); });
}

} // namespace engine
