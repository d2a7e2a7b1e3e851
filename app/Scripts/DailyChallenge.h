#pragma once
// The daily challenge of the home panel: three games drawn at random from the training tab's
// list, played one after another. The stored setting "pp_challenge_indexs" carries the games
// still to play ("3-17-8"); the game screens shorten it after each finished game and store the
// day of completion.
//
// Sits on the home panel; binds its "Button_Play" (the challenge) and "Button_PlayOld" (the
// older games, loaded on top), and shows the day's progress in "Image_Challenge/Text_Progress"
// ("1/3 done", then "done" for the day; hidden before the first game). The game list comes from the screen's TrainPanel, the games left
// out from the stored language. Main thread only.
#include "core/Component.h"
#include "core/Random.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TrainPanel;

class DailyChallenge : public engine::Component {
    ENGINE_COMPONENT(DailyChallenge)
public:
    /// Games in a new challenge.
    static constexpr int GAME_COUNT = 3;

    /// "Button_Play": resumes a begun challenge (one or two games stored) or draws a new one,
    /// fills the training room and fades to the introduction. Without any game to play it stays
    /// on this screen with a message.
    void Play();
    /// "Button_PlayOld": loads the older-games screen on top.
    void PlayOld();
    /// After a language change: a pending challenge is replaced by a fresh draw in the new
    /// language's exclusions. Nothing when none is pending.
    void RedrawPending();

    /// Draws up to GAME_COUNT distinct games from `active` without `removed` and without games
    /// whose screen does not exist yet, in the order of fresh random identifiers.
    static std::vector<int> Draw(const std::vector<int>& active, const std::vector<int>& removed);
    /// The games of a begun challenge in `stored`: nullopt for "" and for a full (three-game)
    /// challenge, which is drawn again; also nullopt (logged) for text that is not game indexes
    /// joined by "-".
    static std::optional<std::vector<int>> ParseBegun(std::string_view stored);
    /// Splits text of game indexes joined by "-"; nullopt when a part is not a game index.
    static std::optional<std::vector<int>> Split(std::string_view text);
    /// Games of the challenge finished: GAME_COUNT once `completedDate` (the stored
    /// "pp_challenge_date") is `today` and none is pending, the games played of a begun challenge
    /// (`stored`: the games still to play), else 0.
    static int DoneCount(std::string_view stored, std::string_view completedDate, std::string_view today);
    /// The progress line for `done` games: "" for none, "done for today" for all.
    static std::string ProgressText(int done);
    /// Fills "Image_Challenge/Text_Progress" from the stored challenge.
    void ShowProgress();

    engine::Node* PlayButton() const;
    engine::Node* PlayOldButton() const;

    void OnCreate() override;

private:
    TrainPanel* Train() const;
    /// A new challenge from the training list, without the stored language's exclusions.
    std::vector<int> DrawForTrainList() const;
};
