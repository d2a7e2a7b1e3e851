#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Utils/Lang.h"
#include "core/CommandLine.h"
#include "ui/AppRunner.h"
#include "ui/UiSystem.h"
#include "net/TlsSettings.h"
#include "platform/Settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
/// The background of every screen (their scene files' page colour).
constexpr engine::Color PAGE_BACKGROUND = engine::Color::Bytes(0xF4, 0xF6, 0xFB);
constexpr const char* USAGE =
    "usage: train-app [options]\n"
    "  --server-host HOST       the training server's host name (default localhost)\n"
    "  --server-ipv6 ADDR       its literal address on IPv6-only networks (default ::1)\n"
    "  --restful-port N         its HTTPS port (default 8090)\n"
    "  --websocket-port N       its WSS port (default 8009)\n"
    "  --ca-file PEM            trust this certificate authority instead of the system store\n"
    "  --language L             Chinese or English (stored as the user's choice)\n"
    "  --game N                 open game N's run directly (0 to 25)\n"
    "  --catalogue DIR          with --game: the catalogue files (default: the server's)\n"
    "  --scene NAME             the first screen (default Main)\n"
    "  --headless               render offscreen with a fixed 1/60 s frame clock\n"
    "  --frames N               stop after N frames (headless: default 1)\n"
    "  --screenshot FILE.png    save the last frame\n"
    "  --dump-shown FILE        headless: write every text and picture shown after the last frame\n"
    "  --width N --height N     the window or offscreen size in pixels\n"
    "  --data-dir DIR           the app's data folder (settings, login, downloads)\n"
    "  --assets DIR             the assets folder\n"
    "  --help                   this text\n"
    "The TRAIN_SERVER_HOST, TRAIN_SERVER_IPV6, TRAIN_RESTFUL_PORT, TRAIN_WEBSOCKET_PORT,\n"
    "TRAIN_CA_FILE, TRAIN_DATA_DIR and TRAIN_ASSETS environment variables do the same.\n";
void UseLanguage(const std::string& language) {
    engine::Settings::Current().SetString(Define::PP_Language, language);
    if (Lang* lang = Lang::Instance()) lang->LoadAsset(language);
    LanguageService::Instance().SetLanguage(LanguageInfo(language));
}
} // namespace

int main(int argc, char** argv) {
    const engine::CommandLine cl = engine::CommandLine::Parse(argc, argv);
    if (cl.Has("help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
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
    // --language Chinese|English: the user's language, as if chosen in the menu.
    std::string language;
    if (cl.Has("language")) {
        language = cl.GetOr("language", "");
        if (language != "Chinese" && language != "English") {
            std::fprintf(stderr, "train-app: --language is Chinese or English, got '%s'\n", language.c_str());
            return 2;
        }
    }
    // --game N [--catalogue DIR]: open game N's run directly (the screen "Game" unless --scene says
    // otherwise), with the catalogue of the reference server's data files.
    const bool quickStart = cl.Has("game");
    const int gameIndex = cl.GetInt("game", -1);
    const std::filesystem::path catalogue = cl.GetOr("catalogue", GameQuickStart::DefaultCatalogueDir().string());
    if (quickStart) options.defaultScene = Define::SCENE_GAME;
    options.setup = [language, quickStart, gameIndex, catalogue](engine::Engine& app) {
        // A screen taller or wider than the canvas shows its bars in the screens' page colour.
        engine::UiSystem::Ensure(app).clearColor = PAGE_BACKGROUND;
        // A run opened directly has no start-up screen to load the texts: load the stored language.
        if (!language.empty()) UseLanguage(language);
        else if (quickStart) UseLanguage(engine::Settings::Current().GetString(Define::PP_Language, "Chinese"));
        if (quickStart) GameQuickStart::Prepare(gameIndex, catalogue);
    };
    return engine::RunApp(argc, argv, options);
}
