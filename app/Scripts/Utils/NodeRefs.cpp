#include "Scripts/Utils/NodeRefs.h"

#include "ui/Text.h"

void SetRefText(engine::NodeRef ref, const std::string& text) {
    if (auto* label = ComponentOf<engine::Text>(ref)) label->text = text;
}

void SetRefActive(engine::NodeRef ref, bool active) {
    if (engine::Node* node = ref.Get()) node->SetActive(active);
}
