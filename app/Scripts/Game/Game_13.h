#pragma once
// Game 13: the memory variant of Game 12. The board's arrows are shown while the player memorises
// it, with the start gate not yet marked; Start hides the arrows, marks the start gate and opens
// the gates, and the player taps the exit gate from memory. After the answer the path is drawn
// with its arrows shown again. The memorising time is recorded ("remember_ms").
//
// Levels: 2 arrows at level 0, 3 at levels 1 and 2; the arrows on the path are drawn per board
// (1 or 2 of 2, 2 or 3 of 3). The level rises every `levelCondition` right answers of the run. A
// practice is one board (no practice levels are queued), played without the exam clock.
//
// Scene: that of Game 12 plus "Button_Start". Main thread only.
#include "Scripts/Game/Game_12.h"

class Game_13 : public Game_12 {
    ENGINE_COMPONENT(Game_13)
public:
    static constexpr int MAX_LEVEL = 2;

    Game_13();

    /// Draws the arrows on the path, lays out the board, then sets `type`.
    void CreateQuestion() override;
    /// Game 12's record plus "remember_ms".
    engine::JsonValue CreateHistory() override;
    /// Saves the question still open; while memorising, with "remember_ms" 0.
    void GameOver() override;

    /// The memorising phase: Start shown, the gates locked, the arrows shown.
    void Prepare() override;
    /// 2 arrows at level 0, 3 from level 1 on.
    void SetLevel(int l) override;
    /// Game 12's path, then its arrows shown again.
    void ShowLine(std::function<void()> callback) override;
    /// Opening the gates hides the arrows.
    void EnableButton(bool enable) override;
    /// Ends the memorising phase.
    void OnStartPressed();
    /// Whether the player is memorising (Start is shown).
    bool IsRemembering() const;

    engine::NodeRef startButton;
    /// While memorising: the clock time the board was shown; after Start: the memorising time in
    /// whole milliseconds.
    float rememberTime = 0;

protected:
    void OnOpen() override;
    void OnPractiseBegin() override { SetLevel(0); }
    int MaxLevel() const override { return MAX_LEVEL; }
};
