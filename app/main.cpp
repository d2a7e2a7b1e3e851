#include "Scripts/Define.h"
#include "Scripts/Game/GameQuickStart.h"
#include "engine/core/CommandLine.h"
#include "engine/gfx/AppRunner.h"

int main(int argc, char** argv) {
    const engine::CommandLine cl = engine::CommandLine::Parse(argc, argv);
    engine::RunOptions options{.defaultScene = "Gallery"};
    // --game N [--catalogue DIR]: open game N's run directly (the screen "Game" unless --scene says
    // otherwise), with the catalogue of the reference server's data files.
    if (cl.Has("game")) {
        const int gameIndex = cl.GetInt("game", -1);
        const std::filesystem::path catalogue = cl.GetOr("catalogue", GameQuickStart::DefaultCatalogueDir().string());
        options.defaultScene = Define::SCENE_GAME;
        options.setup = [gameIndex, catalogue](engine::Engine&) { GameQuickStart::Prepare(gameIndex, catalogue); };
    }
    return engine::RunApp(argc, argv, options);
}
