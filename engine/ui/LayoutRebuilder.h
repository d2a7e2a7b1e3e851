#pragma once
// Runs layout: every frame in the Layout stage for the enabled layout components of the running
// engine, or at once for one subtree (ForceRebuild, which works without an engine too). Order: content size fitters from the deepest node up, then layout groups from the
// shallowest node down, so a fitted content is sized before its parent places it and a group
// places its children before they place theirs.
// Main thread only.
#include <memory>
#include <vector>

namespace engine {

class ContentSizeFitter;
class Engine;
class LayoutGroup;
class Node;

class LayoutRebuilder {
public:
    explicit LayoutRebuilder(Engine& engine);

    /// Lays out `root` and everything below it now (the Layout stage does it every frame anyway).
    static void ForceRebuild(Node* root);

    /// The running engine's rebuilder (made on first use); nullptr without an engine.
    static std::shared_ptr<LayoutRebuilder> Shared();

    void Register(LayoutGroup* group);
    void Unregister(LayoutGroup* group);
    void Register(ContentSizeFitter* fitter);
    void Unregister(ContentSizeFitter* fitter);

    /// Lays out the registered elements under `root` (all of them when null).
    void Rebuild(const Node* root);

private:
    static void Run(const std::vector<ContentSizeFitter*>& fitters, const std::vector<LayoutGroup*>& groups,
                    const Node* root);
    std::vector<LayoutGroup*> groups_;
    std::vector<ContentSizeFitter*> fitters_;
};

} // namespace engine
