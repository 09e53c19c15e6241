#pragma once
// Score pop-ups: small numbers that rise from where points were earned and
// fade out. SmollScoreInf (one instance during a game, g_smollScoreInf)
// keeps a ring of ten; the eleventh replaces the oldest. Its calc task
// (priority 15) lifts and ages them, its draw task (priority 43) draws their
// digits with the glyph sprites of the text layer's animation file.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/math.hpp"

struct SmollScoreSlotInf {
    static constexpr int kMaxDigits = 12;
    static constexpr uint8_t kSpecialGlyph = 10;  // the value -1 (a level pop-up)

    uint8_t m_digits[kMaxDigits];  // least significant first
    platform::Vec3 m_pos;          // play-field pixels
    uint32_t m_colour;             // ARGB; its alpha is replaced when drawn
    TimerInf m_age;
    uint8_t m_active;
    uint8_t m_digitCount;
};

struct SmollScoreInf;
extern SmollScoreInf* g_smollScoreInf;

struct SmollScoreInf : ManagerInf<SmollScoreInf, g_smollScoreInf> {
    static constexpr int32_t kCalcPriority = 15;
    static constexpr int32_t kDrawPriority = 43;
    static constexpr int kSlotCount = 10;
    static constexpr int32_t kGlyphScript = 196;
    static constexpr int32_t kLifeFrames = 60;

    // Takes the text layer's glyph file and registers both tasks inactive.
    int32_t initialize();
    ~SmollScoreInf();

    // A pop-up of `value` at a play-field position in an ARGB colour; a
    // negative value shows the special glyph alone.
    void add(int32_t value, const platform::Vec3& pos, uint32_t colour);

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    // The glyph sprite a digit of a slot of that age draws with.
    static int32_t glyphScriptOf(uint8_t digit, int32_t age);
    // The alpha of a pop-up at squared distance d2 from the player.
    static uint32_t alphaForDistance(int32_t d2);

    uint32_t m_flags;
    SprtGroupInf* m_glyphs;
    int32_t m_cursor;  // 0..9
    SprtInf m_sprite;  // draws every glyph
    SmollScoreSlotInf m_slots[kSlotCount];
};
