#pragma once
// The fixed facts of each mini-game that screens outside the game ask about, one table entry per
// game index: its help pages, how the controller averages a question's reaction time, whether its
// help pictures show words (drawn once per language), whether it exists in Chinese only, and how
// keys play it on a desktop (its key map; the stepwise variant of Game 4 has its own, KeyMapOf).
//
//   if (TraitsOf(index).chineseOnly && english) continue;
//
// An index outside 0..GAME_COUNT - 1 reads a neutral entry: no help pages, averaged per response,
// nothing special. Whether a game is built is a fact of the assets, not of this table: IsBuilt.
// The table is constexpr; IsBuilt reads the running engine's assets (main thread).
#include <array>
#include <string_view>
#include <vector>

/// Game indexes run from 0 to GAME_COUNT - 1; the game with index n is "Game_<n + 1>".
constexpr int GAME_COUNT = 26;

/// What the controller divides a question's reaction time by for its "average_ms".
enum class AverageUnit {
    /// The responses to the question.
    Responses,
    /// The characters of the game's reaction text (one per tapped card or key).
    Characters,
    /// The comma-separated parts of the game's reaction text.
    Parts,
};

/// How keys play a game on a desktop. Paths are below the game's node; a path may list fall-backs
/// after '|' (the first shown node is taken). Space and Enter press the game's primary button
/// when one is shown, else the focused answer button; Escape stays the back key.
struct GameKeyMap {
    /// What the arrow keys do.
    enum class Arrows {
        /// Move the focus between the numbered buttons; Space or Enter presses it.
        Focus,
        /// Press arrowButtons: direction answers that have buttons.
        Buttons,
        /// Hand the key to the game (GameBase::OnArrowKey): direction answers without buttons.
        Game,
    };
    Arrows arrows = Arrows::Focus;
    /// Arrows::Buttons: the button of Left, Right, Up and Down; nullptr for none.
    std::array<const char*, 4> arrowButtons{};
    /// Number keys 1-9 press the shown buttons below this node in reading order ("" the game's
    /// node itself, '|' to join several); nullptr for none. The primary buttons are not counted.
    const char* numbered = "Panel";
    /// Arrows::Focus: buttons the arrows also reach, without a number (paths as for `numbered`);
    /// nullptr for none.
    const char* reachable = nullptr;
    /// The game's own primary buttons (next, start), the first shown one taken.
    const char* primary = "Button_Next|Button_Start";
    /// Key of the help pages' keys line (file "UIKeys").
    const char* helpKey = "UIKeys.Numbers";
};

struct GameTraits {
    /// Pages of the introduction screen's help.
    int helpPages = 0;
    AverageUnit averageUnit = AverageUnit::Responses;
    /// Its help pictures show words, so English has its own ("_en").
    bool wordedHelpPictures = false;
    /// Its words exist in Chinese only: left out of the English lists and challenges.
    bool chineseOnly = false;
    GameKeyMap keys{};
};

/// Key maps of the games that differ from the default (Focus arrows, numbered "Panel").
inline constexpr GameKeyMap KEYS_BY_GAME{
    .arrows = GameKeyMap::Arrows::Game, .numbered = nullptr, .helpKey = "UIKeys.Swipe"};
inline constexpr GameKeyMap KEYS_LEFT_RIGHT{.arrows = GameKeyMap::Arrows::Buttons,
                                            .arrowButtons = {"Button_Left", "Button_Right", nullptr, nullptr},
                                            .numbered = "",
                                            .helpKey = "UIKeys.LeftRight"};
inline constexpr GameKeyMap KEYS_LANES{.arrows = GameKeyMap::Arrows::Buttons,
                                       .arrowButtons = {"Panel_Basket/Button_1",
                                                        "Panel_Basket/Button_3|Panel_Basket/Button_2", nullptr,
                                                        "Panel_Basket/Button_2"},
                                       .numbered = "Panel_Basket",
                                       .helpKey = "UIKeys.Lanes"};
inline constexpr GameKeyMap KEYS_STEP_LANES{
    .arrows = GameKeyMap::Arrows::Buttons,
    .arrowButtons = {"Panel_Buttons/Button_Left", "Panel_Buttons/Button_Right", nullptr, nullptr},
    .numbered = "Panel_Buttons",
    .helpKey = "UIKeys.LeftRight"};
inline constexpr GameKeyMap KEYS_WHOLE_SCREEN{.numbered = ""};

