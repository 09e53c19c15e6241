// The keyboard tables, driven by events pushed into SDL's queue.

#include "platform/input/input.hpp"
#include "platform/input/keyboard.hpp"
#include "platform/input/keys.hpp"
#include "platform/system/keyboard_snapshot.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform;

// For a letter, the keycode is derived from the scancode as on a US layout: SDL_SCANCODE_C is A +
// 2, which gives 'c'. Other keys keep SDLK_UNKNOWN unless the caller passes a keycode. A failed
// ASSERT here returns from this helper only, so the calling test is marked failed but runs on.
void pushKey(SDL_Scancode sc, bool down, SDL_Keycode sym = SDLK_UNKNOWN) {
    if (sym == SDLK_UNKNOWN && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        sym = 'a' + (sc - SDL_SCANCODE_A);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushFocus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Returns the indices in ascending order, so each expected list must be written in ascending
// numeric order too. Only the kKeyDown bit counts; an entry with other bits set is not listed.
std::vector<int> downEntries(const uint8_t* table) {
    std::vector<int> down;
    for (int i = 0; i < 256; ++i)
        if (table[i] & kKeyDown) down.push_back(i);
    return down;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(initInput(), 0); }
    // Runs even when SetUp or the test body stops on a fatal assertion. The device is closed while
    // the input service is still up, and the queue is emptied so that no event left by one test is
    // read by the next.
    void TearDown() override {
        device.close();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        shutdownInput();
    }
    // The focus event has to be queued before acquire(), which returns -1 while the focus is away.
    void focusAndAcquire() {
        pushFocus(true);
        ASSERT_EQ(device.open(), 0);
        ASSERT_EQ(device.acquire(), 0);
    }
    KeyboardDevice device;
    // Not initialised: a test has to fill it through one of the readers before looking at it.
    uint8_t table[256];
};

TEST_F(KeyboardTest, EachKeySetsItsScanCodeAndVirtualKeys) {
    struct Case {
        SDL_Scancode sdl;
        int scanCode;
        // In ascending order, as downEntries() returns them. A key with a left and a right form
        // sets the shared entry as well as its own.
        std::vector<int> virtualKeys;
    };
    const Case cases[] = {
        {SDL_SCANCODE_Z, scan::Z, {'Z'}},
        {SDL_SCANCODE_X, scan::X, {'X'}},
        {SDL_SCANCODE_Q, scan::Q, {'Q'}},
        {SDL_SCANCODE_1, scan::Digit1, {'1'}},
        {SDL_SCANCODE_9, 0x0A, {'9'}},
        {SDL_SCANCODE_LSHIFT, scan::LeftShift, {vkey::Shift, vkey::LeftShift}},
        {SDL_SCANCODE_RSHIFT, scan::RightShift, {vkey::Shift, vkey::RightShift}},
        {SDL_SCANCODE_LCTRL, scan::LeftControl, {vkey::Control, vkey::LeftControl}},
        {SDL_SCANCODE_RCTRL, scan::RightControl, {vkey::Control, vkey::RightControl}},
        {SDL_SCANCODE_ESCAPE, scan::Escape, {vkey::Escape}},
        {SDL_SCANCODE_RETURN, scan::Return, {vkey::Return}},
        {SDL_SCANCODE_KP_ENTER, scan::NumpadEnter, {vkey::Return}},
        {SDL_SCANCODE_F10, scan::F10, {vkey::F10}},
        {SDL_SCANCODE_UP, scan::Up, {vkey::Up}},
        {SDL_SCANCODE_DOWN, scan::Down, {vkey::Down}},
        {SDL_SCANCODE_LEFT, scan::Left, {vkey::Left}},
        {SDL_SCANCODE_RIGHT, scan::Right, {vkey::Right}},
        {SDL_SCANCODE_HOME, scan::Home, {vkey::Home}},
        {SDL_SCANCODE_KP_7, scan::Numpad7, {vkey::Numpad7}},
        {SDL_SCANCODE_KP_8, scan::Numpad8, {vkey::Numpad8}},
        {SDL_SCANCODE_KP_3, scan::Numpad3, {vkey::Numpad3}},
        {SDL_SCANCODE_KP_0, scan::Numpad0, {vkey::Numpad0}},
        {SDL_SCANCODE_SPACE, scan::Space, {vkey::Space}},
        {SDL_SCANCODE_PAUSE, 0xC5, {vkey::Pause}},
    };
    focusAndAcquire();
    // All cases share one acquired device, so each must end with its key up; a key stuck down
    // would also show in the lists of the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.sdl));
        pushKey(c.sdl, true);
        ASSERT_EQ(device.getState(table), 0);
        // Comparing the whole list, not just one entry, also catches a key that sets an entry it
        // should not.
        EXPECT_EQ(downEntries(table), std::vector<int>{c.scanCode});
        // The buffer is reused, so a scan code entry surviving from the read above would show up
        // as an extra virtual key.
        getVirtualKeyState(table);
        EXPECT_EQ(downEntries(table), c.virtualKeys);
        pushKey(c.sdl, false);
        ASSERT_EQ(device.getState(table), 0);
        EXPECT_TRUE(downEntries(table).empty());
        getVirtualKeyState(table);
        EXPECT_TRUE(downEntries(table).empty());
    }
}

