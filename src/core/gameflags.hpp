#pragma once
// The game object's flag word. The game object (game/play/game.hpp) owns the
// word; engine parts that must wait for it (screen effects, the frame-rate
// counter) read it through a pointer the game object sets while it lives, so
// the bits are named here, below both.

#include <cstdint>

enum GameFlag : uint32_t {
    GAME_FREEZE = 0x1,              // items stop; fades out over the field wait
    GAME_FIELD_FREEZE = 0x2,        // lasers stand still (bullets with GAME_BULLET_HOLD)
    GAME_LOADING = 0x4,             // set at creation, cleared when the stage has loaded
    GAME_LOAD_FAILED = 0x8,
    GAME_HALT_MENU = 0x10,          // the pause and end-of-run menus are open
    GAME_HALT_20 = 0x20,
    GAME_HALT_40 = 0x40,
    GAME_CALC_WHILE_LOADING = 0x80, // the calc task ran while loading was set
    GAME_MUTE_HIT = 0x200,          // the player's hit sound is muted
    GAME_BULLET_HOLD = 0x400,
    GAME_DEFERRED_START = 0x800,    // a stage start waits for its notice
};

// Any of these: play is halted and the rest of the calc pass is frozen.
constexpr uint32_t GAME_HALTED = GAME_HALT_MENU | GAME_HALT_20 | GAME_HALT_40;
