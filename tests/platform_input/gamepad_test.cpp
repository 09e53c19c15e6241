// The two gamepad views, driven by SDL's virtual joysticks.

#include "platform/input/gamepad.hpp"
#include "platform/input/input.hpp"
#include "platform/input/keyboard.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

using namespace platform;

// One virtual pad, with the handle the test sets its axes and buttons through.
struct VirtualPad {
    // SDL never reuses an instance id while it runs, but device indexes shift as joysticks come
    // and go, so the id is what detach() searches by.
    SDL_JoystickID instance = -1;
    SDL_Joystick* handle = nullptr;

    // The index SDL returns is good only until the joystick list changes, so it is turned into a
    // handle and an instance id at once. A failed ASSERT here leaves only this helper; the calling
    // test carries on.
    void attach(int axes, int buttons) {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        ASSERT_NE(handle, nullptr) << SDL_GetError();
        instance = SDL_JoystickInstanceID(handle);
    }
    // Does nothing without a handle, so TearDown can call it after a test has already unplugged
    // the pad.
    void detach() {
        if (!handle) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == instance) SDL_JoystickDetachVirtual(i);
        SDL_JoystickClose(handle);
        handle = nullptr;
    }
    // SDL holds the value back until its next joystick update, so a test sees it only through a
    // call that updates the joysticks.
    void axis(int a, Sint16 v) { ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, a, v), 0); }
    void button(int b, bool down) { ASSERT_EQ(SDL_JoystickSetVirtualButton(handle, b, down), 0); }
};

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(initInput(), 0);
        // A real joystick would shift the indexes the tests count on. TearDown still runs after a
        // skip.
        if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a real joystick is attached";
    }
    void TearDown() override {
        // The device and both pads let go while SDL's joystick part is still running. The flush
        // then drops queued events, such as the focus loss one test pushes, before the next test
        // starts.
        device.close();
        first.detach();
        second.detach();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        shutdownInput();
    }
    PadDevice device;
    VirtualPad first, second;
};

TEST_F(GamepadTest, WithoutAPadBothViewsFail) {
    EXPECT_EQ(device.open(), -1);
    EXPECT_EQ(device.acquire(), -1);
    EXPECT_EQ(device.poll(), kInputNotAcquired);
    JoystickPos pos;
    JoystickCaps caps;
    for (int id : {0, 1, 2, -1}) {
        EXPECT_EQ(getJoystickPos(id, &pos), -1) << id;
        EXPECT_EQ(getJoystickCaps(id, &caps), -1) << id;
    }
}

TEST_F(GamepadTest, DeviceViewScalesAxesAndReportsButtonBytes) {
    first.attach(2, 16);
    ASSERT_EQ(device.open(), 0);
    EXPECT_EQ(device.poll(), kInputNotAcquired);
    ASSERT_EQ(device.acquire(), 0);
    PadCaps caps;
    ASSERT_EQ(device.getCaps(&caps), 0);
    EXPECT_EQ(caps.axes, 2);
    EXPECT_EQ(caps.buttons, 16);

    struct Case {
        Sint16 raw;
        int32_t scaled;
    };
    // The raw range is lopsided, yet both ends must reach a full 1000.
    const Case cases[] = {{-32768, -1000}, {32767, 1000}, {0, 0}, {16384, 500}, {-16384, -500}};
    PadState state;
    for (const Case& c : cases) {
        first.axis(0, c.raw);
        // Mirrors the raw value without overflow: -32768 becomes 32767, where plain negation would
        // give 32768, too big for Sint16. It also tests rounding: -16384 becomes 16383, which
        // scales to about 499.98 and must read 500, and 0 becomes -1, which must still read 0.
        first.axis(1, static_cast<Sint16>(-1 - c.raw));
        ASSERT_EQ(device.poll(), 0);
        ASSERT_EQ(device.getState(&state), 0);
        EXPECT_EQ(state.x, c.scaled) << c.raw;
        EXPECT_EQ(state.y, -c.scaled) << c.raw;
    }

    first.button(3, true);
    first.button(15, true);
    ASSERT_EQ(device.poll(), 0);
    ASSERT_EQ(device.getState(&state), 0);
    // Checks all 128 bytes, so those past the pad's 16 buttons must read 0 too.
    for (int b = 0; b < 128; ++b) EXPECT_EQ(state.buttons[b], (b == 3 || b == 15) ? kPadButtonDown : 0) << b;
}

