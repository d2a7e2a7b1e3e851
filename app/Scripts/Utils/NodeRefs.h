#pragma once
// Components reached through a NodeRef, which may name a node that is gone. Main thread only.
#include "core/Node.h"

/// The first T on the node `ref` names; nullptr when the node is gone or has none.
template <class T> T* ComponentOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponent<T>() : nullptr;
}