// clang-format off
inline constexpr std::array<GameTraits, GAME_COUNT> GAME_TRAITS = {{
    /*  0 */ {.helpPages = 2, .keys = KEYS_BY_GAME},
    /*  1 */ {.helpPages = 1, .wordedHelpPictures = true},
    /*  2 */ {.helpPages = 2, .keys = {.numbered = "Panel/Panel_1|Panel/Panel_2"}},
    /*  3 */ {.helpPages = 1, .keys = KEYS_LANES},
    /*  4 */ {.helpPages = 1, .averageUnit = AverageUnit::Characters},
    /*  5 */ {.helpPages = 1, .averageUnit = AverageUnit::Characters},
    /*  6 */ {.helpPages = 2, .averageUnit = AverageUnit::Characters},
    /*  7 */ {.helpPages = 2, .averageUnit = AverageUnit::Parts},
    /*  8 */ {.helpPages = 1, .keys = KEYS_LEFT_RIGHT},
    /*  9 */ {.helpPages = 1, .keys = {.numbered = "Panel_Answer"}},
    /* 10 */ {.helpPages = 1},
    /* 11 */ {.helpPages = 2, .keys = KEYS_WHOLE_SCREEN},
    /* 12 */ {.helpPages = 2, .keys = KEYS_WHOLE_SCREEN},
    /* 13 */ {.helpPages = 1},
    /* 14 */ {.helpPages = 3, .averageUnit = AverageUnit::Parts, .keys = KEYS_WHOLE_SCREEN},
    /* 15 */ {.helpPages = 1, .averageUnit = AverageUnit::Parts, .keys = {.numbered = "Panel_2"}},
    /* 16 */ {.helpPages = 1, .wordedHelpPictures = true, .keys = {.numbered = "Panel_Answer"}},
    /* 17 */ {.helpPages = 1, .wordedHelpPictures = true, .keys = {.numbered = "Panel_Answer"}},
    /* 18 */ {.helpPages = 1, .keys = KEYS_LEFT_RIGHT},
    /* 19 */ {.helpPages = 2, .averageUnit = AverageUnit::Characters, .wordedHelpPictures = true, .keys = KEYS_WHOLE_SCREEN},
    /* 20 */ {.helpPages = 2, .averageUnit = AverageUnit::Parts, .chineseOnly = true, .keys = KEYS_WHOLE_SCREEN},
    /* 21 */ {.helpPages = 2, .chineseOnly = true, .keys = {.reachable = "Button_1|Button_2|Button_3|Button_4|Button_Tip", .helpKey = "UIKeys.Idiom"}},
    /* 22 */ {.helpPages = 1, .keys = KEYS_LEFT_RIGHT},
    /* 23 */ {.helpPages = 1, .wordedHelpPictures = true},
    /* 24 */ {.helpPages = 1},
    /* 25 */ {.helpPages = 1},
}};
// clang-format on

/// The key map of the stepwise variant of Game 4, which has no index of its own.
inline constexpr GameKeyMap GAME_4_2_KEYS = KEYS_STEP_LANES;

/// The entry of an index outside the table.
inline constexpr GameTraits NEUTRAL_TRAITS{};

constexpr bool IsGameIndex(int gameIndex) { return gameIndex >= 0 && gameIndex < GAME_COUNT; }

/// The game's entry; NEUTRAL_TRAITS for an index outside 0..GAME_COUNT - 1.
constexpr const GameTraits& TraitsOf(int gameIndex) {
    return IsGameIndex(gameIndex) ? GAME_TRAITS[std::size_t(gameIndex)] : NEUTRAL_TRAITS;
}

/// The key map of the mini-game whose node is named `gameName` ("Game_<n>" or "Game_4_2"); the
/// default map for a name outside the table.
const GameKeyMap& KeyMapOf(std::string_view gameName);

/// Help pages per game index, in index order.
constexpr std::array<int, GAME_COUNT> HelpPageCounts() {
    std::array<int, GAME_COUNT> pages{};
    for (int i = 0; i < GAME_COUNT; ++i) pages[std::size_t(i)] = GAME_TRAITS[std::size_t(i)].helpPages;
    return pages;
}

/// Game indexes left out in a language (index 0 Chinese, 1 English): none in Chinese, the
/// Chinese-only games in any other, in index order.
std::vector<int> LanguageRemoveIndexs(int languageIndex);

/// Whether the game's screen "Game_<gameIndex + 1>" is among the assets: false for an index
/// outside the table and without a running engine.
bool IsBuilt(int gameIndex);