TEST_F(KeyboardTest, VirtualLettersFollowTheLayoutScanCodesThePosition) {
    focusAndAcquire();
    // On a French layout the key in the Q position prints A.
    pushKey(SDL_SCANCODE_Q, true, 'a');
    ASSERT_EQ(device.getState(table), 0);
    EXPECT_EQ(downEntries(table), std::vector<int>{scan::Q});
    getVirtualKeyState(table);
    EXPECT_EQ(downEntries(table), std::vector<int>{'A'});
    pushKey(SDL_SCANCODE_Q, false, 'a');
    // No getState() comes between the release and this read, so getVirtualKeyState() has to take
    // in the queued events by itself.
    getVirtualKeyState(table);
    EXPECT_TRUE(downEntries(table).empty());
}

TEST_F(KeyboardTest, SharedEntriesStayDownWhileEitherKeyIsHeld) {
    focusAndAcquire();
    pushKey(SDL_SCANCODE_LSHIFT, true);
    pushKey(SDL_SCANCODE_RSHIFT, true);
    pushKey(SDL_SCANCODE_RETURN, true);
    pushKey(SDL_SCANCODE_KP_ENTER, true);
    pushKey(SDL_SCANCODE_LSHIFT, false);
    pushKey(SDL_SCANCODE_KP_ENTER, false);
    getVirtualKeyState(table);
    // Left Shift is up, but Right Shift still holds the shared Shift entry; likewise the main
    // Return key holds vkey::Return after the keypad's Enter is let go. The extra parentheses keep
    // the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(downEntries(table), (std::vector<int>{vkey::Return, vkey::Shift, vkey::RightShift}));
    ASSERT_EQ(device.getState(table), 0);
    EXPECT_EQ(downEntries(table), (std::vector<int>{scan::Return, scan::RightShift}));
    pushKey(SDL_SCANCODE_RSHIFT, false);
    pushKey(SDL_SCANCODE_RETURN, false);
    getVirtualKeyState(table);
    EXPECT_TRUE(downEntries(table).empty());
}

TEST_F(KeyboardTest, DeviceReadsOnlyWithFocusAndMustBeReacquired) {
    // Opening needs no focus; only acquire() does.
    ASSERT_EQ(device.open(), 0);
    pushFocus(false);
    EXPECT_EQ(device.acquire(), -1);
    EXPECT_EQ(device.getState(table), kInputNotAcquired);

    pushFocus(true);
    ASSERT_EQ(device.acquire(), 0);
    pushKey(SDL_SCANCODE_Z, true);
    ASSERT_EQ(device.getState(table), 0);
    EXPECT_EQ(table[scan::Z], kKeyDown);

    pushFocus(false);
    std::memset(table, 0xAA, sizeof table);
    // The loss is reported once, by the first read after it, and that read also clears the
    // caller's table. The next read finds a device that is simply not acquired.
    EXPECT_EQ(device.getState(table), kInputLost);
    EXPECT_TRUE(downEntries(table).empty());
    EXPECT_EQ(device.getState(table), kInputNotAcquired);
    EXPECT_EQ(device.acquire(), -1);
    getVirtualKeyState(table);
    EXPECT_TRUE(downEntries(table).empty()) << "keys held when the focus left are released";

    pushFocus(true);
    ASSERT_EQ(device.acquire(), 0);
    // Z was pressed before the focus left and its release has not arrived yet, so an empty table
    // here shows that the loss itself dropped the key.
    ASSERT_EQ(device.getState(table), 0);
    EXPECT_TRUE(downEntries(table).empty());
    pushKey(SDL_SCANCODE_Z, false);  // the late release of the old press changes nothing
    pushKey(SDL_SCANCODE_X, true);
    ASSERT_EQ(device.getState(table), 0);
    EXPECT_EQ(downEntries(table), std::vector<int>{scan::X});
}

