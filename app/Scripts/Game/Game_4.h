#pragma once
// Game 4: move a basket between lanes to catch falling eggs and let stones pass.
//
// Eggs and stones fall along two or three lanes towards the basket. A tap on a lane button moves
// the basket into that lane. An egg is right when it lands in the basket and wrong when it is
// missed; a stone is right when it passes and wrong when it lands in the basket. Each falling
// object is one question; three are in flight, and each answered one is replaced by a new one
// above the highest. Speeds, spacings and lane counts per level come from the record's "extra"
// ("start_pos", "offset", "offsets", "basket", "speeds"); the level rises by the window rule, and
// going from two to three lanes clears the board behind a level-up banner.
//
// Objects live on the moving panel and fall by its motion: every frame it moves down by the
// frame's game-clock delta times the speed, so the fall is as smooth as the frames are. Answers
// come from trigger contacts of an armed object with the basket or with "Panel_Die" below it;
// the first contact disarms the object, so each object answers once. Objects are pooled, never
// destroyed during a run.
//
// Heights are in layout units (the canvas is 1920 high) and become world units through the
// game root's vertical scale, so the game plays alike at every window size.
//
// Scene: refs "levelUpBanner" (the level-up banner) and "centerText" (its text); below this node "Image_Basket" (children
// "Image_Right" and "Image_Wrong", each with an Animation whose default clip plays once),
// "Panel_Play/Panel_1" and "Panel_Play/Panel_2" (the resting and the moving panel, inside the
// masked play area), "Panel_Basket/Button_1..3",
// "Panel_Die" (collider and UICollisionHandler; the basket has both too) and "Panel_Recycle".
// Templates "Prefabs/Image_Eggs" and "Prefabs/Image_Stone": an Image and a BoxCollider2D.
// Main thread only.
#include "Scripts/Game/EggStonePools.h"
#include "Scripts/Game/ExtraSettings.h"
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace engine {
class Collider2D;
}

class Game_4 : public GameBase {
    ENGINE_COMPONENT(Game_4)
public:
    /// One object in flight.
    struct Question {
        /// "E" egg, "S" stone.
        std::string code;
        /// The object's lane, 0-based.
        int answerIndex = 0;
        engine::NodeRef obj;
    };

    /// The object kinds, also the digit each object carries as its name.
    enum Kind { Egg = EggStonePools::Egg, Stone = EggStonePools::Stone };
    /// Layout height of the screen the speeds and spacings are fractions of.
    static constexpr float SCREEN_HEIGHT = 1920.f;
    /// Lanes when the configuration names none (or an unusable count) for a level.
    static constexpr int DEFAULT_LANES = 2;
    /// Spacing floor (layout units): closer objects would overlap and could reach the basket out
    /// of order, so an answer would be judged against the wrong object.
    static constexpr float MIN_SPACING = 320.f;
    /// Seconds after the screen opens before the game starts.
    static constexpr float START_DELAY = 0.1f;
    static constexpr int PRACTISE_LAST_STEP = 7;
    /// Right answers that finish a practice step.
    static constexpr int PRACTISE_RIGHTS = 2;
    /// The screen of the stepwise variant, loaded on top of this one.
    static constexpr const char* STEP_VARIANT_SCENE = "Game_4_2";

    Game_4();

    void CreateQuestion() override;
    void GameOver() override;

    /// Practice: after two right answers in a step, moves to the next step; true when the
    /// practice has ended. Always false in the exam.
    bool CheckPractise();
    /// Sets up practice step `step` (1 to PRACTISE_LAST_STEP - 1) on an empty board; false past
    /// the last step.
    bool SetPractiseStep(int step);
    /// Speed, spacing and lane count of level `l`; from two lanes to three, the banner.
    void SetLevel(int l) override;
    /// The last level with a configured speed.
    int MaxLevel() const override;
    /// Moves the basket into `lane` (0-based).
    void SetBasketPosition(int lane);
    /// Shows `count` lane buttons (2 or 3), keeps the basket in lane 0 or 1, clears the board.
    void SetBasketCount(int count);
    /// Shows the banner; no objects for `seconds`, then a new batch.
    void PlayLevelUp(float seconds);
    /// Empties the board and puts both panels back.
    void ClearObject();
    /// A shown object of `kind` (from its pool, or new from the template), armed.
    engine::Node* GenerateObject(int kind);
    /// Hides `object` and puts it back into the pool of its kind.
    void RecycleObject(engine::Node* object);
    /// The reaction code of `lane`: "L"/"R" at level 0; "L"/"M"/"R" from level 1 on.
    std::string GetCode(int lane) const;
    /// The oldest object in flight arrived while the basket was in `lane`.
    void Answer(int lane);

    /// Lanes of level (or practice step) `l`: the configured 2 or 3, else DEFAULT_LANES.
    int LaneCount(int l) const;
    /// Lane buttons shown now.
    int ShownLaneCount() const;
    /// Vertical world units per layout unit.
    float VerticalScale() const;
    /// Reads the record's settings; absent or unusable values keep the defaults.
    void ReadConfiguration(const ExtraSettings& extra);
    /// With "variant" "step", hands the screen to the stepwise game (Game_4_2) and stays idle;
    /// "falling", or anything else (logged), keeps the falling game.
    bool OpenStepVariant(const ExtraSettings& extra);

    void OnOpen() override;
    void Update() override;

    // [SECTION] state (names as the game's design gives them)
    engine::NodeRef centerText;
    engine::NodeRef basket;
    /// "Image_Right" (0) and "Image_Wrong" (1) of the basket.
    std::array<engine::NodeRef, 2> basketAnims;
    /// "Panel_1" (0) and "Panel_2" (1).
    std::array<engine::NodeRef, 2> bgs;
    std::array<engine::NodeRef, 3> basketObjs;
    /// Hidden, reusable objects per kind, oldest first.
    EggStonePools::Pools objectQ;
    /// Objects in flight, oldest (lowest) first.
    std::deque<Question> questionQ;
    /// Every shown object, oldest first.
    std::deque<engine::NodeRef> activeObjQ;
    engine::NodeRef lastQuestionObj;
    int currentBgIndex = 1;
    engine::Vec3 endBgPos;
    /// Layout units above the basket of a batch's first object.
    float startPos = 2500;
    /// Read as a divisor of the screen height, then the spacing in layout units.
    float offset = 2;
    /// Fall speed, layout units per second.
    float speed = 350;
    int firstCount = 3;
    /// Seconds per screen height, per level.
    std::vector<float> speedList;
    /// Lanes per level (in practice: per step).
    std::vector<int> basketList;
    /// Screen-height divisors giving the spacing, per level.
    std::vector<float> offsetList;
    int currentBasketIndex = 0;
    /// World height at or below which shown objects are recycled.
    float recycleY = 0;
    float defaultOffset = 0;
    float levelUpSeconds = 1;
    bool leveUpShow = false;
    /// Practice: 0 random kinds, 1 eggs only, 2 stones only.
    int customQuestion = 0;

protected:
    void OnPractiseBegin() override;
    void OnExamBegin() override;
    void CreateFirstQuestion() override;
    bool IsPractiseOver(bool right) override { return right && CheckPractise(); }
    void OnPractiseWrong() override;

private:
    void OnContact(engine::Collider2D* other);
    void PlayFeedback(int index);
    void CreateBatch();

    std::unordered_set<engine::NodeId> armedObjects;
    int shownLanes = DEFAULT_LANES;
};
