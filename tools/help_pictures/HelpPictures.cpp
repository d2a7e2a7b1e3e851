// Renders the help pictures of the built mini-games: each game's run opened headless on the
// reference server's catalogue, played up to a typical moment of each help page, and the play area
// of that frame cropped, rounded and written as assets/Sprites/help/help_<n>_<p>[_en].png, which
// replaces the idea picture (.svg) of the same name. The English picture ("_en") is kept where it
// differs from the Chinese one, that is where the game's screen shows words.
//
//   help_pictures [--out DIR] [--games 1,4,25] [--catalogue DIR]
//
// --games takes game numbers (index + 1); by default every game whose screen exists.
#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameBase.h"
#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/Game/Game_1.h"
#include "Scripts/Game/Game_12.h"
#include "Scripts/Game/Game_13.h"
#include "Scripts/Game/Game_15.h"
#include "Scripts/Game/Game_16.h"
#include "Scripts/Game/Game_20.h"
#include "Scripts/Game/Game_21.h"
#include "Scripts/Game/Game_22.h"
#include "Scripts/Game/Game_23.h"
#include "Scripts/Game/Game_3.h"
#include "Scripts/Game/Game_25.h"
#include "Scripts/Game/Game_4.h"
#include "Scripts/Game/Game_7.h"
#include "Scripts/Game/Game_8.h"
#include "Scripts/GameIntro.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "anim/Animation.h"
#include "core/CommandLine.h"
#include "core/Log.h"
#include "platform/Files.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "gfx/Texture.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

/// Frames are rendered at this width (canvas 1080 wide), so the crop needs no scaling.
constexpr int SHOT_WIDTH = 720;
constexpr int SHOT_HEIGHT = 1280;
constexpr float PIXELS_PER_UNIT = float(SHOT_WIDTH) / 1080.f;
constexpr int CORNER_RADIUS = 36;

/// The area of the game screen a picture shows, in canvas units from the top-left corner.
struct Crop {
    float top = 300;
    float height = 1080;
};

/// When a page's picture is taken: after `seconds` of the exam, once `ready` holds (checked each
/// frame from then on, for at most `patience` more seconds). A player's move `act` may come
/// `actAt` seconds into the exam.
struct Moment {
    double seconds = 3;
    std::function<bool(GameBase*)> ready;
    Crop crop;
    double patience = 20;
    double actAt = 0;
    std::function<void(GameBase*)> act;
};

