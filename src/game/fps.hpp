#pragma once
// The frame-rate counter: once a second it measures how many game frames
// ran, draws the rate in the screen's bottom-right corner, and keeps the two
// totals (achieved and expected frames) whose ratio tells how much of a game
// ran at full speed. One instance behind g_fpsInf, made at start-up.

#include <cstdint>

#include "core/funcctrl.hpp"
#include "core/gameflags.hpp"
#include "core/manager.hpp"

struct FPSInf;
extern FPSInf* g_fpsInf;

struct FPSInf : ManagerInf<FPSInf, g_fpsInf> {
    static constexpr int32_t kDrawPriority = 62;
    static constexpr uint32_t kFlagCreated = 0x2;
    // Game-object flags that hold the totals: loading and play halted by a
    // menu.
    static constexpr uint32_t kGameHaltFlags = GAME_LOADING | GAME_HALT_MENU;
    static constexpr uint32_t kGameCalcWhileLoading = GAME_CALC_WHILE_LOADING;

    // create() makes the counter the global; this registers its draw task
    // and installs the measurement after every present. 0, or -1.
    int32_t initialize();
    ~FPSInf();

    // After every present.
    static void measure();
    // One measurement at `now` seconds (measure passes the current time).
    void measureAt(double now);
    // The draw task: the rate through the text layer.
    static int32_t drawRate(void* owner);

    // achieved / expected, 1 when nothing was expected yet.
    double slowRatio() const { return m_expectedFrames > 0.0 ? m_achievedFrames / m_expectedFrames : 1.0; }

    uint32_t m_flags = 0;
    double m_lastTime = 0.0;
    uint32_t m_frames = 0;
    double m_achievedFrames = 0.0;
    double m_expectedFrames = 0.0;
    float m_rate = 0.0f;
};

// The game object's flag word while a game object exists; it sets and
// clears this itself. The counter reads the loading and menu-halt bits and
// clears GAME_CALC_WHILE_LOADING.
extern uint32_t* g_fpsGameFlags;
