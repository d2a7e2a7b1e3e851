#include "Scripts/Game/ChallengeProgress.h"

#include "Scripts/Client/Room.h"
#include "Scripts/Define.h"
#include "Scripts/Game/GameTraits.h"
#include "core/Random.h"
#include "platform/Settings.h"

#include <algorithm>
#include <charconv>

std::vector<int> ChallengeProgress::Split(std::string_view text) {
    std::vector<int> indexes;
    while (!text.empty()) {
        const auto dash = text.find('-');
        const std::string_view part = text.substr(0, dash);
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (!part.empty() && ec == std::errc() && end == part.data() + part.size()) indexes.push_back(value);
        if (dash == std::string_view::npos) break;
        text.remove_prefix(dash + 1);
    }
    return indexes;
}

std::string ChallengeProgress::Join(const std::vector<int>& indexes) {
    std::string text;
    for (int index : indexes) {
        if (!text.empty()) text += '-';
        text += std::to_string(index);
    }
    return text;
}

std::vector<int> ChallengeProgress::Advance(Room& room, engine::Settings& settings, const engine::LocalDate& today,
                                            engine::Rng& random, const std::function<bool(int)>& playable) {
    const std::string todayText = today.ToString();
    const std::string last = settings.GetString(Define::PP_ChallengeLastDate, todayText);
    std::vector<int> remaining;
    if (last != todayText) {
        // The stored language defaults to Chinese, as everywhere else in the app.
        const int languageIndex = settings.GetString(Define::PP_Language, "Chinese") == "Chinese" ? 0 : 1;
        const std::vector<int> removed = LanguageRemoveIndexs(languageIndex);
        std::vector<int> candidates;
        for (int index = 0; index < GAME_COUNT; ++index) {
            if (std::find(removed.begin(), removed.end(), index) != removed.end()) continue;
            if (playable && !playable(index)) continue;
            candidates.push_back(index);
        }
        random.Shuffle(candidates);
        if (candidates.size() > std::size_t(FRESH_GAMES)) candidates.resize(FRESH_GAMES);
        remaining = candidates;
        std::vector<int> games;
        if (!room.GameIndexs().empty()) games.push_back(room.GameIndexs().front());
        games.insert(games.end(), remaining.begin(), remaining.end());
        room.GameIndexs() = games;
        room.SetStageIndex(0);
    } else {
        remaining = Split(settings.GetString(Define::PP_ChallengeIndexs));
        if (!remaining.empty()) remaining.erase(remaining.begin());
    }
    settings.SetString(Define::PP_ChallengeIndexs, Join(remaining));
    settings.SetString(Define::PP_ChallengeLastDate, todayText);
    if (remaining.empty()) settings.SetString(Define::PP_ChallengeDate, todayText);
    settings.Flush();
    return remaining;
}
