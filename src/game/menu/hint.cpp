// The hint overlay and its files (see hint.hpp).
#include "game/menu/hint.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/fileio.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/textrender.hpp"
#include "game/gamestate.hpp"
#include "game/play/player.hpp"
#include "game/score.hpp"
#include "platform/system/files.hpp"

// Stays null until an overlay exists, since no code in hint.cpp creates one.
HintInf* g_hintInf = nullptr;

// The position of a name is the section id that onCalc compares with the game's m_sectionId, so
// the order must not change. For example "mboss_1" is 6 and "boss_card_12" directly follows
// "boss_card_10" as 53. Index 0 doubles as the result for a name that is not in the table.
const char* const g_hintSectionNames[kHintSectionCount] = {
    "start",        "converse_1",   "converse_2",   "converse_3",   "converse_4",   "converse_5",
    "mboss_1",      "mboss_2",      "mboss_3",      "mboss_4",      "mboss_5",      "mboss_6",
    "mboss_7",      "mboss_8",      "mboss_9",      "mboss_card_1", "mboss_card_2", "mboss_card_3",
    "mboss_card_4", "mboss_card_5", "mboss_card_6", "mboss_card_7", "mboss_card_8", "mboss_card_9",
    "boss_1",       "boss_2",       "boss_3",       "boss_4",       "boss_5",       "boss_6",
    "boss_7",       "boss_8",       "boss_9",       "boss_10",      "boss_11",      "boss_12",
    "boss_13",      "boss_14",      "boss_15",      "boss_16",      "boss_17",      "boss_18",
    "boss_19",      "boss_card_1",  "boss_card_2",  "boss_card_3",  "boss_card_4",  "boss_card_5",
    "boss_card_6",  "boss_card_7",  "boss_card_8",  "boss_card_9",  "boss_card_10", "boss_card_12",
    "boss_card_13", "boss_card_14", "boss_card_15", "boss_card_16", "boss_card_17", "boss_card_18",
    "boss_card_19",
};
// The position is the m_align value that showTip switches on, and 0 is also what an unknown name
// gives.
const char* const g_hintAlignNames[3] = {"center", "left", "right"};

HintTimeFn g_hintTime = [] { return std::time(nullptr); };

