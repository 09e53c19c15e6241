#pragma once
// The enemy-script viewer: lists the enemy-script files of the data folder,
// builds an empty stage (player, bullets, items, bomb, score pop-ups, side
// panel and the enemy manager loaded with the chosen file) on a worker
// thread, and spawns any sub of the file as an enemy with life 10000 until
// the pause key stops it. A debugging task object; no scene creates it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "game/ascii.hpp"

struct EclViewInf;
extern EclViewInf* g_eclViewInf;

struct EclViewInf final : TaskInf, ManagerInf<EclViewInf, g_eclViewInf> {
    static constexpr int32_t kCalcPriority = 5;
    static constexpr int32_t kDrawPriority = 46;
    static constexpr int32_t kLines = 3;  // File, Ecl, Quit
    static constexpr int32_t kEnemyLife = 10000;
    static constexpr uint32_t kFlagCreated = 0x2;

    enum State : int32_t { STATE_LIST = 0, STATE_MENU = 1, STATE_LOADING = 2, STATE_RUNNING = 4 };

    // Stage 0 as the current stage, section 0; both tasks active. 0, or -1
    // when a task cannot be registered.
    int32_t initialize();
    // Destroys whichever stage objects exist.
    ~EclViewInf();
    int32_t getSize() override { return static_cast<int32_t>(sizeof(EclViewInf)); }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    static uint32_t loadThreadProc(void* arg);

    // Deletes the stage objects the worker made (those that exist).
    static void destroyStage();
    // The sub name at the sub cursor while the enemy manager has one.
    const char* chosenSub() const;

    uint32_t m_flags = 0;
    std::atomic<int32_t> m_state{STATE_LIST};
    std::vector<std::string> m_files;  // the file names found
    MenuCursorInf m_line;
    MenuCursorInf m_file;
    MenuCursorInf m_sub;
    // The viewer's own key record while an enemy runs.
    uint32_t m_keys = 0, m_keysPrev = 0, m_keysPressed = 0, m_keysReleased = 0, m_keysRepeat = 0, m_keysHeld = 0;
    uint32_t m_keysHold[32] = {};
    SprtInf m_sprite;  // kept as the viewer's own instance
    ThreadInf m_worker;
};