TEST_F(GamepadTest, PadReportsWhileTheWindowHasNoFocus) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&e);
    ASSERT_FALSE(hasKeyboardFocus());

    first.attach(2, 4);
    ASSERT_EQ(device.open(), 0);
    ASSERT_EQ(device.acquire(), 0);
    first.button(1, true);
    ASSERT_EQ(device.poll(), 0);
    PadState state;
    ASSERT_EQ(device.getState(&state), 0);
    EXPECT_EQ(state.buttons[1], kPadButtonDown);
    JoystickPos pos;
    ASSERT_EQ(getJoystickPos(0, &pos), 0);
    EXPECT_EQ(pos.buttons, 0x2u);
}

TEST_F(GamepadTest, UnpluggedPadIsLostUntilOneIsPluggedInAgain) {
    first.attach(2, 8);
    ASSERT_EQ(device.open(), 0);
    ASSERT_EQ(device.acquire(), 0);
    ASSERT_EQ(device.poll(), 0);

    first.detach();
    EXPECT_EQ(device.poll(), kInputLost);
    PadState state;
    // The poll that reported the loss also ended the acquisition, hence not acquired rather than
    // lost.
    EXPECT_EQ(device.getState(&state), kInputNotAcquired);
    // The game retries acquiring a lost pad many times in one frame.
    int tries = 0;
    // Any result other than kInputLost ends the loop early and leaves tries short of 400.
    while (device.acquire() == kInputLost && ++tries < 400) {
    }
    EXPECT_EQ(tries, 400);
    JoystickPos pos;
    EXPECT_EQ(getJoystickPos(0, &pos), -1);

    first.attach(2, 8);
    first.button(2, true);
    // No second open(): acquire() alone must take up the new pad, though it has a new instance id.
    ASSERT_EQ(device.acquire(), 0);
    ASSERT_EQ(device.poll(), 0);
    ASSERT_EQ(device.getState(&state), 0);
    EXPECT_EQ(state.buttons[2], kPadButtonDown);
}

TEST_F(GamepadTest, SimpleViewReadsJoysticksZeroAndOneAcrossHotPlug) {
    first.attach(2, 40);
    second.attach(3, 4);

    JoystickCaps caps;
    ASSERT_EQ(getJoystickCaps(0, &caps), 0);
    EXPECT_EQ(caps.xMin, 0u);
    EXPECT_EQ(caps.xMax, 65535u);
    EXPECT_EQ(caps.yMin, 0u);
    EXPECT_EQ(caps.yMax, 65535u);
    EXPECT_EQ(caps.buttons, 32u);
    ASSERT_EQ(getJoystickCaps(1, &caps), 0);
    EXPECT_EQ(caps.buttons, 4u);

    first.axis(0, -32768);
    first.axis(1, 32767);
    first.button(0, true);
    first.button(31, true);
    // Must not wrap round to bit 3 (35 - 32), which would make the mask 0x80000009.
    first.button(35, true);  // beyond the 32-bit mask
    second.button(3, true);
    JoystickPos pos;
    ASSERT_EQ(getJoystickPos(0, &pos), 0);
    EXPECT_EQ(pos.x, 0u);
    EXPECT_EQ(pos.y, 65535u);
    EXPECT_EQ(pos.buttons, 0x80000001u);
    ASSERT_EQ(getJoystickPos(1, &pos), 0);
    // An untouched axis rests at raw 0, which is 32768 once the range is shifted to start at 0.
    EXPECT_EQ(pos.x, 32768u);
    EXPECT_EQ(pos.y, 32768u);
    EXPECT_EQ(pos.buttons, 0x8u);

    // Unplugging joystick 0 moves the other one to index 0.
    first.detach();
    ASSERT_EQ(getJoystickPos(0, &pos), 0);
    EXPECT_EQ(pos.buttons, 0x8u);
    EXPECT_EQ(getJoystickPos(1, &pos), -1);
    second.detach();
    EXPECT_EQ(getJoystickPos(0, &pos), -1);
}

TEST_F(GamepadTest, RestartingTheServiceLeavesNoStaleJoystick) {
    first.attach(2, 4);
    ASSERT_EQ(device.open(), 0);
    JoystickPos pos;
    ASSERT_EQ(getJoystickPos(0, &pos), 0);
    first.detach();
    // SDL frees its joysticks when its joystick part stops; the device must
    // not touch the old one afterwards.
    shutdownInput();
    ASSERT_EQ(initInput(), 0);
    EXPECT_EQ(device.acquire(), kInputLost);
    // TearDown closes the device again, so close() has to stand being called twice.
    device.close();
    EXPECT_EQ(getJoystickPos(0, &pos), -1);
}

}  // namespace
