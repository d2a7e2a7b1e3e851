#pragma once
// What the core needs from the node trees it runs, without knowing how they are loaded: the owner
// of a list of root nodes (a loaded screen), and the world the frame loop walks (every screen and
// the persistent nodes). The scene module provides both (Scene, SceneManager through SceneWorld).
// Main thread only.
#include <memory>
#include <vector>

namespace engine {

class Node;

/// Owns root nodes in order; a node without a parent reaches its owner through Node::RootOwner().
class RootOwner {
public:
    /// Takes ownership; runs the root's create hooks when it is active.
    virtual Node* AddRoot(std::unique_ptr<Node> root) = 0;
    /// Detaches a root (no hooks run); nullptr when it is not one of this owner's roots.
    virtual std::unique_ptr<Node> RemoveRoot(Node* root) = 0;
    virtual const std::vector<std::unique_ptr<Node>>& Roots() const = 0;
    virtual void SetRootIndex(Node* root, int index) = 0;

protected:
    ~RootOwner() = default;
};

/// The node trees of one Engine, as its frame loop sees them.
class NodeWorld {
public:
    virtual ~NodeWorld() = default;
    /// Roots of every loaded screen, then the persistent root.
    virtual std::vector<Node*> AllRoots() const = 0;
    /// Finishes pending loads and unloads (SceneCompletions stage).
    virtual void ProcessPending() = 0;
    /// Destroys every tree (engine shutdown); destroy hooks run.
    virtual void Shutdown() = 0;
};

} // namespace engine
