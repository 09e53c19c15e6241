/*
 * Shows small numbers that appear at a play-field position, drift upward and vanish. add writes
 * each number into a ring of slots, onCalc moves and ages the active slots, and onDraw turns their
 * digits into glyphs. All digits are drawn through one shared sprite, m_sprite, which is set up
 * again for each glyph. initialize has to come first, since it fetches the glyph animation and
 * registers the two tasks.
 */
#include "game/play/smollscore.hpp"

#include "core/mother.hpp"
#include "game/ascii.hpp"
#include "game/play/player.hpp"

SmollScoreInf* g_smollScoreInf = nullptr;

namespace {

constexpr int32_t kSpecialSprite = 206;
// Each fade set has one script per digit: 207 + 9 = 216, just before the second set at 217.
constexpr int32_t kFadeSprite1 = 207;  // ages 52..55
constexpr int32_t kFadeSprite2 = 217;  // from age 56
constexpr float kAdvance = 8.0f;

}  // namespace

int32_t SmollScoreInf::initialize() {
    m_flags = 0x2;
    // May be null; onDraw then draws nothing while the slots go on ageing.
    m_glyphs = g_sprtCtrl ? g_sprtCtrl->anim(AsciiInf::kAnimSlot) : nullptr;
    if (!addCalcTask(&SmollScoreInf::onCalc, kCalcPriority) || !addDrawTask(&SmollScoreInf::onDraw, kDrawPriority))
        return -1;
    m_sprite.setupScript(m_glyphs, kGlyphScript);
    return 0;
}

SmollScoreInf::~SmollScoreInf() { m_sprite.freeVertexBlock(); }

void SmollScoreInf::add(int32_t value, const platform::Vec3& pos, uint32_t colour) {
    // When the ring is full, the oldest slot is overwritten even if its number is still showing.
    if (m_cursor >= kSlotCount) m_cursor = 0;
    SmollScoreSlotInf& slot = m_slots[m_cursor];
    slot.m_active = 1;
    // Any negative value shows the single special glyph instead of digits.
    if (value < 0) {
        slot.m_digits[0] = SmollScoreSlotInf::kSpecialGlyph;
        slot.m_digitCount = 1;
    } else {
        // Ten digits hold every 32-bit value, well inside the slot's twelve.
        uint32_t v = static_cast<uint32_t>(value);
        int n = 0;
        // Digits are stored lowest first, so 305 becomes 5, 0, 3. Testing at the end lets 0 still
        // produce one digit.
        do {
            slot.m_digits[n++] = static_cast<uint8_t>(v % 10);
            v /= 10;
        } while (v != 0 && n < SmollScoreSlotInf::kMaxDigits);
        slot.m_digitCount = static_cast<uint8_t>(n);
    }
    slot.m_colour = colour;
    slot.m_pos = pos;
    slot.m_age.reset();
    ++m_cursor;
}

// Digit 7 uses kGlyphScript + 7 up to age 51, script 214 at ages 52 to 55 and 224 from 56. The
// special glyph does not fade.
int32_t SmollScoreInf::glyphScriptOf(uint8_t digit, int32_t age) {
    if (digit == SmollScoreSlotInf::kSpecialGlyph) return kSpecialSprite;
    if (age < 52) return kGlyphScript + digit;
    if (age < 56) return kFadeSprite1 + digit;
    return kFadeSprite2 + digit;
}

// Takes the squared distance: alpha is 48 within 64 pixels of the player and 208 beyond 128.
// Between them it rises evenly with the square: 10240 gives 48 + 30720 / 384 = 128.
uint32_t SmollScoreInf::alphaForDistance(int32_t d2) {
    if (d2 <= 4096) return 48;
    if (d2 > 16384) return 208;
    return static_cast<uint32_t>(48 + (5 * d2 - 20480) / 384);
}

int32_t SmollScoreInf::onCalc(void* owner) {
    SmollScoreInf* self = static_cast<SmollScoreInf*>(owner);
    const float gs = g_gameSpeed.m_speed;
    for (SmollScoreSlotInf& slot : self->m_slots) {
        if (!slot.m_active) continue;
        slot.m_pos.y -= 0.5f * gs;
        slot.m_age.step();
        // A slot is still drawn at age kLifeFrames and switched off on the step after it.
        if (slot.m_age.current() > kLifeFrames) slot.m_active = 0;
    }
    return 1;
}

int32_t SmollScoreInf::onDraw(void* owner) {
    SmollScoreInf* self = static_cast<SmollScoreInf*>(owner);
    if (!g_sprtCtrl || !self->m_glyphs) return 1;
    // Digits are drawn over the field unfogged.
    g_mother.disableFog();
    // Without a player, distances are measured from the field origin.
    const platform::Vec3 player = g_playerInf ? g_playerInf->m_pos : platform::Vec3{0.0f, 0.0f, 0.0f};
    SprtInf& glyph = self->m_sprite;
    for (const SmollScoreSlotInf& slot : self->m_slots) {
        if (!slot.m_active) continue;
        const int32_t age = slot.m_age.current();
        // A new pop-up starts wide and closes up over its first 8 frames.
        const float advance = age < 8 && slot.m_age.currentF() > 0.0f ? kAdvance / slot.m_age.currentF() : kAdvance;
        // Centres the number on its position, then shifts to screen coordinates: three digits 8
        // apart start 12 pixels to the left.
        float x = slot.m_pos.x - float(slot.m_digitCount) * advance / 2.0f + 224.0f;
        const float y = slot.m_pos.y + 16.0f;
        const float dx = slot.m_pos.x - player.x, dy = slot.m_pos.y - player.y;
        const int32_t d2 = static_cast<int32_t>(dx * dx + dy * dy + 0.5f);
        // The alpha given to add is dropped; only its red, green and blue are kept.
        const uint32_t colour = (slot.m_colour & 0x00FFFFFFu) | alphaForDistance(d2) << 24;
        // Runs from the highest digit down, so the stored 5, 0, 3 reads 305 from left to right.
        for (int i = slot.m_digitCount - 1; i >= 0; --i) {
            if (SprtGroupInf::setSprite(&glyph, self->m_glyphs, glyphScriptOf(slot.m_digits[i], age)) == 0) {
                glyph.m_pos = {x, y, 0.0f};
                glyph.m_color = colour;
                glyph.m_flags |= SPRT_VISIBLE | SPRT_SHOWN;
                g_sprtCtrl->drawSprt(&glyph);
            }
            // Advances even when a glyph could not be set, so the remaining digits keep their
            // places.
            x += advance;
        }
    }
    return 1;
}
