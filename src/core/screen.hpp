#pragma once
// Screen effects: short-lived task objects that colour the screen or the
// play field (fades to and from a colour, repeated flashes, a half-
// transparent veil) or shake the stage background. A creator makes one and
// forgets it: the effect runs its own calc task (priority 14) and, for the
// colouring types, a draw task at the creator's priority, and frees itself
// when it has run its course. Setting g_screenEffectCancel ends every effect
// except the veils at their next calc.
//
// Also here: the coloured rectangle the effects and the side panel draw
// with, and the start-up clear of the whole screen.

#include <atomic>
#include <cstdint>

#include "core/funcctrl.hpp"
#include "core/manager.hpp"
#include "core/meklib.hpp"

enum ScreenType : int32_t {
    SCREEN_FADE_IN = 0,        // from colour b over a frames, full screen
    SCREEN_SHAKE = 1,          // a frames, amplitude from b to c
    SCREEN_FIELD_FADE_OUT = 2, // to colour b over a frames, play field
    SCREEN_FIELD_FADE_IN = 3,  // from colour b over a frames, play field
    SCREEN_FLASH = 4,          // b flashes of a frames in colour c (its alpha the peak), play field
    SCREEN_FADE_OUT = 5,       // to colour b over a frames, full screen
    SCREEN_VEIL = 6,           // to alpha 128 over a frames in colour b, full screen
    SCREEN_FIELD_VEIL = 7,     // the same over the play field
    SCREEN_SHAKE_RAMP = 8,     // amplitude a: ramp up over b, hold c, ramp down over d frames
};

struct ScreenInf : TaskOwnerInf<ScreenInf> {
    funcChainInf* m_calcTask = nullptr;
    funcChainInf* m_drawTask = nullptr;  // colouring types only
    int32_t m_type = 0;
    int32_t m_alpha = 0;  // current alpha of the colouring types
    int32_t m_a = 0, m_b = 0, m_c = 0, m_d = 0;
    int32_t m_fadeBack = 0;  // veils: fading back out
    TimerInf m_timer;

    // The tasks go with the effect (TaskOwnerInf).
    ScreenInf() = default;

    // A new effect, started; null when memory runs out or there is no task
    // chain to run it.
    static ScreenInf* create(int32_t type, int32_t a, int32_t b, int32_t c, int32_t d, int32_t drawPriority);
    // Starts an effect the caller made with new (zero-filled): registers its
    // tasks (active, heap-owned) and sets up its timer. 0, or -1 when the
    // tasks could not be registered (the effect is then not running).
    static int start(ScreenInf* effect, int32_t type, int32_t a, int32_t b, int32_t c, int32_t d,
                     int32_t drawPriority);
    // The calc task's shutdown callback: destroys and frees the effect.
    static int32_t destroy(void* effect);
    // Veils: fade back out, ending 8 frames later.
    static void fadeBack(ScreenInf* effect);

    // Calc tasks: 1 go on, 7 over.
    static int32_t calcFadeIn(void* effect);
    static int32_t calcFadeOut(void* effect);
    static int32_t calcShake(void* effect);
    static int32_t calcShakeRamp(void* effect);
    static int32_t calcFlash(void* effect);
    static int32_t calcVeil(void* effect);
    // Draw tasks: 1.
    static int32_t drawFullScreen(void* effect);
    static int32_t drawField(void* effect);
    static int32_t drawFieldVeil(void* effect);
    static int32_t drawVeil(void* effect);
    static int32_t drawFlash(void* effect);
};

// Non-zero ends every running effect but the veils (set and cleared by the
// game object, the ending and the title's loader).
extern std::atomic<int32_t> g_screenEffectCancel;

// The stage shake offset the shakes write and the stage background adds to
// its camera. The offsets keep their last values when a shake ends.
struct ScreenShakeInf {
    float x = 0.0f;
    float y = 0.0f;
};
extern ScreenShakeInf g_stageShakeOffset;

// The running game object's flag word, or null while no game object exists
// (the game object points it at its flags while it lives). Fades out over
// the play field wait while bit 0 or 2 is set; the shake ramp waits while
// any of bits 0, 1, 2, 4, 5 and 6 is set or no game object exists.
extern const uint32_t* g_screenGameFlags;

// A rectangle in one colour (alpha-blended) from (x0, y0) to (x1, y1) in
// pixels of the render target. Leaves the sprite manager's cache so that the
// next sprite sets the states it needs.
void drawScreenRect(uint32_t color, float x0, float y0, float x1, float y1);

// The whole 640x480 viewport as the supervisor's current one, then
// clearScreenTwice. Called once after the device is created.
void resetFullViewport();
// Twice: clear target and depth to opaque black and present; a failed
// present resets the device with the supervisor's presentation parameters
// and sets the fixed render states again.
void clearScreenTwice();
