#pragma once
// Game 16: the baking tray. A tray of 4, 6, 8 or 10 holes shows dough in some of them; beside it
// lies a plate with as many holes. The player taps the plate holes where the dough will land when
// the tray turns over onto the plate (the plate is the tray's mirror image: tray hole k lands on
// plate hole k). Each right tap puts a piece there; when all are placed the tray turns over, smoke
// rises and the pieces come out baked. A wrong tap or a timeout fails the tray and marks the
// missed holes for a second. One tray is one question.
//
// The pieces grow by one with each right tray within the level's range; levels rise by the window
// rule (the tray grows up to 10 holes, then stays) and the threshold rule can end the run after a
// wrong tray. A practice of three trays (1 piece on 4 holes twice, then 2 on 6), right or wrong,
// without a time limit, comes first when the run starts in practice.
//
// Scene: "Panel_1" (the tray: Image, Animation with TRAY_CLIPS, "Image_Cover" and the grid),
// "Panel_2" (the plate: Image, the grid and "Panel_Smoke"); each grid is "Panel" with rows
// "Panel_1".."Panel_5" of two holes: "Image_k" in the tray, "Image_k" (first child a decoration),
// "Image_Wrong_k" and "Button_k" in the plate. Component props: "cakeColor" (the baked pieces'
// tint) and "smoke" (the smoke template). Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Button;
class Image;
class Sprite;
} // namespace engine

class Game_16 : public GameBase {
    ENGINE_COMPONENT(Game_16)
public:
    static constexpr int HOLE_COUNT = 10;
    static constexpr int ROW_COUNT = 5;
    /// The highest level with a table row; above it the tray stays as it is.
    static constexpr int TABLE_LEVELS = 4;
    /// Seconds the missed holes stay marked after a wrong tray.
    static constexpr float WRONG_SECONDS = 1.f;
    /// Seconds from the smoke to the baked pieces, and after the tray's last clip.
    static constexpr float SMOKE_SECONDS = 0.5f;
    static constexpr float SETTLE_SECONDS = 0.5f;
    static constexpr const char* TRAY_CLIPS[4] = {"tray_rotation_1", "tray_rotation_2", "tray_rotation_3",
                                                  "tray_rotation_4"};
    static constexpr const char* SPRITE_FOLDER = "Sprites/game16/";

    /// Holes, rows and piece range of a table level.
    struct LevelRow {
        int holes, rows, firstPieces, maxPieces;
    };
    static constexpr std::array<LevelRow, TABLE_LEVELS> LEVELS = {
        {{4, 2, 1, 2}, {6, 3, 2, 3}, {8, 4, 2, 4}, {10, 5, 2, 4}}};

    Game_16();

    void CreateQuestion() override;
    /// A time limit that runs out judges the tray wrong.
    void Timeout() override { Answer(-1); }
    void GameOver() override;
    void Configure(const engine::JsonValue& props) override;

    /// Practice bookkeeping: action -1 starts it, 0 follows a right tray, 1 a wrong one; true when
    /// the practice is over (its smoke removed, the time limit back). Always false in the exam.
    bool CheckPractise(int action);
    /// In the exam, the next level when the window rule holds.
    void CheckLevel();
    /// Holes, piece range, rows and pictures of level `l`; levels above the table keep the tray.
    void SetLevel(int l) override;
    /// The plate buttons of the holes in use take taps or not.
    void EnableCake(bool enable);
    /// A tap on plate hole `index` (0-9), or -1 when the time ran out.
    void Answer(int index);
    /// Turns the tray over onto the plate and back, baking the pieces; then `callback`.
    void playTray(std::function<void()> callback);

    /// A tray is shown and takes taps.
    bool IsAnswering() const { return answering; }

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    engine::Color cakeColor{232 / 255.f, 160 / 255.f, 80 / 255.f, 1.f};
    /// The smoke effect's template.
    std::string smoke = "Prefabs/Particles_Smoke";
    engine::NodeRef trayPanel, platePanel, cover, smokePanel;
    /// Raw dough (0, 1) and baked (2, 3).
    std::array<std::shared_ptr<engine::Sprite>, 4> sprites;
    std::array<engine::NodeRef, HOLE_COUNT> questionCakeImages, answerCakeImages, answerWrongObjs;
    std::array<engine::Button*, HOLE_COUNT> answerBtns{};
    /// The dough holes of the question (0-based), ascending.
    std::vector<int> answerList;
    std::vector<int> cakeIndexs = {0, 1, 2, 3};
    int currentCakeMaxSize = 2;
    /// The piece count of the next tray.
    int currentCakeMinSize = 1;
    int currentHoleSize = 4;
    /// Right taps of the current tray.
    int reactionCount = 0;
    float defaultReaction = 0;
    std::deque<int> customQustion;

protected:
    void OnPractiseBegin() override { CheckPractise(-1); }
    void OnExamBegin() override { SetLevel(0); }

private:
    void OnHoleTapped(int index);
    void Baked();
    void ShowPiece(engine::NodeRef ref, int sprite, engine::Color color);
    float& LimitSeconds();

    /// Taps are taken (between a tray's start and its judgement).
    bool answering = false;
    float noLimit = 0;
    std::array<engine::NodeRef, ROW_COUNT> trayRows, plateRows;
};
