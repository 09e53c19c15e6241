#pragma once
// The running game: one object per stage, made by the scene switch and
// destroyed by it at the next change of scene. Its creation starts the stage
// loader on the supervisor's sub-thread, which sets up the run values and
// creates every stage object in a fixed order with its tasks inactive; its
// calc task starts the stage, ends demo play and counts play time; its
// destructor decides, by the scene being switched to, which stage objects
// survive into the next game object.

#include <cstdint>

#include "core/config.hpp"
#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "platform/gfx/math.hpp"

struct GameInf;
extern GameInf* g_gameInf;

struct GameInf : ManagerInf<GameInf, g_gameInf> {
    static constexpr int32_t kCalcPriority = 10;
    static constexpr int32_t kDrawPriority = 57;

    // Bits of m_flags.
    static constexpr uint32_t kFlagLoading = 0x4;
    static constexpr uint32_t kFlagLoadFailed = 0x8;
    static constexpr uint32_t kFlagHaltPause = 0x10;  // a pause or end-of-run menu is open
    static constexpr uint32_t kFlagHalt2 = 0x20;
    static constexpr uint32_t kFlagHalt3 = 0x40;
    static constexpr uint32_t kFlagsHalted = 0x70;
    static constexpr uint32_t kFlagCalcWhileLoading = 0x80;
    static constexpr uint32_t kFlagMuteHitSound = 0x200;
    static constexpr uint32_t kFlagDeferredStart = 0x800;

    // replayMode: 0 records, 1 plays back. Starts the stage loader on the
    // supervisor's sub-thread; 0, or -1 when it cannot start.
    int32_t initialize(int32_t replayMode);
    ~GameInf();

    // The sub-thread's job: the result of loadStage as its exit code.
    static uint32_t loadThreadProc(void* arg);
    // Builds the stage objects in their order; 0, or -1 on the first failure.
    int32_t loadStage();

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    bool halted() const { return (m_flags & kFlagsHalted) != 0; }

    // The scene switch's entries (g_sceneTable).
    static int32_t createScene(int32_t replayMode);  // 0, or -1
    static void deleteScene();
    static int32_t sceneReplayMode();  // 0 without a game object
    // The game state's stage becomes its start stage, with its table row.
    static void selectStartStage();
    static void deleteReplay();

    int32_t m_stageNumber;
    TimerInf m_timer;    // frames since the stage was loaded
    ConfigInf m_config;  // the supervisor's record at load (the recorder stores it)
    uint32_t m_flags;
    int32_t m_replayMode;
};

// Play-field position to screen position: x + 224, y + 16, z unchanged.
inline platform::Vec3 fieldToScreen(const platform::Vec3& field) {
    return platform::Vec3{field.x + 224.0f, field.y + 16.0f, field.z};
}

// Clears the frame's sound-effect requests, then stops every effect buffer
// that plays (the pause menus call it too).
void stopAllSoundEffects();
