#pragma once
// Input: once per frame the keyboard and the pad become one input word, and
// the word's edges, holds and repeats are derived from it. Menus read the
// live set of words; play reads the game set, which the replay object fills
// from the live word or from a replay.

#include <cstdint>

#include "core/config.hpp"
#include "platform/input/gamepad.hpp"

enum InputBit : uint32_t {
    INPUT_SHOT = 0x1,
    INPUT_BOMB = 0x2,
    INPUT_FOCUS = 0x8,
    INPUT_UP = 0x10,
    INPUT_DOWN = 0x20,
    INPUT_LEFT = 0x40,
    INPUT_RIGHT = 0x80,
    INPUT_PAUSE = 0x100,
    INPUT_SKIP = 0x200,
    INPUT_FOCUS_GAME = 0x400,  // the game words only
    INPUT_Q = 0x10000,
    INPUT_S = 0x20000,
    INPUT_SNAPSHOT = 0x40000,
    INPUT_ENTER = 0x80000,
    INPUT_D = 0x100000,
    INPUT_R = 0x200000,
    INPUT_VIDEO_MODE = 0x800000,
};

// Map entries read by play: shot, bomb, focus, pause and skip.
constexpr int kPadMapShot = 0;
constexpr int kPadMapBomb = 1;
constexpr int kPadMapFocus = 2;
constexpr int kPadMapPause = 3;
constexpr int kPadMapSkip = 8;

// Buttons each pad view has: the device's button table and the simple
// joystick's button mask. A map entry outside them is no button.
constexpr int kPadDeviceButtons = 128;
constexpr int kJoystickButtons = 32;

struct InputInf {
    uint32_t m_live = 0;
    uint32_t m_livePrev = 0;
    uint32_t m_liveRepeat = 0;
    uint32_t m_livePressed = 0;   // set this frame, clear last frame
    uint32_t m_liveReleased = 0;
    uint32_t m_liveHold[32] = {};
    uint32_t m_gameHold[32] = {};
    uint32_t m_shotHold = 0;      // the replay recorder's count of a held shot
    uint32_t m_game = 0;
    uint32_t m_gamePrev = 0;
    uint32_t m_gameRepeat = 0;
    uint32_t m_gamePressed = 0;
    uint32_t m_gameReleased = 0;
    uint32_t m_liveHeld = 0;
    uint32_t m_gameHeld = 0;
    int16_t m_padMap[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};

    // Repeat and held words, counters and edges of one set from its current
    // and previous word: a held bit counts up each frame; from 8 it shows in
    // the held word, at 26 it repeats and the counter drops back by 8.
    static void update(uint32_t word, uint32_t previous, uint32_t (&hold)[32], uint32_t& repeat, uint32_t& held,
                       uint32_t& pressed, uint32_t& released);
    void updateLive() { update(m_live, m_livePrev, m_liveHold, m_liveRepeat, m_liveHeld, m_livePressed, m_liveReleased); }
    void updateGame() { update(m_game, m_gamePrev, m_gameHold, m_gameRepeat, m_gameHeld, m_gamePressed, m_gameReleased); }

    void setDefaultPadMap();
};

// Three records; only the first is updated and read.
extern InputInf g_inputRecords[3];
extern InputInf& g_input;

// The keyboard bits of a device table (scan codes; only the left Shift and
// Control count) and of a virtual-key table (either side counts).
uint32_t keyWordFromScanCodes(const uint8_t (&table)[256]);
uint32_t keyWordFromVirtualKeys(const uint8_t (&table)[256]);

// The pad bits of the device pad's state, with the configured axis
// sensitivities, and of the simple joystick against its range.
uint32_t padWordFromState(const platform::PadState& state, const int16_t (&map)[PAD_MAP_SIZE],
                          int32_t sensitivityX, int32_t sensitivityY);
uint32_t padWordFromJoystick(const platform::JoystickPos& pos, const platform::JoystickCaps& caps,
                             const int16_t (&map)[PAD_MAP_SIZE]);

// Once per frame: keyboard (not while the application is inactive) and pad
// into the live word, then its edges, holds and repeats. Returns the word.
uint32_t updateInput();
uint32_t readPadWord();

// Start-up: 0, or 1 with a log line when neither joystick 0 nor 1 answers.
int initGamepad();
// Raw keys for the screens that read them: 0 inactive (table cleared), 1
// the device table (scan codes), 2 the virtual-key table.
int getKeyState(uint8_t (&table)[256]);
// Raw pad buttons, 0x80 while pressed.
void getPadButtons(uint8_t (&table)[128]);
// Releases every key of the virtual-key table; once at each engine start.
void clearKeyboardState();