namespace {

using std::string_view;

// A longer line is cut here; its tail is skipped, not parsed as a line of its own.
constexpr size_t kMaxLine = 4095;
// A hint file is text written by hand or by the overlay: seven stages of
// 255 tips of a dozen short lines come to under 2 MiB. Only the start of a
// longer file is read, so that a huge one (a sparse file, a wrong file
// under the name) neither fills the memory nor holds the stage start.
constexpr uint32_t kMaxHintFileSize = 16u << 20;
// Added to tip and player positions alike to carry them from field to screen coordinates, so
// fadeSlot compares like with like.
constexpr float kFieldX = 224.0f;
constexpr float kFieldY = 16.0f;
// The slot number is added to the base, so the ten slots use scripts 4-13 for small tips and 14-23
// for large ones. Raising kSlots would make the two ranges overlap.
constexpr int32_t kSmallScript = 4;   // text.anm script of slot 0, Scale up to 1
constexpr int32_t kLargeScript = 14;  // the same for larger tips
// Width of the band around a tip's box in which its alpha changes gradually.
constexpr float kFadeMargin = 32.0f;

// Returns a view into the same characters, so the result lives only as long as the buffer behind
// `s`.
string_view trim(string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// An unknown name is not an error: it gives index 0, which is "start" for Base and "center" for
// Align.
int32_t lookup(string_view name, const char* const* table, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (name == table[i]) return i;
    return 0;
}

// Integers from a file: read as long, held to int32; a value with no digits
// is 0. `s` advances past what was read.
int32_t readInt(string_view& s) {
    // A view has no terminator and strtoll needs one, so at most 31 characters are copied out
    // first.
    char buf[32];
    s = trim(s);
    const size_t n = std::min(s.size(), sizeof buf - 1);
    // What is left after a missing comma or colon is an empty view
    // without data.
    if (n > 0) std::memcpy(buf, s.data(), n);
    buf[n] = 0;
    char* end = buf;
    const long long v = std::strtoll(buf, &end, 10);
    // With no digits strtoll leaves `end` at the start and nothing is consumed. For "12, 34" the
    // first call returns 12 and leaves ", 34"; skipComma then leaves " 34" for the second call.
    s.remove_prefix(static_cast<size_t>(end - buf));
    // 3000000000, for example, becomes 2147483647 instead of wrapping to a negative number.
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Skips to after the next comma (nothing left when there is none).
void skipComma(string_view& s) {
    const size_t c = s.find(',');
    s = c == string_view::npos ? string_view{} : s.substr(c + 1);
}

// Scale from a file: held to -4..4; a value that is not a number counts as
// the limit, so a tip can never ask for a font the text bitmap cannot hold.
float readScale(string_view s) {
    char buf[64];
    s = trim(s);
    const size_t n = std::min(s.size(), sizeof buf - 1);
    if (n > 0) std::memcpy(buf, s.data(), n);  // a key without its colon has no value
    buf[n] = 0;
    const double v = std::strtod(buf, nullptr);
    // Must come before the clamp: comparisons with NaN are false, so clamp would pass it through.
    // An infinity needs no such case, as the clamp brings it to 4 or -4.
    if (std::isnan(v)) return HintInf::kMaxScale;
    return static_cast<float>(std::clamp(v, -static_cast<double>(HintInf::kMaxScale),
                                         static_cast<double>(HintInf::kMaxScale)));
}

// The attribute makes the compiler check the arguments against the format, as it does for printf.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so a cut text must be held to the
    // 255 characters that are really in the buffer.
    if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Gives an index that is valid for m_shown and m_rewrite, or -1, which callers must test before
// using the lists.
int32_t currentStage() {
    const int32_t s = g_gameStateInf.m_stage;
    return s >= 0 && s < HintInf::kStages ? s : -1;
}

}  // namespace

int32_t HintInf::initialize() {
    addCalcTask(onCalc, kCalcPriority, true);
    addDrawTask(onDraw, kDrawPriority, true);
    if (g_mother.m_config.m_hints != 0) {
        readFile(kAutoFile, false);
        readFile(kUserFile, true);
    }
    return 0;
}

// The tasks go first so that neither can touch a slot being emptied. The file is written before
// clearAll because its text is built from the rewrite lists.
HintInf::~HintInf() {
    removeTasks();
    for (HintSlotInf& slot : m_slots) {
        if (g_sprtCtrl && slot.m_sprite) g_sprtCtrl->deleteSprtById(slot.m_sprite);
        slot.m_sprite = 0;
    }
    if (g_mother.m_config.m_hints == 2) writeAutoFile();
    clearAll();
}

void HintInf::clearAll() {
    for (int32_t s = 0; s < kStages; ++s) {
        m_shown[s].clear();
        m_rewrite[s].clear();
    }
}

int32_t HintInf::readFile(const char* name, bool userFile) {
    uint32_t size = 0;
    uint8_t* data = loadFile(name, &size, true, kMaxHintFileSize);
    if (!data) return -1;
    readText(reinterpret_cast<const char*>(data), size, userFile);
    std::free(data);
    return 0;
}

// A line parser with two states. Outside a tip it follows Version, Stage, StageEnd and Tips;
// inside one it fills `tip` until End, an unterminated text or the end of the data. Finished tips
// are added behind those already in the lists, so several files can be read in turn.
void HintInf::readText(const char* data, size_t size, bool userFile) {
    int32_t stage = -1;  // no stage section open
    int32_t tipsInSection = 0;
    bool inTip = false;
    HintDataInf tip;
    auto finish = [&] {
        inTip = false;
        if (stage < 0) return;
        // 7.5 units per character at scale 1, so ten characters give a width of 75. recordTip uses
        // the same formula and the two must agree.
        tip.m_width = tip.m_scale * static_cast<float>(std::strlen(tip.m_text)) * 15.0f * 0.5f;
        m_shown[stage].push_back(tip);
        // Only tips of the automatic file enter the rewrite list, which keeps the user's own tips
        // out of the file written later.
        if (!userFile) m_rewrite[stage].push_back(tip);
    };
    size_t pos = 0;
    while (pos < size) {
        size_t end = pos;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        string_view line(data + pos, std::min(end - pos, kMaxLine));
        // For "\r\n" the next round starts at the '\n' and yields an empty line, which is skipped.
        pos = end + 1;
        // The comment is cut before quotes are looked at, so a '#' inside a text also ends the
        // line.
        const size_t hash = line.find('#');
        if (hash != string_view::npos) line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const size_t colon = line.find(':');
        // Without a colon find gives npos and substr takes the whole line, which is how "Tips" and
        // "End" are recognised.
        const string_view key = trim(line.substr(0, colon));
        const string_view value = colon == string_view::npos ? string_view{} : trim(line.substr(colon + 1));
        if (!inTip) {
            if (key == "Version") {
                if (value != "0.0") {
                    // Drops everything in both lists, including what a file read earlier has
                    // added.
                    clearAll();
                    return;
                }
            } else if (key == "Stage") {
                string_view v = value;
                const int32_t n = readInt(v);
                // Any other number closes the section, and its tips are then ignored until the
                // next valid Stage line.
                stage = n >= 1 && n <= 7 ? n : -1;
                tipsInSection = 0;
            } else if (key == "StageEnd") {
                stage = -1;
            } else if (key == "Tips" && stage >= 0) {
                // The 256th tip closes the section, so the lines of the surplus tips are skipped
                // like unknown keys.
                if (tipsInSection >= kMaxTipsPerStage) {
                    stage = -1;
                    continue;
                }
                ++tipsInSection;
                // Back to the defaults, so a key left out of this tip does not inherit the value
                // of the previous one.
                tip = HintDataInf{};
                inTip = true;
            }
            continue;
        }
        string_view v = value;
        if (key == "End") {
            finish();
        } else if (key == "Pos") {
            tip.m_x = static_cast<float>(readInt(v));
            skipComma(v);
            tip.m_y = static_cast<float>(readInt(v));
        } else if (key == "Text") {
            // Taken from the first to the last quote of the line, so quotes inside the text are
            // kept.
            const size_t first = line.find('"');
            const size_t last = line.rfind('"');
            if (first == string_view::npos || first == last) {
                finish();  // an unterminated text ends the tip
                continue;
            }
            // At most 64 characters; the rest of a longer text is dropped.
            const size_t n = std::min<size_t>(last - first - 1, HintDataInf::kTextSize - 1);
            std::memcpy(tip.m_text, line.data() + first + 1, n);
            tip.m_text[n] = 0;
        } else if (key == "Count") {
            tip.m_count = readInt(v);
        } else if (key == "Time") {
            tip.m_time = readInt(v);
        } else if (key == "Remain") {
            tip.m_remain = readInt(v);
        } else if (key == "Alpha") {
            tip.m_alpha = static_cast<uint8_t>(readInt(v));
        } else if (key == "Base") {
            tip.m_base = lookup(value, g_hintSectionNames, kHintSectionCount);
        } else if (key == "Align") {
            tip.m_align = lookup(value, g_hintAlignNames, 3);
        } else if (key == "Scale") {
            tip.m_scale = readScale(value);
        } else if (key == "Color") {
            tip.m_red = static_cast<uint8_t>(readInt(v));
            skipComma(v);
            tip.m_green = static_cast<uint8_t>(readInt(v));
            skipComma(v);
            tip.m_blue = static_cast<uint8_t>(readInt(v));
        }
    }
    // Data that stops before End still yields its last tip.
    if (inTip) finish();
}

std::string HintInf::autoFileText() const {
    std::string out;
    out += "# ============== \r\n";
    out += "# Orvane Dravenloch Hint File \r\n";
    out += "#\r\n";
    out += "# Automatically generated; can be overwritten \r\n";
    out += "# When making your own strategy tips, use a different file. \r\n";
    out += "#\r\n";
    const std::time_t now = g_hintTime ? g_hintTime() : std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    appendf(out, "#                                Time-stamp: <%.4d/%.2d/%.2d %.2d:%.2d>\r\n", t.tm_year + 1900,
            t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    out += "\r\n\r\n";
    appendf(out, "Version = %s\r\n\r\n", "0.0");
    for (int32_t s = 0; s < kStages; ++s) {
        int32_t written = 0;
        for (const HintDataInf& tip : m_rewrite[s]) {
            // Remain 0 means the tip has run out and is dropped from the new file. A negative
            // value means no limit: the tip stays and its Remain line is left out, which reads
            // back as the default -1.
            if (tip.m_remain == 0) continue;
            if (written >= kMaxTipsPerStage) break;
            // The heading waits for the first tip that is really written, so a stage whose tips
            // have all run out leaves no empty section.
            if (written++ == 0) {
                out += "# ================================== \r\n";
                appendf(out, "Stage : %d\r\n\r\n", s);
            }
            out += "Tips\r\n";
            if (tip.m_remain > 0) appendf(out, "\tRemain\t: %d\r\n", tip.m_remain);
            appendf(out, "\tText\t: \"%s\"\r\n", tip.m_text);
            // Read positions are whole numbers of int32, but the float they are kept
            // in rounds the largest of them up to 2^31: held to the range, so
            // they are written as they were read.
            appendf(out, "\tPos\t\t: %d, %d\r\n", truncToInt32(tip.m_x), truncToInt32(tip.m_y));
            appendf(out, "\tCount\t: %d\r\n", tip.m_count);
            // recordTip copies the section id unchecked, so it is checked here before it indexes
            // the name table.
            const int32_t base = tip.m_base >= 0 && tip.m_base < kHintSectionCount ? tip.m_base : 0;
            appendf(out, "\tBase\t: %s\r\n", g_hintSectionNames[base]);
            appendf(out, "\tAlign\t: %s\r\n", g_hintAlignNames[tip.m_align >= 0 && tip.m_align < 3 ? tip.m_align : 0]);
            appendf(out, "\tTime\t: %d\r\n", tip.m_time);
            appendf(out, "\tAlpha\t: %d\r\n", tip.m_alpha);
            appendf(out, "\tColor\t: %d, %d, %d\r\n", tip.m_red, tip.m_green, tip.m_blue);
            appendf(out, "\tScale\t: %.1f\r\n", static_cast<double>(tip.m_scale));
            out += "End\r\n\r\n";
        }
        if (written) out += "StageEnd\r\n";
    }
    return out;
}

int32_t HintInf::writeAutoFile() {
    platform::createDir("hint");
    const std::string text = autoFileText();
    // Through the record writer: the old file is replaced only by a complete
    // new one.
    const RecordPieceInf piece{text.data(), static_cast<uint32_t>(text.size())};
    return writeRecordFile(kAutoFile, &piece, 1);
}

// The tip goes into the rewrite list only; it does not appear on the field during this run.
void HintInf::recordTip(const char* text, float x, float y) {
    const int32_t stage = currentStage();
    if (stage < 0 || !text) return;
    HintDataInf tip;
    std::snprintf(tip.m_text, sizeof tip.m_text, "%s", text);
    tip.m_x = x;
    tip.m_y = y;
    tip.m_base = g_gameStateInf.m_sectionId;
    // Section 0 counts from the start of the stage and other sections from their own start,
    // matching how onCalc counts a tip down.
    tip.m_count = g_gameStateInf.m_sectionId == 0 ? g_gameStateInf.m_stageFrame : g_gameStateInf.m_sectionFrame;
    tip.m_remain = 30;
    tip.m_width = tip.m_scale * static_cast<float>(std::strlen(tip.m_text)) * 15.0f * 0.5f;
    m_rewrite[stage].push_back(tip);
}

void HintInf::decrementRemain() {
    const int32_t stage = currentStage();
    if (stage < 0) return;
    for (HintDataInf& tip : m_rewrite[stage])
        if (tip.m_remain > 0) --tip.m_remain;
}

// Slots are used in a ring: after slot 9 comes slot 0, whose older tip is removed if its sprite
// still exists.
void HintInf::showTip(const HintDataInf& source) {
    HintDataInf tip = source;
    const int32_t index = m_nextSlot;
    HintSlotInf& slot = m_slots[index];
    m_nextSlot = (m_nextSlot + 1) % kSlots;
    if (g_sprtCtrl && slot.m_sprite && g_sprtCtrl->findSprt(slot.m_sprite)) g_sprtCtrl->deleteSprtById(slot.m_sprite);
    // Emptied before the early return below, so a slot that gets no sprite holds no stale id or
    // box.
    slot = HintSlotInf{};
    tip.m_y += 8.0f * tip.m_scale;
    if (!g_sprtCtrl || !g_mother.m_textAnm) return;
    const bool small = tip.m_scale <= 1.0f;
    const platform::Vec3 at{tip.m_x + kFieldX, tip.m_y + kFieldY, tip.m_z};
    {
        MotherLock guard(LOCK_SPRITE);
        g_sprtCtrl->createSprt(kSpriteLayer, &at, g_mother.m_textAnm, &slot.m_sprite,
                               index + (small ? kSmallScript : kLargeScript), 0);
    }
    SprtInf* s = g_sprtCtrl->findSprt(slot.m_sprite);
    if (!s) {
        slot.m_sprite = 0;
        return;
    }
    // The font grows with the scale up to 2 and then stays at 30. Scale 1.5 gives 22.5, rounded to
    // 23; beyond 2 only the sprite's own scale enlarges the tip further.
    const int32_t font =
        small ? 15 : tip.m_scale <= 2.0f ? static_cast<int32_t>(std::lround(15.0f * tip.m_scale)) : kLargeFontSize;
    static_assert(kLargeFontSize <= TextRendererInf::kMaxSize, "the text bitmap holds the largest tips");
    s->m_fontSize[0] = static_cast<uint8_t>(font);
    s->startScaleInterp(8, 4, platform::Vec2{0.75f * tip.m_scale, 0.0f},
                        platform::Vec2{tip.m_scale / 2.0f, tip.m_scale / 2.0f});
    slot.m_x = at.x;
    slot.m_y = at.y;
    slot.m_z = at.z;
    slot.m_width = tip.m_width;
    // Tip texts come from a file: printed as text, never as a format.
    switch (tip.m_align) {
    // Left and right tips are anchored at an edge while the slot keeps the box centre. A left tip
    // at x 100 with width 75 has its centre at 137.5.
    case 1:
        s->printText(0, 0xFFFFFF, 0, 0, 0, "%s", tip.m_text);
        slot.m_x += tip.m_width / 2.0f;
        break;
    case 2:
        s->printTextRight(0xFFFFFF, 0, 0, 0, "%s", tip.m_text);
        slot.m_x -= tip.m_width / 2.0f;
        break;
    default: s->printTextCenter(0xFFFFFF, 0, 0, 0, "%s", tip.m_text); break;
    }
    // Packed with red highest: 255, 128, 0 becomes 0xFF8000.
    s->setColor(uint32_t{tip.m_blue} | uint32_t{tip.m_green} << 8 | uint32_t{tip.m_red} << 16);
    s->m_i0 = tip.m_time;
    s->m_i1 = tip.m_alpha;
    slot.m_alpha = tip.m_alpha;
}

void HintInf::fadeSlot(HintSlotInf& slot) {
    if (!slot.m_sprite || !g_sprtCtrl) return;
    SprtInf* s = g_sprtCtrl->findSprt(slot.m_sprite);
    if (!s) {
        // The sprite has ended by itself, so the slot forgets its id and is skipped from now on.
        slot = HintSlotInf{};
        return;
    }
    // A running alpha interpolation is left to finish, since setting the alpha here would fight
    // with it.
    if (s->m_alphaInterp.isRunning() || !g_playerInf) return;
    const float dx = std::fabs(g_playerInf->m_pos.x + kFieldX - slot.m_x);
    const float dy = std::fabs(g_playerInf->m_pos.y + kFieldY - slot.m_y);
    const float w = slot.m_width / 2.0f;
    const float h = s->m_height / 2.0f * s->m_scale.y;
    const int32_t a = slot.m_alpha;
    // With alpha 255 this is 191. Under the tip the alpha is 63; at the box edge it is 255 - 191 =
    // 64, halfway through the band about 159, and at its outer edge 255 again, so there is no
    // visible jump along a side.
    const int32_t part = 3 * a / 4;
    float alpha = static_cast<float>(a);
    if (dx < w && dy < h)
        alpha = static_cast<float>(a / 4);
    else if (dx < w + kFadeMargin && dy < h)
        alpha = static_cast<float>(a) - static_cast<float>(part) * (w + kFadeMargin - dx) / kFadeMargin;
    else if (dx < w && dy < h + kFadeMargin)
        alpha = static_cast<float>(a) - static_cast<float>(part) * (h + kFadeMargin - dy) / kFadeMargin;
    s->setAlpha(static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f)));
}

int32_t HintInf::onCalc(void* owner) {
    auto* self = static_cast<HintInf*>(owner);
    const int32_t stage = currentStage();
    if (stage >= 0) {
        std::vector<HintDataInf>& list = self->m_shown[stage];
        const int32_t section = g_gameStateInf.m_sectionId;
        for (size_t i = 0; i < list.size(); ++i) {
            HintDataInf& tip = list[i];
            // Base 0 counts in every section, other tips only while their section runs. The lower
            // bound keeps the decrement from overflowing.
            if ((tip.m_base == 0 || tip.m_base == section) && tip.m_count > INT32_MIN) --tip.m_count;
            if (tip.m_count <= 0) {
                // Copied because `tip` refers to the element that erase removes.
                const HintDataInf shown = tip;
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                self->showTip(shown);
                // Ends the walk after the erase, so one call shows at most one tip, and the tips
                // behind it do not count down on that frame.
                break;
            }
        }
    }
    for (HintSlotInf& slot : self->m_slots) self->fadeSlot(slot);
    return CHAIN_NEXT;
}

// Nothing to draw here: the tips are sprites held by the sprite controller.
int32_t HintInf::onDraw(void*) { return CHAIN_NEXT; }
