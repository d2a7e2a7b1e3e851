#pragma once
// The level-up announcement of the mini-games: a centre text ("level_up" of the string table) and
// a level text that the game passes. Show() plays "level_up_in_1" on the centre text and
// "level_up_in_2" on the level text; after levelUpSeconds it plays "level_up_out_1" and
// "level_up_out_2", calls `done` at once (the game goes on while the texts fade) and hides both
// texts when the out-clips have ended.
//
// Scene: refs "centerText" and "levelText", each a node with an Animation holding its two clips;
// the level text node (or its first child) carries the Text the level is written into, the centre
// text node or its children the Text the "level_up" string is written into. The template is
// "Prefabs/Game/LevelUpBanner".
//
// Everything timed runs as this component's own routine: destroying the banner (or
// the game it belongs to) stops it, and `done` then never runs. Main thread only.
#include "core/Component.h"

#include <functional>
#include <string>

class LevelUpBanner : public engine::Component {
    ENGINE_COMPONENT(LevelUpBanner)
public:
    static constexpr const char* CENTER_IN = "level_up_in_1";
    static constexpr const char* LEVEL_IN = "level_up_in_2";
    static constexpr const char* CENTER_OUT = "level_up_out_1";
    static constexpr const char* LEVEL_OUT = "level_up_out_2";
    /// String-table key of the centre text.
    static constexpr const char* CENTER_KEY = "level_up";
    static constexpr float DEFAULT_SECONDS = 1;

    /// Shows both texts, `levelText` in the level text; `done` runs when they start to leave.
    /// A banner already showing starts again and its earlier `done` never runs.
    void Show(const std::string& levelText, std::function<void()> done);
    /// True from Show until both texts are hidden again (through their out-clips).
    bool IsShowing() const;
    /// Hides both texts at once; the pending `done` never runs.
    void Hide();

    /// Seconds the texts stay before they leave: the system value "level_up_seconds" (default 1,
    /// never negative), read when the banner is created.
    float levelUpSeconds = DEFAULT_SECONDS;
    engine::NodeRef centerText;
    engine::NodeRef levelText;

    /// The system value as a usable length: a negative one is 0, one that is not a number the
    /// default.
    static float UsableSeconds(float value);

    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Routine Run(std::function<void()> done);
    void SetTextsActive(bool active);

    engine::RoutineHandle routine_;
};
