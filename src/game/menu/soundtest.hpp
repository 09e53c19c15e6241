#pragma once
// The sound test: the 60 sound effects by number, played or stopped one at
// a time, and "Quit" (which ends the program). A debugging task object;
// no scene creates it.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "game/ascii.hpp"

struct SoundTestInf;
extern SoundTestInf* g_soundTestInf;

struct SoundTestInf final : TaskInf, ManagerInf<SoundTestInf, g_soundTestInf> {
    static constexpr int32_t kCalcPriority = 7;
    static constexpr int32_t kDrawPriority = 68;
    static constexpr int32_t kLines = 2;  // the effect line and "Quit"
    static constexpr uint32_t kFlagCreated = 0x2;

    // Stage 0 as the current and start stage, both tasks active. 0, or -1
    // when a task cannot be registered.
    int32_t initialize();
    // Stops every effect and the worker thread.
    ~SoundTestInf();
    int32_t getSize() override { return static_cast<int32_t>(sizeof(SoundTestInf)); }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    uint32_t m_flags = 0;
    int32_t m_state = 0;  // 0 not set up, 1 running
    MenuCursorInf m_line;
    MenuCursorInf m_effect;
    ThreadInf m_thread;  // never started
};
