#pragma once
// The hint overlay: short strategy tips shown as text sprites on the play
// field, each at its place a given number of frames into its section of a
// stage, fading while the player's character is under it. Tips come from
// "hint/hint_auto.txt" (rewritten when the overlay goes, with the hint
// setting 2) and "hint/hint_user.txt" (never rewritten). No scene creates
// the overlay; a scene may create it during play.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "core/manager.hpp"
#include "game/ascii.hpp"

struct HintDataInf {
    static constexpr int32_t kTextSize = 65;  // 64 characters
    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;
    char m_text[kTextSize] = {};
    int32_t m_count = 0;
    int32_t m_align = 0;  // 0 center, 1 left, 2 right
    int32_t m_base = 0;   // section id (hintSectionName)
    int32_t m_time = 300;
    int32_t m_remain = -1;
    float m_scale = 1.0f;
    float m_width = 0.0f;
    uint8_t m_red = 255, m_green = 255, m_blue = 255, m_alpha = 255;
};

struct HintSlotInf {
    int32_t m_sprite = 0;
    float m_x = 0.0f, m_y = 0.0f, m_z = 0.0f;  // centre of the tip's box
    float m_width = 0.0f;
    int32_t m_alpha = 0;  // the alpha the tip asked for
};

struct HintInf;
extern HintInf* g_hintInf;

// Section names of Base: index = section id; there is no "boss_card_11".
constexpr int32_t kHintSectionCount = 61;
extern const char* const g_hintSectionNames[kHintSectionCount];
extern const char* const g_hintAlignNames[3];

// The local time the rewritten file's time stamp shows (tests put a fixed
// one here).
using HintTimeFn = std::time_t (*)();
extern HintTimeFn g_hintTime;

struct HintInf final : TaskInf, ManagerInf<HintInf, g_hintInf> {
    static constexpr int32_t kCalcPriority = 26;
    static constexpr int32_t kDrawPriority = 53;
    static constexpr int32_t kStages = 8;
    static constexpr int32_t kSlots = 10;
    static constexpr int32_t kMaxTipsPerStage = 255;
    static constexpr int32_t kSpriteLayer = 23;
    static constexpr float kMaxScale = 4.0f;
    static constexpr int32_t kLargeFontSize = 30;
    static constexpr const char* kAutoFile = "hint/hint_auto.txt";
    static constexpr const char* kUserFile = "hint/hint_user.txt";

    // Both tasks active; with a hint setting other than 0 the two files are
    // read (auto first). Always 0.
    int32_t initialize();
    ~HintInf();
    int32_t getSize() override { return static_cast<int32_t>(sizeof(HintInf)); }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    // Reads one hint file from disk: 0, or -1 when it cannot be loaded.
    int32_t readFile(const char* name, bool userFile);
    // Reads hint-file text (readFile's parser).
    void readText(const char* data, size_t size, bool userFile);
    // The text of "hint/hint_auto.txt" from the rewrite lists.
    std::string autoFileText() const;
    // Writes "hint/hint_auto.txt" (the folder made when missing): 0, or the
    // file writer's error.
    int32_t writeAutoFile();

    // Run-time recording of a tip (Remain 30) into the current stage's
    // rewrite list, and the lowering of every positive Remain there.
    void recordTip(const char* text, float x, float y);
    void decrementRemain();

    void clearAll();
    void showTip(const HintDataInf& tip);
    void fadeSlot(HintSlotInf& slot);

    std::vector<HintDataInf> m_shown[kStages];
    std::vector<HintDataInf> m_rewrite[kStages];
    HintSlotInf m_slots[kSlots];
    int32_t m_nextSlot = 0;
};
