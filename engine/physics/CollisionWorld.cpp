/*
 * Detects colliders whose world boxes begin to overlap and notifies the components of both nodes.
 * Step takes a snapshot of the live colliders and their boxes, compares the pairs, stores this
 * frame's pairs in touching_ and only then calls handlers. The world holds raw pointers that
 * colliders add and remove themselves, so a pointer from the snapshot has to be checked against
 * colliders_ again once a handler has run.
 */
#include "physics/CollisionWorld.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/EngineModule.h"
#include "physics/Collider2D.h"

#include <algorithm>

namespace engine {

CollisionWorld::CollisionWorld(Engine& engine) {
    engine.AddStageHook(Stage::Collisions, [this] { Step(); });
}

std::shared_ptr<CollisionWorld> CollisionWorld::Shared() { return EngineModule<CollisionWorld>::Shared(); }

void CollisionWorld::Register(Collider2D* collider) {
    if (std::find(colliders_.begin(), colliders_.end(), collider) == colliders_.end()) colliders_.push_back(collider);
}

void CollisionWorld::Unregister(Collider2D* collider) { std::erase(colliders_, collider); }

// Compares addresses before reading anything, and reads only through the registered pointer, so c
// may already be destroyed. The serial rejects a new collider that happens to occupy the same
// address.
bool CollisionWorld::IsRegistered(const Collider2D* c, std::uint64_t serial) const {
    for (Collider2D* x : colliders_)
        if (x == c && x->Serial() == serial) return true;
    return false;
}

namespace {
bool Live(const Collider2D* c) {
    Node* n = c->GetNode();
    return n && !n->IsDestroying() && c->IsActiveAndEnabled();
}
} // namespace

void CollisionWorld::Step() {
    std::vector<Collider2D*> live;
    std::vector<Rect> boxes;
    for (Collider2D* c : colliders_)
        if (Live(c)) {
            live.push_back(c);
            boxes.push_back(c->WorldBounds());
        }

    struct Start {
        Collider2D* a;
        Collider2D* b;
        std::uint64_t sa, sb;
    };
    std::vector<Start> starts;
    std::set<std::pair<std::uint64_t, std::uint64_t>> now;
    for (std::size_t i = 0; i < live.size(); ++i)
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            if (live[i]->GetNode() == live[j]->GetNode() || !boxes[i].Overlaps(boxes[j])) continue;
            // std::minmax returns references: keep the serials in locals, copy the pair out.
            const std::uint64_t si = live[i]->Serial(), sj = live[j]->Serial();
            // Sorting the serials gives a pair one key whatever the list order, which changes when
            // a collider is registered again: 7 and 3 give (3, 7) either way.
            const std::pair<std::uint64_t, std::uint64_t> key = std::minmax(si, sj);
            now.insert(key);
            // A key already in touching_ overlapped in the previous step too, so it is not a new
            // start.
            if (!touching_.count(key)) starts.push_back({live[i], live[j], live[i]->Serial(), live[j]->Serial()});
        }
    // Pairs that are apart or switched off in this step drop out here, which lets them enter again
    // later.
    touching_ = std::move(now);

    // Handlers may switch colliders off or destroy nodes: re-check both sides before each call.
    auto deliver = [&](Collider2D* self, std::uint64_t selfSerial, Collider2D* other, std::uint64_t otherSerial) {
        if (!IsRegistered(self, selfSerial) || !IsRegistered(other, otherSerial)) return;
        Node* node = self->GetNode();
        // Handlers may add or remove components, which could invalidate a loop over Components(),
        // so the loop runs over a copy of the pointers.
        std::vector<Component*> targets;
        for (auto& c : node->Components()) targets.push_back(c.get());
        for (Component* t : targets) {
            if (!IsRegistered(self, selfSerial) || !IsRegistered(other, otherSerial)) return;
            // Looks for t by address without reading through it, since an earlier handler may have
            // removed that component.
            bool stillThere = std::any_of(node->Components().begin(), node->Components().end(),
                                          [&](auto& c) { return c.get() == t; });
            if (stillThere && t->Enabled()) Guard("OnTriggerEnter", [&] { t->OnTriggerEnter(other); });
        }
    };
    for (const Start& s : starts) {
        deliver(s.a, s.sa, s.b, s.sb);
        deliver(s.b, s.sb, s.a, s.sa);
    }
}

Collider2D* CollisionWorld::OverlapPoint(Vec2 world) const {
    // Goes backwards, so where several colliders contain the point the one registered last wins.
    for (auto it = colliders_.rbegin(); it != colliders_.rend(); ++it)
        if (Live(*it) && (*it)->OverlapPoint(world)) return *it;
    return nullptr;
}

} // namespace engine
