#include "Scripts/Game/PractiseAnswer.h"

#include "ui/Button.h"

namespace PractiseAnswer {

namespace {

void SetInteractable(std::span<engine::Button* const> answers, bool interactable) {
    for (engine::Button* button : answers)
        if (button) button->SetInteractable(interactable);
}

void SetShown(engine::Button* next, bool shown) {
    if (next) next->GetNode()->SetActive(shown);
}

} // namespace

void Show(std::span<const engine::NodeRef> markers, int rightIndex, std::span<engine::Button* const> answers,
          engine::Button* next) {
    if (rightIndex >= 0 && std::size_t(rightIndex) < markers.size())
        if (engine::Node* marker = markers[std::size_t(rightIndex)].Get()) marker->SetActive(true);
    SetInteractable(answers, false);
    SetShown(next, true);
}

void Hide(std::span<const engine::NodeRef> markers, std::span<engine::Button* const> answers, engine::Button* next) {
    for (const engine::NodeRef& marker : markers)
        if (engine::Node* n = marker.Get()) n->SetActive(false);
    SetInteractable(answers, true);
    SetShown(next, false);
}

} // namespace PractiseAnswer
