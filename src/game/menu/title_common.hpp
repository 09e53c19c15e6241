#pragma once
// Small steps the title's screens share (title*.cpp only).

#include <cstddef>
#include <cstdint>

#include "core/input_words.hpp"
#include "core/meklib.hpp"
#include "core/sound.hpp"
#include "game/ascii.hpp"
#include "platform/gfx/math.hpp"

struct ReplayInf;

namespace titlemenu {

constexpr uint32_t kConfirm = INPUT_SHOT | INPUT_ENTER;
constexpr uint32_t kCancel = INPUT_BOMB | INPUT_PAUSE;

constexpr int32_t kSeSample = 2;
constexpr int32_t kSeConfirm = 7;
constexpr int32_t kSeCancel = 9;
constexpr int32_t kSeMove = 10;
constexpr int32_t kSeNotAllowed = 17;
constexpr int32_t kSeUnlocked = 18;

constexpr int32_t kTextLayerScript = 20;  // of the text layer's sprite file
constexpr float kLoadingX = 480.0f;
constexpr float kLoadingY = 392.0f;

inline void playSE(int32_t id) { g_soundCtrl.playSE(id); }

// A cursor move by up or down, pressed or repeating: true when the index
// changed (the move sound plays then).
inline bool moveCursor(MenuCursorInf& cursor, uint32_t pressed, uint32_t repeat) {
    const uint32_t keys = pressed | repeat;
    int32_t delta = 0;
    if (keys & INPUT_UP)
        delta = -1;
    else if (keys & INPUT_DOWN)
        delta = 1;
    if (delta == 0) return false;
    const int32_t before = cursor.m_index;
    cursor.move(delta);
    if (cursor.m_index == before) return false;
    playSE(kSeMove);
    return true;
}

inline void disable(MenuCursorInf& c, int32_t index) {
    if (c.m_disabledCount < MenuCursorInf::kDepth) c.m_disabled[c.m_disabledCount++] = index;
}

inline void text(float x, float y, uint32_t color, const char* s) {
    if (!g_asciiInf) return;
    const uint32_t keep = g_asciiInf->m_color;
    g_asciiInf->m_color = color;
    g_asciiInf->addText(s, platform::Vec3{x, y, 0.0f});
    g_asciiInf->m_color = keep;
}

// The stage a game or a replay starts on, current and first
// (title_start.cpp).
void setStage(int32_t stage);

// One row of the replay lists: slot `index` (0-24 numbered, from 25 user
// files) or the dashes of an empty place.
void formatReplayRow(char* out, size_t size, int32_t index, const ReplayInf* r);

}  // namespace titlemenu