/// The typical moment of each page; games without an entry get the default.
Moment MomentOf(int gameIndex, int page) {
    Moment moment;
    switch (gameIndex) {
        case 0: // a blue arrow for page 1, an orange one for page 2
            moment.seconds = 2;
            moment.ready = [page](GameBase* game) {
                auto* arrows = dynamic_cast<Game_1*>(game);
                return arrows && arrows->currentColor == page - 1;
            };
            moment.crop = {360, 1080};
            break;
        case 1: // two cards, one word on a tile of another colour
            moment.seconds = 1;
            moment.crop = {380, 1040};
            break;
        case 2: // an "S" question for page 1; three right answers later a "D" one for page 2
            moment.seconds = 1.5;
            moment.crop = {700, 840};
            moment.actAt = 1;
            if (page == 2)
                moment.act = [](GameBase* game) {
                    if (auto* shapes = dynamic_cast<Game_3*>(game))
                        for (int i = 0; i < Game_3::TYPE_BLOCK; ++i) shapes->Answer(shapes->answerIndex);
                };
            break;
        case 3: // the basket moved aside for a stone on its way down
            moment.seconds = 3.4;
            moment.crop = {360, 1560};
            moment.actAt = 1.4;
            moment.act = [](GameBase* game) {
                if (auto* eggs = dynamic_cast<Game_4*>(game)) eggs->SetBasketPosition(1);
            };
            break;
        case 19: // a cookie to name above the colour buttons; for page 2 all named, the grey layout
            moment.seconds = page == 1 ? 1 : 1.6;
            moment.crop = {352, 1480};
            if (page == 2) {
                moment.actAt = 1;
                moment.act = [](GameBase* game) {
                    if (auto* cookies = dynamic_cast<Game_20*>(game))
                        for (int i = 0; i < cookies->currentCookieSize; ++i)
                            cookies->AnswerColor(cookies->colorIndexs[std::size_t(i)]);
                };
            }
            break;
        case 16: // the previous and the new word with the three answers
            moment.crop = {380, 1520};
            break;
        case 17: // the two shapes and the sentence about them
            moment.crop = {365, 1175};
            break;
        case 23: // the colour word in its ink above the two colour cards
            moment.seconds = 1;
            moment.crop = {352, 1200};
            break;
        case 8:  // a number with both answer buttons
        case 18: // the flanker row with both answer buttons
            moment.crop = {360, 1060};
            break;
        case 22: // the five pictures with the middle arrow in, before its time limit
            moment.seconds = 0.5;
            moment.crop = {360, 1060};
            moment.ready = [](GameBase* game) {
                auto* flanker = dynamic_cast<Game_23*>(game);
                engine::Node* middle = flanker ? flanker->images[2].Get() : nullptr;
                auto* graphic = middle ? middle->GetComponent<engine::Graphic>() : nullptr;
                return middle && middle->ActiveInHierarchy() && graphic && graphic->color.a >= 0.99f &&
                       flanker->buttons[0] && flanker->buttons[0]->IsInteractable();
            };
            break;
        case 14: // the candies memorised; for page 2 after Start, the look-alikes in; for page 3 moved, one found
            moment.crop = page == 1 ? Crop{540, 1290} : Crop{540, 950};
            if (page > 1) {
                moment.actAt = 1;
                moment.seconds = 1.35;
                moment.act = [](GameBase* game) {
                    if (auto* candies = dynamic_cast<Game_15*>(game)) candies->OnStartPressed();
                };
            }
            if (page == 3)
                moment.ready = [](GameBase* game) {
                    auto* candies = dynamic_cast<Game_15*>(game);
                    if (!candies || !candies->isStart) return false;
                    if (!candies->reaction.empty()) return true;
                    engine::Node* candy = candies->candyList[0].btn.Get();
                    if (auto* button = candy ? candy->GetComponent<engine::Button>() : nullptr) button->Press();
                    return false;
                };
            break;
        case 15: // two pieces of dough on the tray, the first placed on the plate where it lands
            moment.seconds = 1.5;
            moment.crop = {560, 900};
            moment.actAt = 1;
            moment.act = [](GameBase* game) {
                if (auto* tray = dynamic_cast<Game_16*>(game)) {
                    tray->SetLevel(1);
                    tray->CreateQuestion();
                    tray->Answer(tray->answerList.back());
                }
            };
            break;
        case 13: // the six cards
            moment.crop = {370, 860};
            break;
        case 9: // an equation with its operator buttons
            moment.crop = {360, 1040};
            break;
        case 10: // the whole grid
            moment.crop = {360, 1120};
            break;
        case 11: // the board with its start arrow; for page 2 the exit tapped and the path drawn
            moment.crop = {530, 1010};
            if (page == 2) {
                moment.actAt = 2;
                moment.seconds = 2.8;
                moment.act = [](GameBase* game) {
                    if (auto* board = dynamic_cast<Game_12*>(game)) {
                        board->EnableButton(false);
                        board->Answer(board->answerIndex);
                    }
                };
            }
            break;
        case 12: // the arrows memorised; for page 2 after Start, the start gate marked and the arrows gone
            moment.crop = {530, 1010};
            if (page == 2) {
                moment.actAt = 2;
                moment.act = [](GameBase* game) {
                    if (auto* board = dynamic_cast<Game_13*>(game)) board->OnStartPressed();
                };
            }
            break;
        case 6: // the colours memorised; for page 2 after Start, the colour order shown and the cards grey
            moment.crop = {352, 1460};
            if (page == 2) {
                moment.actAt = 1;
                moment.seconds = 2.4;
                moment.act = [](GameBase* game) {
                    if (auto* colours = dynamic_cast<Game_7*>(game)) colours->OnStartPressed();
                };
            }
            break;
        case 7: // the pairs memorised; for page 2 after Start, the cards face down
            moment.crop = {352, 1120};
            if (page == 2) {
                moment.actAt = 1;
                moment.seconds = 2;
                moment.act = [](GameBase* game) {
                    if (auto* pairs = dynamic_cast<Game_8*>(game)) pairs->OnStartPressed();
                };
            }
            break;
        case 4:
        case 5:
        case 24:
        case 25: // the second card of the sequence lit
            moment.seconds = 1;
            moment.ready = [](GameBase* game) {
                auto* board = dynamic_cast<Game_25*>(game);
                if (!board || board->answerIndexQ.size() < 2) return false;
                engine::Node* card = board->cards[std::size_t(board->answerIndexQ[1])].Get();
                auto* graphic = card ? card->GetComponent<engine::Graphic>() : nullptr;
                return graphic && graphic->color.a >= 0.99f;
            };
            moment.crop = {352, 1138}; // below the time bar
            break;
        case 20: // bubbles up for a key word shown; for page 2 a word shown and a wrong bubble tapped
            moment.seconds = 1;
            moment.crop = {352, 1460};
            moment.ready = [page](GameBase* game) {
                auto* bubbles = dynamic_cast<Game_21*>(game);
                if (!bubbles || bubbles->question.empty()) return false;
                if (bubbles->topIndex != (page == 1 ? 1 : 0)) {
                    if (bubbles->reaction.empty()) bubbles->Answer(bubbles->answerIndex); // on to the next
                    return false;
                }
                for (int b = 0; b < Game_21::BUBBLE_COUNT; ++b) {
                    engine::Node* bubble = bubbles->bubbleImages[std::size_t(b)].Get();
                    engine::Animation* clip = bubbles->bubbleAnims[std::size_t(b)];
                    if (!bubble || !bubble->ActiveSelf() || (clip && clip->IsPlaying())) return false;
                }
                if (page == 2 && bubbles->reaction.empty()) {
                    bubbles->Answer((bubbles->answerIndex + 1) % Game_21::BUBBLE_COUNT);
                    return false;
                }
                return true;
            };
            break;
        case 21: // two characters placed; for page 2 the first tip taken
            moment.seconds = 1.5;
            moment.crop = {352, 1540};
            moment.actAt = 1;
            moment.act = [page](GameBase* game) {
                auto* idioms = dynamic_cast<Game_22*>(game);
                if (!idioms) return;
                if (page == 2) {
                    idioms->OnTipTapped();
                    return;
                }
                idioms->Answer(idioms->answerIndexs[0]);
                idioms->Answer(idioms->answerIndexs[1]);
            };
            break;
        default: break;
    }
    return moment;
}

