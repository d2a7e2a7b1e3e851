#pragma once
// Components reached through a NodeRef, which may name a node that is gone. Main thread only.
#include "core/Node.h"

#include <string>

/// The first T on the node `ref` names; nullptr when the node is gone or has none.
template <class T> T* ComponentOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponent<T>() : nullptr;
}

/// Sets the text of the Text on the node `ref` names; nothing when the node or its Text is gone.
void SetRefText(engine::NodeRef ref, const std::string& text);
/// Shows or hides the node `ref` names; nothing when it is gone.
void SetRefActive(engine::NodeRef ref, bool active);
