#pragma once
// The daily challenge's bookkeeping at the end of one of its games: which games are still to
// play ("pp_challenge_indexs", indexes joined by "-"), the day the challenge was last played
// ("pp_challenge_last_date") and the day it was completed ("pp_challenge_date"), all "dd/MM/yyyy"
// local dates. A challenge begun on an earlier day gets two fresh games after the one just played.
// Main thread only.
#include "core/Clock.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class Room;
namespace engine {
class Rng;
class Settings;
} // namespace engine

class ChallengeProgress {
public:
    /// Games a new day's challenge draws after the game just played.
    static constexpr int FRESH_GAMES = 2;

    /// Updates the stored challenge after the room's current game ended; on a new day the room's
    /// list becomes [its first game, two fresh games] at stage 0, drawn from the indexes `playable`
    /// accepts (all when empty). Returns the games still to play.
    static std::vector<int> Advance(Room& room, engine::Settings& settings, const engine::LocalDate& today,
                                    engine::Rng& random, const std::function<bool(int)>& playable = {});
    /// Indexes joined by "-"; parts that are empty or not integers are skipped.
    static std::vector<int> Split(std::string_view text);
    static std::string Join(const std::vector<int>& indexes);
};