/// Copies the crop of `frame` into a new texture with rounded, transparent corners.
std::shared_ptr<engine::Texture> CropRounded(const engine::Texture& frame, const Crop& crop) {
    const int top = int(std::lround(crop.top * PIXELS_PER_UNIT));
    const int height = std::min(int(std::lround(crop.height * PIXELS_PER_UNIT)), frame.Height() - top);
    const int width = frame.Width();
    auto out = engine::Texture::Solid(width, height, engine::Color{0, 0, 0, 0});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            engine::Color c = frame.GetPixel(x, top + y);
            // Distance outside the rounded corner's arc, for a one-pixel soft edge.
            const float cx = x < CORNER_RADIUS            ? CORNER_RADIUS - x - 0.5f
                             : x >= width - CORNER_RADIUS ? x - (width - CORNER_RADIUS) + 0.5f
                                                          : 0;
            const float cy = y < CORNER_RADIUS             ? CORNER_RADIUS - y - 0.5f
                             : y >= height - CORNER_RADIUS ? y - (height - CORNER_RADIUS) + 0.5f
                                                           : 0;
            if (cx > 0 && cy > 0) {
                const float outside = std::sqrt(cx * cx + cy * cy) - CORNER_RADIUS;
                c.a *= std::clamp(0.5f - outside, 0.f, 1.f);
            }
            out->SetPixel(x, y, c);
        }
    return out;
}

