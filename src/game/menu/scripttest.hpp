#pragma once
// The script tester: pick one of the enemy-script files of the data folder,
// pick one of its subs and run it on the script interpreter until its main
// context ends. A debugging task object; no scene creates it. The file is
// loaded on a worker thread while the menu waits in state 2.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "game/ascii.hpp"

class SptInf;
class SptResourceInf;

struct SptTestInf;
extern SptTestInf* g_sptTestInf;

struct SptTestInf final : TaskInf, ManagerInf<SptTestInf, g_sptTestInf> {
    static constexpr int32_t kCalcPriority = 5;
    static constexpr int32_t kDrawPriority = 46;
    static constexpr int32_t kRows = 3;  // file, sub, quit

    enum State : int32_t { STATE_START = 0, STATE_MENU = 1, STATE_LOADING = 2, STATE_RUNNING = 4 };

    int32_t initialize();
    ~SptTestInf();
    int32_t getSize() override { return static_cast<int32_t>(sizeof(SptTestInf)); }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);
    static uint32_t loaderThread(void* arg);

    // The sub name at the sub cursor, or null before a file is loaded.
    const char* chosenSub() const;

    std::atomic<int32_t> m_state{STATE_START};
    std::vector<std::string> m_files;  // the names found
    MenuCursorInf m_row;
    MenuCursorInf m_file;
    MenuCursorInf m_sub;
    SptResourceInf* m_resource = nullptr;
    uint8_t* m_image = nullptr;
    uint32_t m_imageSize = 0;
    SptInf* m_script = nullptr;
    ThreadInf m_loader;
};
