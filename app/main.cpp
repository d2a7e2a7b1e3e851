#include "Scripts/Define.h"
#include "Scripts/Game/GameQuickStart.h"
#include "engine/core/CommandLine.h"
#include "engine/gfx/AppRunner.h"
#include "engine/net/TlsSettings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    const engine::CommandLine cl = engine::CommandLine::Parse(argc, argv);
    // Server host and ports: --server-host, --server-ipv6, --restful-port, --websocket-port
    // (or their TRAIN_* environment variables); the local reference server by default.
    Define::ApplyDeployment(argc, argv);
    // --ca-file PATH (else TRAIN_CA_FILE): the certificate authority of a self-hosted server, which
    // the app's TLS connections then trust instead of the system store.
    if (cl.Has("ca-file")) {
        const std::string caFile = cl.GetOr("ca-file", "");
        std::error_code ec;
        if (caFile.empty() || !std::filesystem::is_regular_file(caFile, ec)) {
            std::fprintf(stderr, "train-app: --ca-file needs an existing PEM file, got '%s'\n", caFile.c_str());
            return 2;
        }
        engine::TlsSettings::SetCaFile(caFile);
    }

    engine::RunOptions options{.defaultScene = Define::SCENE_MAIN};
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