void ResetApp() { Define::ResetForTests(); }

/// Plays game `gameIndex` up to the moment of `page` in `language` and writes the picture.
bool Render(int gameIndex, int page, const std::string& language, const fs::path& catalogue, const fs::path& file) {
    ResetApp();
    engine::FakeServices fakes;
    engine::Harness harness({.seed = std::uint64_t(1000 + gameIndex * 10 + page), .echoLog = false});
    fakes.settings->SetString(Define::PP_Language, language);
    Lang::Instance()->LoadAsset(language);
    LanguageService::Instance().SetLanguage(LanguageInfo(language));
    if (!GameQuickStart::Prepare(gameIndex, catalogue) || !harness.Boot(Define::SCENE_GAME)) return false;
    if (!harness.StepUntil([] { return Game::self && Game::self->currentGame; }, 120)) {
        std::fprintf(stderr, "help_pictures: game %d did not start\n", gameIndex + 1);
        return false;
    }
    const Moment moment = MomentOf(gameIndex, page);
    if (moment.act) {
        harness.StepSeconds(moment.actAt);
        if (Game::self && Game::self->currentGame) moment.act(Game::self->currentGame);
    }
    harness.StepSeconds(moment.seconds - (moment.act ? moment.actAt : 0));
    if (moment.ready) {
        const int frames = int(moment.patience * 60);
        if (!harness.StepUntil([&] { return Game::self && moment.ready(Game::self->currentGame); }, frames))
            std::fprintf(stderr, "help_pictures: game %d page %d: moment not reached, taking the frame as it is\n",
                         gameIndex + 1, page);
    }
    auto frame = engine::CaptureFrame(harness.GetEngine(), SHOT_WIDTH, SHOT_HEIGHT);
    if (!frame) return false;
    const std::vector<unsigned char> png = CropRounded(*frame, moment.crop)->ToPng();
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const bool written = bool(out);
    out.close();
    ResetApp();
    return written && !png.empty();
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    const std::string ca((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
    const std::string cb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
    return fa.is_open() && fb.is_open() && ca == cb;
}

std::set<int> ParseGames(const std::string& text) {
    std::set<int> games;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        if (!part.empty()) games.insert(std::stoi(part) - 1);
    return games;
}

} // namespace

int main(int argc, char** argv) {
    const engine::CommandLine cl = engine::CommandLine::Parse(argc, argv);
    const fs::path out = cl.GetOr("out", (engine::Harness::SourceAssetsDir() / "Sprites" / "help").string());
    const fs::path catalogue = cl.GetOr("catalogue", GameQuickStart::DefaultCatalogueDir().string());
    std::set<int> games;
    if (cl.Has("games")) games = ParseGames(cl.GetOr("games", ""));
    fs::create_directories(out);

    int failures = 0;
    for (int index = 0; index < GAME_COUNT; ++index) {
        if (!games.empty() && !games.contains(index)) continue;
        {
            engine::Harness probe({.echoLog = false});
            if (!IsBuilt(index)) continue;
        }
        for (int page = 1; page <= TraitsOf(index).helpPages; ++page) {
            // The Chinese picture, then the English one, which is kept where it differs: where the
            // game's screen shows words.
            const std::string name = fs::path(GameIntro::HelpPicturePath(index, page, "Chinese")).filename().string();
            const fs::path chinese = out / (name + ".png"), english = out / (name + "_en.png");
            std::error_code ec;
            if (!Render(index, page, "Chinese", catalogue, chinese) ||
                !Render(index, page, "English", catalogue, english)) {
                std::fprintf(stderr, "help_pictures: %s failed\n", name.c_str());
                ++failures;
                continue;
            }
            fs::remove(out / (name + ".svg"), ec);
            std::printf("%s\n", chinese.string().c_str());
            if (!TraitsOf(index).wordedHelpPictures && SameBytes(chinese, english)) {
                fs::remove(english, ec);
            } else {
                fs::remove(out / (name + "_en.svg"), ec);
                std::printf("%s\n", english.string().c_str());
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