// The device is never opened here: the virtual table needs only the input service and the focus.
TEST_F(KeyboardTest, VirtualTableIsWrittenBackLikeAKeyboardStateArray) {
    pushFocus(true);
    pushKey(SDL_SCANCODE_A, true);
    pushKey(SDL_SCANCODE_LCTRL, true);
    uint8_t state[256];
    getVirtualKeyState(state);
    ASSERT_EQ(downEntries(state), (std::vector<int>{vkey::Control, 'A', vkey::LeftControl}));

    // Clearing the down bit of every key and writing the table back.
    for (uint8_t& b : state) b &= static_cast<uint8_t>(~kKeyDown);
    state[0x14] = 0x01;  // other bits are kept as written
    setVirtualKeyState(state);
    getVirtualKeyState(table);
    // Compares all 256 bytes, so bits other than kKeyDown must survive the round trip as well.
    EXPECT_EQ(std::memcmp(table, state, 256), 0);

    pushKey(SDL_SCANCODE_A, false);
    pushKey(SDL_SCANCODE_B, true);
    getVirtualKeyState(table);
    // A's release finds its bit already cleared and changes nothing. Left Control never gets a
    // release, yet stays up because the table written back cleared it, which leaves B alone.
    EXPECT_EQ(downEntries(table), std::vector<int>{'B'});
    EXPECT_EQ(table[0x14], 0x01);
}

TEST_F(KeyboardTest, StartupSnapshotSeesShiftBeforeAnyWindowExists) {
    ASSERT_EQ(SDL_GetKeyboardFocus(), nullptr);
    ASSERT_EQ(readStartupKeyboard(table), 0);
    EXPECT_EQ(table[vkey::Shift] & kKeyDown, 0);

    // No focus event has been pushed in this test, so the start-up reader must accept keys without
    // one.
    pushKey(SDL_SCANCODE_RSHIFT, true);
    ASSERT_EQ(readStartupKeyboard(table), 0);
    EXPECT_EQ(table[vkey::Shift] & kKeyDown, kKeyDown);
    EXPECT_EQ(table[vkey::RightShift] & kKeyDown, kKeyDown);
    // The system layer's start-up question goes to the same reader.
    EXPECT_TRUE(keyboardSnapshot().shift);
    pushKey(SDL_SCANCODE_RSHIFT, false);
    ASSERT_EQ(readStartupKeyboard(table), 0);
    EXPECT_EQ(table[vkey::Shift] & kKeyDown, 0);
    EXPECT_FALSE(keyboardSnapshot().shift);
}

// Uses TEST rather than the fixture, because the fixture's SetUp would call initInput() and start
// the service whose absence is tested here.
TEST(KeyboardStartup, SnapshotWorksBeforeTheInputServiceStarts) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    uint8_t table[256];
    std::memset(table, 0xAA, sizeof table);
    ASSERT_EQ(readStartupKeyboard(table), 0);
    EXPECT_TRUE(downEntries(table).empty());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "SDL's video is left as it was found";
    KeyboardDevice device;
    // Without initInput() the device cannot be opened, although the snapshot above works.
    EXPECT_EQ(device.open(), -1);
}

TEST(KeyMaps, EveryScanCodeBelongsToOneKeyExceptSynonyms) {
    // Two SDL keys share a scan code only where SDL has two names for one
    // key; anything else would make two keys indistinguishable.
    const std::vector<std::pair<int, int>> synonyms = {
        {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH},
        {SDL_SCANCODE_MUTE, SDL_SCANCODE_AUDIOMUTE},
        {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SYSREQ},
    };
    // Holds the first SDL key found for each scan code. Zero can mean "no owner yet" because the
    // loop starts at 1, so no key is recorded as 0.
    int owner[256] = {};
    for (int sc = 1; sc < SDL_NUM_SCANCODES; ++sc) {
        const uint8_t code = scanCodeFromSdl(sc);
        if (!code) continue;
        if (owner[code]) {
            // The loop goes upwards, so the owner is always the lower number; a synonym pair
            // listed the other way round would not be found.
            const std::pair<int, int> pair{owner[code], sc};
            EXPECT_NE(std::find(synonyms.begin(), synonyms.end(), pair), synonyms.end())
                << SDL_GetScancodeName(SDL_Scancode(owner[code])) << " and "
                << SDL_GetScancodeName(SDL_Scancode(sc)) << " share 0x" << std::hex << int(code);
        } else {
            owner[code] = sc;
        }
    }
    EXPECT_EQ(scanCodeFromSdl(-1), 0);
    // SDL_NUM_SCANCODES is one past the last valid index, so this checks the upper bound exactly;
    // -1 checks the lower one.
    EXPECT_EQ(scanCodeFromSdl(SDL_NUM_SCANCODES), 0);
    EXPECT_EQ(virtualKeyFromSdl(SDL_NUM_SCANCODES + 5), 0);
}

}  // namespace
