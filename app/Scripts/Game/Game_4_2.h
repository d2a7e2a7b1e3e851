#pragma once
// Game 4, stepwise: the basket steps between two lanes along rows of eggs and stones.
//
// Rows lie above the basket, one object per row: an egg in one lane or a stone in one lane. The
// player answers the lowest row with Left or Right: into the egg's lane, or into the lane without
// the stone. A right tap moves the basket, fades the row's object and scrolls the field down by
// one row; a new row comes in at the top, so four rows are always waiting. A wrong tap is counted
// and the row stays until it is answered right; the row is saved once, then. No levels, no
// practice; a question's time limit does nothing.
//
// The rows ride on two stacked panels that scroll down by one row spacing per right answer; a
// panel that has scrolled a whole panel height below its start goes back to the top of the stack.
// Objects are pooled, never destroyed during a run.
//
// Game 4's screen opens this game when the record's "extra" "variant" is "step" (Game_4::OnOpen).
// Scene: below this node "Image_Basket", "Panel_Play/Panel_1" and "Panel_Play/Panel_2" (pivot at
// the bottom, one above the other), "Image_Left" and "Image_Right" (their x are the lanes),
// "Panel_Buttons/Button_Left" and "Panel_Buttons/Button_Right". Templates "Prefabs/Image_Eggs"
// and "Prefabs/Image_Stone" with an Animation holding "fadeout". Main thread only.
#include "Scripts/Game/EggStonePools.h"
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>

class Game_4_2 : public GameBase {
    ENGINE_COMPONENT(Game_4_2)
public:
    /// One row.
    struct Question {
        /// "S" an egg row, "D" a stone row.
        std::string code;
        /// The lane to step into: 0 left, 1 right.
        int answerIndex = 0;
        /// One slot per lane; the row's object is in its lane's slot, the other is empty.
        std::array<engine::NodeRef, 2> objects;
    };

    /// The object kinds, also the digit each object carries as its name.
    enum Kind { Egg = EggStonePools::Egg, Stone = EggStonePools::Stone };
    /// Rows waiting at all times.
    static constexpr int ROW_COUNT = 4;
    /// The row spacing is the screen height divided by this.
    static constexpr int ROWS_PER_SCREEN = 5;

    Game_4_2();

    void CreateQuestion() override;
    void GameOver() override;

    /// The lowest row was answered with `lane` (0 left, 1 right).
    void Answer(int lane);
    /// The basket into `lane`; both panels scroll down by one row.
    void Move(int lane);
    /// Panel `panel` that has passed `endBgY` goes back to the top of the stack.
    void CheckMoveEnd(int panel);
    /// A shown object of `kind`, from its pool or new from the template.
    engine::Node* GenerateObject(int kind);
    /// Hides `object` and puts it back into the pool of its kind.
    void RecycleObject(engine::Node* object);
    /// "L" for lane 0, "R" for lane 1.
    static std::string LaneCode(int lane);
    /// Vertical world units per layout unit.
    float VerticalScale() const;

    void OnOpen() override;
    void Update() override;

    // [SECTION] state (names as the game's design gives them)
    engine::NodeRef basket;
    /// "Panel_1" (0) and "Panel_2" (1).
    std::array<engine::NodeRef, 2> bgs;
    /// The basket's world position in each lane.
    std::array<engine::Vec3, 2> basketPos;
    /// Where the next row's object goes in each lane (world).
    std::array<engine::Vec3, 2> objectNextPos;
    /// Hidden, reusable objects per kind, oldest first.
    EggStonePools::Pools objectQ;
    /// The rows, lowest first.
    std::deque<Question> questionQ;
    /// Objects of answered rows, fading out.
    std::deque<engine::NodeRef> finishObjQ;
    engine::NodeRef lastQuestionObj;
    /// The panel that receives new rows.
    int currentBgIndex = 0;
    /// One panel's height, world units.
    float bgH = 0;
    /// Where "Panel_2" started: the top of the stack.
    engine::Vec3 startBgPos;
    /// Each panel's target position.
    std::array<engine::Vec3, 2> endBgPos;
    /// A panel whose height reaches this goes back to the top.
    float endBgY = 0;
    /// Row spacing, whole world units (pixels).
    float offset = 0;
    /// Scrolling speed, layout units per second.
    int speed = 3500;

protected:
    /// No practice of its own: a run in practice mode plays like the exam.
    bool IsPractiseOver(bool /*right*/) override { return false; }

private:
    /// Returns `object` to its pool when it is still fading from the answer `serial`.
    void FinishFade(engine::NodeRef object, std::uint64_t serial);

    /// The answer whose fade each object in finishObjQ plays, parallel to it.
    std::deque<std::uint64_t> finishSerials;
    std::uint64_t answerSerial = 0;
};
