/*
 * Switches the inherited sequence game to last-lit-first tapping and practice level 1.
 */
#include "Scripts/Game/Game_26.h"

Game_26::Game_26() {
    reverseOrder = true;
    practiseSecondLevel = 1;
}

ENGINE_REGISTER_COMPONENT(Game_26)
