// The input word: key tables, pad views, edges, holds and repeats.
#include <gtest/gtest.h>

#include <initializer_list>

#include "core/input_words.hpp"
#include "support/engine_fixture.hpp"
#include "platform/input/keys.hpp"

namespace enginetest {
namespace {

namespace scan = platform::scan;
namespace vkey = platform::vkey;

// A 256-byte key table with the listed keys down and the others zero. It serves for scan codes and
// virtual keys alike, since both are plain byte indices.
struct Table {
    uint8_t bytes[256] = {};
    // Not explicit, so that a braced key list inside a Case row converts to a Table. Empty braces
    // also land here and give a table with no key down.
    Table(std::initializer_list<uint8_t> keys) {
        for (uint8_t k : keys) bytes[k] = platform::kKeyDown;
    }
};

// Drives the live set by hand for 40 frames down and one up, and records the frames on which each
// derived word carries the bit.
TEST(InputCounters, KeyHeldForFortyFrames) {
    InputInf in;
    std::vector<int> pressed, held, repeat, released;
    for (int frame = 1; frame <= 41; ++frame) {
        // The old word has to be saved before the new one is stored, because press and release are
        // found by comparing the two.
        in.m_livePrev = in.m_live;
        in.m_live = frame <= 40 ? uint32_t{INPUT_SHOT} : 0u;
        in.updateLive();
        if (in.m_livePressed & INPUT_SHOT) pressed.push_back(frame);
        if (in.m_liveHeld & INPUT_SHOT) held.push_back(frame);
        if (in.m_liveRepeat & INPUT_SHOT) repeat.push_back(frame);
        if (in.m_liveReleased & INPUT_SHOT) released.push_back(frame);
    }
    EXPECT_EQ(pressed, std::vector<int>{1});
    // The first repeat comes on frame 26 and the next 8 frames later; a third would fall on frame
    // 42, after the release.
    EXPECT_EQ(repeat, (std::vector<int>{26, 34}));
    // Held runs from frame 8 to frame 40 inclusive, which is 33 frames. ASSERT stops the test here
    // on a mismatch, so front() and back() are not called on an empty vector.
    ASSERT_EQ(held.size(), 33u);
    EXPECT_EQ(held.front(), 8);
    EXPECT_EQ(held.back(), 40);
    EXPECT_EQ(released, std::vector<int>{41});
    EXPECT_EQ(in.m_liveHold[0], 0u);
}

TEST(InputCounters, ReleaseAndPressAgainRestartsTheCount) {
    InputInf in;
    auto frame = [&](uint32_t word) {
        in.m_gamePrev = in.m_game;
        in.m_game = word;
        in.updateGame();
    };
    // 25 frames is one short of the first repeat, so a count that survived the release would show
    // up as an early repeat in the second press.
    for (int i = 0; i < 25; ++i) frame(INPUT_BOMB);
    frame(0);
    for (int i = 0; i < 25; ++i) {
        frame(INPUT_BOMB);
        EXPECT_EQ(in.m_gameRepeat, 0u) << "frame " << i + 1 << " after the new press";
    }
    // The 26th frame of the new press repeats, just as in a first press.
    frame(INPUT_BOMB);
    EXPECT_EQ(in.m_gameRepeat, INPUT_BOMB);
    // The live set is not touched by the game set's update.
    EXPECT_EQ(in.m_liveHold[1], 0u);
}

TEST(InputKeys, BothKeyboardTables) {
    struct Case {
        Table scanTable;
        Table virtualTable;
        uint32_t word;
    };
    // Opposite directions do not cancel: Numpad7 with Numpad3 sets all four bits. The snapshot row
    // needs different keys, P in the scan table and Home in the virtual one.
    const Case cases[] = {
        {{scan::Z}, {'Z'}, INPUT_SHOT},
        {{scan::Numpad7}, {vkey::Numpad7}, INPUT_UP | INPUT_LEFT},
        {{scan::Numpad7, scan::Numpad3}, {vkey::Numpad7, vkey::Numpad3}, INPUT_UP | INPUT_DOWN | INPUT_LEFT | INPUT_RIGHT},
        {{scan::Numpad9, scan::Down}, {vkey::Numpad9, vkey::Down}, INPUT_UP | INPUT_RIGHT | INPUT_DOWN},
        {{scan::P}, {vkey::Home}, INPUT_SNAPSHOT},
        {{scan::F10, scan::Return}, {vkey::F10, vkey::Return}, INPUT_VIDEO_MODE | INPUT_ENTER},
        {{scan::Escape, scan::Q, scan::R}, {vkey::Escape, 'Q', 'R'}, INPUT_PAUSE | INPUT_Q | INPUT_R},
        {{scan::LeftShift, scan::LeftControl}, {vkey::Shift, vkey::Control}, INPUT_FOCUS | INPUT_SKIP},
        {{scan::S, scan::D, scan::X}, {'S', 'D', 'X'}, INPUT_S | INPUT_D | INPUT_BOMB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyWordFromScanCodes(c.scanTable.bytes), c.word);
        EXPECT_EQ(keyWordFromVirtualKeys(c.virtualTable.bytes), c.word);
    }
    // The device table counts only the left Shift and Control keys; the
    // virtual keys count either side through their shared entries.
    EXPECT_EQ(keyWordFromScanCodes(Table{scan::RightShift, scan::RightControl}.bytes), 0u);
    // The side-specific entry alone gives nothing; the focus row above sets the shared vkey::Shift
    // entry instead.
    EXPECT_EQ(keyWordFromVirtualKeys(Table{vkey::RightShift}.bytes), 0u);
    // A key counts only with the top bit of its byte.
    Table low{};
    // Every bit but the top one is set, so a plain non-zero check would wrongly count the key.
    low.bytes[scan::Z] = 0x7F;
    EXPECT_EQ(keyWordFromScanCodes(low.bytes), 0u);
}

TEST(InputPad, DevicePadButtonsAxesAndMapEntries) {
    platform::PadState state{};
    // Entries 0 to 3 and 8 supply the five expected bits. Entries 4 to 7 name buttons that are
    // also down, so reading them could add bits.
    int16_t map[PAD_MAP_SIZE] = {0, 1, 2, 4, 5, 6, 7, 9, 3};
    for (int b : {0, 1, 2, 3, 4, 5, 6, 7, 9}) state.buttons[b] = platform::kPadButtonDown;
    // Entries 4-7 are kept but never read.
    EXPECT_EQ(padWordFromState(state, map, 600, 600), INPUT_SHOT | INPUT_BOMB | INPUT_FOCUS | INPUT_PAUSE | INPUT_SKIP);

    struct AxisCase {
        int32_t x, y;
        uint32_t word;
    };
    platform::PadState rest{};
    // The limit itself gives no direction: -600 is still at rest and -601 is left. The x and y
    // limits differ, so swapping them would fail the -301 and 301 cases.
    for (AxisCase c : {AxisCase{-601, 0, INPUT_LEFT}, AxisCase{-600, 0, 0u}, AxisCase{601, 0, INPUT_RIGHT},
                       AxisCase{0, -301, INPUT_UP}, AxisCase{0, 299, 0u}, AxisCase{0, 301, INPUT_DOWN},
                       AxisCase{1000, -1000, INPUT_RIGHT | INPUT_UP}}) {
        rest.x = c.x;
        rest.y = c.y;
        EXPECT_EQ(padWordFromState(rest, map, 600, 300), c.word) << c.x << ", " << c.y;
    }

    // A map entry of -1, or a button the device table does not have (from a
    // bad kiro.cfg), gives no bit; the stored entry stays as it is.
    int16_t odd[PAD_MAP_SIZE] = {-1, 128, 300, -32768, 0, 0, 0, 0, 127};
    // With all buttons down, only the range check can keep a bit out. Entry 8 holds 127, the last
    // valid button, and still gives its bit.
    std::fill(std::begin(state.buttons), std::end(state.buttons), platform::kPadButtonDown);
    EXPECT_EQ(padWordFromState(state, odd, 600, 600), INPUT_SKIP);
    EXPECT_EQ(odd[1], 128);
}

TEST(InputPad, SimpleJoystickButtonsAndQuarterRange) {
    const platform::JoystickCaps caps{0, 65535, 0, 65535, 32};
    // Entry 3 uses the mask's top bit, 31, and entry 8 lies one past it. Shifting a 32-bit value
    // by 32 is undefined in C++, so the range must be checked before any shift.
    int16_t map[PAD_MAP_SIZE] = {0, 1, 2, 31, -1, -1, -1, -1, 32};
    platform::JoystickPos pos{32767, 32767, 0xFFFFFFFFu};
    // Button 32 is past the 32-button mask: no bit.
    EXPECT_EQ(padWordFromJoystick(pos, caps, map), INPUT_SHOT | INPUT_BOMB | INPUT_FOCUS | INPUT_PAUSE);

    struct AxisCase {
        uint32_t x, y;
        uint32_t word;
    };
    // Centre 32767, quarter 16383: right above 49150, left below 16384.
    for (AxisCase c : {AxisCase{49150, 32767, 0u}, AxisCase{49151, 32767, INPUT_RIGHT},
                       AxisCase{16383, 32767, INPUT_LEFT}, AxisCase{16384, 32767, 0u},
                       AxisCase{32767, 0, INPUT_UP}, AxisCase{32767, 65535, INPUT_DOWN}}) {
        // The button mask is cleared so that the word holds direction bits alone.
        pos = {c.x, c.y, 0};
        EXPECT_EQ(padWordFromJoystick(pos, caps, map), c.word) << c.x << ", " << c.y;
    }
}

TEST(InputPad, DefaultMap) {
    InputInf in;
    // Spoils an entry first, so the check proves that the call writes the map.
    in.m_padMap[0] = 9;
    in.setDefaultPadMap();
    const int16_t expected[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(in.m_padMap)));
    // Nothing in this test sets up these records, so they must already carry the default map.
    for (const InputInf& record : g_inputRecords)
        EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(record.m_padMap)));
}

