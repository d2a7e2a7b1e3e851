#include "engine/gfx/AppRunner.h"

int main(int argc, char** argv) { return engine::RunApp(argc, argv, {.defaultScene = "Gallery"}); }
