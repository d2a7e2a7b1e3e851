#pragma once
// The fixed facts of each mini-game that screens outside the game ask about, one table entry per
// game index: its help pages, how the controller averages a question's reaction time, whether its
// help pictures show words (drawn once per language), and whether it exists in Chinese only.
//
//   if (TraitsOf(index).chineseOnly && english) continue;
//
// An index outside 0..GAME_COUNT - 1 reads a neutral entry: no help pages, averaged per response,
// nothing special. Whether a game is built is a fact of the assets, not of this table: IsBuilt.
// The table is constexpr; IsBuilt reads the running engine's assets (main thread).
#include <array>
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

struct GameTraits {
    /// Pages of the introduction screen's help.
    int helpPages = 0;
    AverageUnit averageUnit = AverageUnit::Responses;
    /// Its help pictures show words, so English has its own ("_en").
    bool wordedHelpPictures = false;
    /// Its words exist in Chinese only: left out of the English lists and challenges.
    bool chineseOnly = false;
};

// clang-format off
inline constexpr std::array<GameTraits, GAME_COUNT> GAME_TRAITS = {{
    /*  0 */ {.helpPages = 2},
    /*  1 */ {.helpPages = 1, .wordedHelpPictures = true},
    /*  2 */ {.helpPages = 2},
    /*  3 */ {.helpPages = 1},
    /*  4 */ {.helpPages = 1, .averageUnit = AverageUnit::Characters},
    /*  5 */ {.helpPages = 1, .averageUnit = AverageUnit::Characters},
    /*  6 */ {.helpPages = 2, .averageUnit = AverageUnit::Characters},
    /*  7 */ {.helpPages = 2, .averageUnit = AverageUnit::Parts},
    /*  8 */ {.helpPages = 1},
    /*  9 */ {.helpPages = 1},
    /* 10 */ {.helpPages = 1},
    /* 11 */ {.helpPages = 2},
    /* 12 */ {.helpPages = 2},
    /* 13 */ {.helpPages = 1},
    /* 14 */ {.helpPages = 3, .averageUnit = AverageUnit::Parts},
    /* 15 */ {.helpPages = 1, .averageUnit = AverageUnit::Parts},
    /* 16 */ {.helpPages = 1, .wordedHelpPictures = true},
    /* 17 */ {.helpPages = 1, .wordedHelpPictures = true},
    /* 18 */ {.helpPages = 1},
    /* 19 */ {.helpPages = 2, .averageUnit = AverageUnit::Characters, .wordedHelpPictures = true},
    /* 20 */ {.helpPages = 2, .averageUnit = AverageUnit::Parts, .chineseOnly = true},
    /* 21 */ {.helpPages = 2, .chineseOnly = true},
    /* 22 */ {.helpPages = 1},
    /* 23 */ {.helpPages = 1, .wordedHelpPictures = true},
    /* 24 */ {.helpPages = 1},
    /* 25 */ {.helpPages = 1},
}};
// clang-format on

/// The entry of an index outside the table.
inline constexpr GameTraits NEUTRAL_TRAITS{};

constexpr bool IsGameIndex(int gameIndex) { return gameIndex >= 0 && gameIndex < GAME_COUNT; }

/// The game's entry; NEUTRAL_TRAITS for an index outside 0..GAME_COUNT - 1.
constexpr const GameTraits& TraitsOf(int gameIndex) {
    return IsGameIndex(gameIndex) ? GAME_TRAITS[std::size_t(gameIndex)] : NEUTRAL_TRAITS;
}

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