class UpdateInputTest : public EngineTest {};

TEST_F(UpdateInputTest, KeysCountOnlyWhileTheApplicationIsActive) {
    FocusedKeyboard keys;
    keys.hold({'Z', vkey::Numpad7});
    EXPECT_EQ(updateInput(), INPUT_SHOT | INPUT_UP | INPUT_LEFT);
    EXPECT_EQ(g_input.m_livePressed, INPUT_SHOT | INPUT_UP | INPUT_LEFT);
    // The keys stay held, yet the word drops to zero, so the next update reports all three bits as
    // released.
    g_window.m_inactive = 1;
    EXPECT_EQ(updateInput(), 0u);
    EXPECT_EQ(g_input.m_liveReleased, INPUT_SHOT | INPUT_UP | INPUT_LEFT);

    // The array starts uninitialised; its bytes are checked only after calls expected to return 2.
    uint8_t table[256];
    EXPECT_EQ(getKeyState(table), 0);
    g_window.m_inactive = 0;
    // The key shows as down again without a new hold(), as going inactive did not clear the
    // keyboard state.
    EXPECT_EQ(getKeyState(table), 2);
    EXPECT_EQ(table[static_cast<uint8_t>('Z')], platform::kKeyDown);
    // Clearing changes the key bytes but not the result, which stays 2 because the application is
    // still active.
    clearKeyboardState();
    EXPECT_EQ(getKeyState(table), 2);
    EXPECT_EQ(table[static_cast<uint8_t>('Z')], 0);
}

}  // namespace
}  // namespace enginetest
