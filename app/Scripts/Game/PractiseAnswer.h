#pragma once
// The practice's "show the right answer, then go on" of the games whose wrong practice answer
// marks the right one: the right answer's marker shows and every answer button locks, with the
// next button shown where the game has one; going on hides every marker, opens the answers
// again and hides the next button. Main thread only.
#include "core/Node.h"

#include <span>

namespace engine {
class Button;
}

namespace PractiseAnswer {

/// Shows `markers[rightIndex]` (nothing for an index outside them), locks `answers` and shows
/// `next` (nullptr: none).
void Show(std::span<const engine::NodeRef> markers, int rightIndex, std::span<engine::Button* const> answers,
          engine::Button* next = nullptr);
/// Hides every marker, opens `answers` again and hides `next` (nullptr: none).
void Hide(std::span<const engine::NodeRef> markers, std::span<engine::Button* const> answers,
          engine::Button* next = nullptr);

} // namespace PractiseAnswer
