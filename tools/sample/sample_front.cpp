#include "sample/sample_front.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "anm/anmbuilder.hpp"
#include "sample/sample_canvas.hpp"
#include "core/sprtlib.hpp"
#include "platform/text/text_font.hpp"
#include "wave/wavewriter.hpp"

namespace samplefront {

void addBannerLabels(anmbuild::Script& s, int shown, int dimmed) {
    for (const auto& [label, a] : {std::pair{2, shown}, std::pair{3, dimmed}}) {
        s.push_back(anmbuild::instr(SPRTOP_LABEL, 0, {anmbuild::i(label)}));
        s.push_back(anmbuild::instr(SPRTOP_ALPHA_TO, 0, {anmbuild::i(8), anmbuild::i(0), anmbuild::i(a)}));
        s.push_back(anmbuild::instr(SPRTOP_WAIT, 0));
    }
    s.push_back(anmbuild::instr(SPRTOP_LABEL, 0, {anmbuild::i(1)}));
    s.push_back(anmbuild::instr(SPRTOP_ALPHA_TO, 0, {anmbuild::i(12), anmbuild::i(0), anmbuild::i(0)}));
    s.push_back(anmbuild::instr(SPRTOP_END_HIDE, 12));
    s.push_back(anmbuild::instr(SPRTOP_END, 0));
}

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using anmbuild::Script;

constexpr int kAtlasW = 1024, kAtlasH = 512;
constexpr int kCellW = 256, kCellH = 24;
constexpr int kTextX = 256;  // the text cells fill the atlas right of here
constexpr int kCols = (kAtlasW - kTextX) / kCellW;
constexpr int kScriptCount = 145;

// The panel's picture covers the screen right of the play field.
constexpr int kPanelW = 224, kPanelH = 480;
constexpr float kPanelX = 416.0f + kPanelW / 2.0f;

constexpr int kFrameLayer = 24;
constexpr int kDialogueBoxLayer = 22;
constexpr uint32_t kFrameRgb = 0x1A2444;
constexpr uint32_t kEdgeRgb = 0x7088C0;
// The backdrops behind texts over the field (banners, notices, menus), and
// their alpha behind the figures of banners and notices.
constexpr uint32_t kBackdropRgb = 0x0A0E1C;
constexpr int kFigureBackdropAlpha = 200;

// The panel's numbers (text layer) and icons are drawn before the panel's
// layer, so the picture leaves them these windows (screen y ranges, x from
// kWindowX to the right edge).
constexpr int kWindowX = 496;
struct Window {
    int top, bottom;
};
constexpr Window kNumberWindows[] = {{40, 222}};

using samplecanvas::Canvas;
using samplecanvas::Ink;
using samplecanvas::Pen;

// Sprite numbers.
enum : int {
    SP_PANEL = 0,
    SP_SOLID,      // white
    SP_FRAME,      // the frame's colour
    SP_CLEAR,      // nothing: the parents' and invisible holders' picture
    SP_STAR,
    SP_TOKEN,      // 4 colours
    SP_LIFE = SP_TOKEN + 4,  // full, empty, then 1-4 pieces
    SP_BOMB = SP_LIFE + 6,   // the same
    SP_TOKEN_FRAME = SP_BOMB + 6,
    SP_BAR,
    SP_TEXT,       // the text cells from here
};

// Text cells, by their index after SP_TEXT.
enum : int {
    TX_BONUS,
    TX_NO_BONUS,
    TX_FULL_POWER,
    TX_EXTEND,
    TX_STAGE_CLEAR,
    TX_DIFFICULTY,            // 5: Easy .. Extra
    TX_DEMO = TX_DIFFICULTY + 5,
    TX_PAUSE,
    TX_REPLAY_OVER,
    TX_GAME_OVER,
    TX_ALL_CLEAR,
    TX_RESUME,
    TX_TITLE,
    TX_SAVE,
    TX_RESTART,
    TX_CONTINUE,
    TX_PLAY_AGAIN,
    TX_REALLY,
    TX_YES,
    TX_NO,
    TX_BOSS,
    TX_RECORDING,
    TX_COUNT,
};

struct TextCell {
    const char* text;
    uint32_t rgb;
    int size;  // 0 label, 1 big
};
const TextCell kTexts[TX_COUNT] = {
    {"Spell Card Bonus!!", 0xFFE060, 1},
    {"Bonus Failed", 0xB0B0B0, 1},
    {"Full Power Mode!!", 0xFF8060, 1},
    {"Extend!!", 0x80FF80, 1},
    {"Stage Clear!!", 0xFFFFFF, 1},
    {"Easy", 0x80FF80, 0},
    {"Normal", 0x80C0FF, 0},
    {"Hard", 0xFFC060, 0},
    {"Lunatic", 0xFF60C0, 0},
    {"Extra", 0xC080FF, 0},
    {"Demo Play", 0xFFFFFF, 1},
    {"Pause", 0xFFFFFF, 1},
    {"Replay Over", 0xFFFFFF, 1},
    {"Game Over", 0xFF8080, 1},
    {"All Clear!", 0xFFE060, 1},
    {"Resume", 0xFFFFFF, 0},
    {"Return to Title", 0xFFFFFF, 0},
    {"Save Replay", 0xFFFFFF, 0},
    {"Restart", 0xFFFFFF, 0},
    {"Continue", 0xFFFFFF, 0},
    {"Play Again", 0xFFFFFF, 0},
    {"Really?", 0xFFFFFF, 0},
    {"Yes", 0xFFFFFF, 0},
    {"No", 0xFFFFFF, 0},
    {"Boss", 0xFFE060, 0},
    {"Recording a replay", 0xC0D0FF, 0},
};

const char* const kLabels[] = {"HiScore", "Score", "Player", "Bomb", "Power", "Point", "Graze"};
constexpr int kLabelY[] = {48, 72, 104, 128, 152, 176, 200};

// Script numbers the code runs.
enum : int {
    SC_FRAME = 0,
    SC_BOMB = 1,
    SC_LIFE = 13,  // 13-20
    SC_BOMB_ICON = 21,  // 21-28
    SC_BONUS = 43,
    SC_NO_BONUS = 44,
    SC_FULL_POWER = 45,
    SC_EXTEND = 47,
    SC_RECORDING = 51,
    SC_DIALOGUE = 52,
    SC_STAR = 53,  // 53-62
    SC_DIFFICULTY = 64,   // 64-68, the one shown in the field
    SC_DIFFICULTY2 = 69,  // 69-73, the panel's
    SC_DEMO = 77,
    SC_CARD_TIME = 78,
    SC_TOKEN_FRAME = 79,
    SC_TOKEN_SLOT = 80,
    SC_TOKEN_SUMMON = 81,
    SC_VOG_FLASH = 82,
    SC_STAGE_CLEAR = 85,
    SC_PAUSE = 102,
    SC_PAUSE_PLAYBACK = 103,
    SC_REPLAY_END = 104,
    SC_GAME_OVER = 111,
    SC_CLEARED = 116,
    SC_END_OF_RUN = 117,
    SC_NAME_PLATE = 118,  // 118-124
    SC_VOG_TIME = 134,
    SC_VOG_LIFE_BAR = 136,
};

// The frame's children and the menus' parts, at numbers the code leaves
// free.
enum : int {
    SC_PANEL_PICTURE = 86,
    SC_FRAME_LEFT = 87,
    SC_FRAME_TOP = 88,
    SC_FRAME_BOTTOM = 97,
    SC_PAUSE_ITEM = 90,      // 90-93: the pause menu's items, the code picks 91-93
    SC_REALLY = 94,
    SC_YES = 100,
    SC_NO = 101,
    SC_END_BAR = 107,        // 107-110: the end menus' cursor bars, picked by the code
};

// The backdrops of texts over the field, past the numbers the code runs.
enum : int {
    SC_CLEAR_BACKDROP = 140,      // the stage clear's banner and bonus
    SC_CARD_TIME_BACKDROP = 141,  // a card's notice, its bonus figure and the card times
    SC_FULL_POWER_BACKDROP = 142,
    SC_EXTEND_BACKDROP = 143,
    SC_RECORDING_BACKDROP = 144,
};

constexpr float kMenuX = 224.0f, kMenuTitleY = 168.0f, kMenuY = 208.0f, kMenuStep = 24.0f;
// The question below the four entries, its answers one above the other in
// the cursor's order (0 yes, 1 no): up and down move between them.
constexpr float kReallyY = 312.0f, kYesY = kReallyY + kMenuStep, kNoY = kYesY + kMenuStep;

// The menus' texts: the entry the cursor is on, the others. Both read at
// 4.5:1 or more on the menus' backdrop, also while the question dims the
// entries to kQuestionedAlpha.
constexpr uint32_t kMenuLit = 0xFFFF60, kMenuGrey = 0xB0B0B0;
constexpr int kQuestionedAlpha = 192;
// Every menu's own backdrop, behind all of its texts: whatever play left on
// the field (a stage's title banner, the difficulty label, bullets) is
// drawn before the menus' list and stays under it.
constexpr int kMenuBackAlpha = 232;
constexpr float kMenuBackW = 224.0f, kMenuBackTop = 148.0f, kMenuBackBelow = 16.0f;

Script endScript() { return {instr(SPRTOP_END, 0)}; }

// Fades out over `frames` and ends, without an end marker in the middle
// of the script (the label walk stops at the first one).
void fadeOutAndEnd(Script& s, int16_t label, int frames) {
    s.push_back(instr(SPRTOP_LABEL, 0, {i(label)}));
    s.push_back(instr(SPRTOP_ALPHA_TO, 0, {i(frames), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END_HIDE, static_cast<int16_t>(frames)));
}

void onLabel(Script& s, int label, std::vector<anmbuild::Instr> body) {
    s.push_back(instr(SPRTOP_LABEL, 0, {i(label)}));
    for (auto& b : body) s.push_back(std::move(b));
    s.push_back(instr(SPRTOP_WAIT, 0));
}

anmbuild::Instr pos(float x, float y) { return instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}); }
anmbuild::Instr colour(uint32_t rgb) {
    return instr(SPRTOP_COLOR, 0, {i(int32_t(rgb >> 16 & 255)), i(int32_t(rgb >> 8 & 255)), i(int32_t(rgb & 255))});
}
anmbuild::Instr alpha(int a) { return instr(SPRTOP_ALPHA, 0, {i(a)}); }
anmbuild::Instr alphaTo(int frames, int a) { return instr(SPRTOP_ALPHA_TO, 0, {i(frames), i(0), i(a)}); }

// A picture that stays where it is put (the whole script).
Script still(int sprite, float x, float y, float sx = 1.0f, float sy = 1.0f) {
    return {instr(SPRTOP_SPRITE, 0, {i(sprite)}), pos(x, y), instr(SPRTOP_SCALE, 0, {f(sx), f(sy)}),
            instr(SPRTOP_WAIT, 0), instr(SPRTOP_LABEL, 0, {i(-1)}), instr(SPRTOP_WAIT, 0), instr(SPRTOP_END, 0)};
}

// A notice in the field: fades in, stays `hold` frames, fades out and ends.
Script notice(int sprite, float x, float y, int hold) {
    return {instr(SPRTOP_SPRITE, 0, {i(sprite)}), pos(x, y), alpha(0), alphaTo(10, 255),
            instr(SPRTOP_ALPHA_TO, static_cast<int16_t>(hold), {i(20), i(0), i(0)}),
            instr(SPRTOP_END_HIDE, static_cast<int16_t>(hold + 20)), instr(SPRTOP_END, 0)};
}

// A banner that stays until interrupt 1 fades it out.
Script banner(int sprite, float x, float y, bool hidden) {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(sprite)}), pos(x, y), alpha(0)};
    if (!hidden) s.push_back(alphaTo(10, 255));
    s.push_back(instr(SPRTOP_WAIT, 0));
    addBannerLabels(s, 255, 64);
    return s;
}

// A dark backdrop w x h centred `dy` below its parent (a banner or a
// notice), under the parent's text and the figures the text layer draws
// with it, on the layer drawn before those figures; it fades in with the
// parent.
Script fieldBackdrop(float dy, float w, float h) {
    return {instr(SPRTOP_SPRITE, 0, {i(SP_SOLID)}), instr(SPRTOP_LAYER, 0, {i(kUnderFiguresLayer)}), pos(0.0f, dy),
            instr(SPRTOP_SCALE, 0, {f(w / 14.0f), f(h / 14.0f)}), colour(kBackdropRgb), alpha(0),
            alphaTo(10, kFigureBackdropAlpha)};
}

// A banner's: it answers the banner's interrupts (2, 3, 1) as the banner
// does.
Script bannerBackdrop(float dy, float w, float h) {
    Script s = fieldBackdrop(dy, w, h);
    s.push_back(instr(SPRTOP_WAIT, 0));
    addBannerLabels(s, kFigureBackdropAlpha, kFigureBackdropAlpha / 4);
    return s;
}

// A notice's: it fades out and ends with the notice, which holds `hold`
// frames.
Script noticeBackdrop(float dy, float w, float h, int hold) {
    Script s = fieldBackdrop(dy, w, h);
    s.push_back(instr(SPRTOP_ALPHA_TO, static_cast<int16_t>(hold), {i(20), i(0), i(0)}));
    s.push_back(instr(SPRTOP_END_HIDE, static_cast<int16_t>(hold + 20)));
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// The script with a child made by its first step, right after its first
// instruction.
Script withChild(Script s, int child) {
    s.insert(s.begin() + 1, instr(SPRTOP_CHILD, 0, {i(child)}));
    return s;
}

// A life or bomb icon: 2 full, 3 empty, 7 + pieces part full.
Script icon(int base, float x, float y) {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(base + 1)}), pos(x, y), instr(SPRTOP_WAIT, 0)};
    onLabel(s, 2, {instr(SPRTOP_SPRITE, 0, {i(base)})});
    onLabel(s, 3, {instr(SPRTOP_SPRITE, 0, {i(base + 1)})});
    for (int p = 0; p <= 4; ++p) onLabel(s, 7 + p, {instr(SPRTOP_SPRITE, 0, {i(p == 0 ? base + 1 : base + 1 + p)})});
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// The token display is drawn with the numbers while the field's view is
// current, so it sits in the field's lower left corner, where that view
// shows it.
constexpr float kTokenX = 52.0f, kTokenY = 444.0f, kTokenStep = 24.0f;

Script tokenSlot() {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(SP_TOKEN)}), pos(kTokenX, kTokenY), instr(SPRTOP_WAIT, 0)};
    for (int k = 0; k < 3; ++k) onLabel(s, 7 + k, {pos(kTokenX + kTokenStep * float(k), kTokenY)});
    for (int c = 0; c < 4; ++c) onLabel(s, 10 + c, {instr(SPRTOP_SPRITE, 0, {i(SP_TOKEN + c)})});
    // The third slot taken by a summon.
    onLabel(s, 17, {instr(SPRTOP_SCALE, 0, {f(1.4f), f(1.4f)}), instr(SPRTOP_SCALE_TO, 0, {i(12), i(0), f(1), f(1)})});
    for (int c = 0; c < 4; ++c) onLabel(s, 59 + c, {instr(SPRTOP_SPRITE, 0, {i(SP_TOKEN + c)}), alpha(112)});
    for (int c = 0; c < 4; ++c) onLabel(s, 63 + c, {instr(SPRTOP_SPRITE, 0, {i(SP_TOKEN + c)}), alpha(255)});
    onLabel(s, 2, {alphaTo(10, 255)});
    onLabel(s, 3, {alphaTo(10, 64)});
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// A token leaving the display for a summon: grows and fades out.
Script tokenSummon() {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(SP_CLEAR)}), pos(kTokenX + kTokenStep, kTokenY), instr(SPRTOP_WAIT, 0)};
    for (int k = 0; k < 3; ++k) onLabel(s, 7 + k, {pos(kTokenX + kTokenStep * float(k), kTokenY)});
    for (int c = 0; c < 4; ++c) {
        s.push_back(instr(SPRTOP_LABEL, 0, {i(10 + c)}));
        s.push_back(instr(SPRTOP_SPRITE, 0, {i(SP_TOKEN + c)}));
        s.push_back(instr(SPRTOP_SCALE_TO, 0, {i(20), i(0), f(3), f(3)}));
        s.push_back(alphaTo(20, 0));
        s.push_back(instr(SPRTOP_END_HIDE, 20));
    }
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// A white burst that plays out by itself (bomb start, summon).
Script burst(uint32_t rgb, float from, float to, int startAlpha, int frames) {
    return {instr(SPRTOP_SPRITE, 0, {i(SP_SOLID)}),
            colour(rgb),
            alpha(startAlpha),
            instr(SPRTOP_SCALE, 0, {f(from), f(from)}),
            instr(SPRTOP_SCALE_TO, 0, {i(frames), i(0), f(to), f(to)}),
            alphaTo(frames, 0),
            instr(SPRTOP_END_HIDE, static_cast<int16_t>(frames)),
            instr(SPRTOP_END, 0)};
}

// A menu entry whose own index is `own` (-1: none, only shown), hidden
// until the menu shows (3); 7 + n puts the cursor on entry n, 14 opens the
// confirmation (the entries dim), 6 marks the chosen one, 1 closes.
Script menuEntry(int sprite, int own, bool highlightOnOpen) {
    const uint32_t grey = kMenuGrey, lit = kMenuLit;
    Script s = {instr(SPRTOP_SPRITE, 0, {i(sprite)}), alpha(0), colour(own < 0 ? 0xFFFFFF : grey),
                instr(SPRTOP_WAIT, 0)};
    onLabel(s, 3, {alphaTo(8, 255), colour(own < 0 ? 0xFFFFFF : highlightOnOpen ? lit : grey)});
    for (int n = 0; n < 4; ++n)
        onLabel(s, 7 + n, {alpha(255), colour(own < 0 ? 0xFFFFFF : n == own ? lit : grey)});
    onLabel(s, 6, {colour(0xFFFFFF)});
    onLabel(s, 14, {alphaTo(8, kQuestionedAlpha)});
    fadeOutAndEnd(s, 1, 12);
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// The end menus' cursor bar of entry `own`.
Script cursorBar(int own) {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(SP_BAR)}), alpha(0), instr(SPRTOP_WAIT, 0)};
    for (int n = 0; n < 4; ++n) onLabel(s, 7 + n, {alpha(n == own ? 80 : 0)});
    onLabel(s, 3, {alpha(own == 0 ? 80 : 0)});
    onLabel(s, 6, {alpha(160)});
    fadeOutAndEnd(s, 1, 12);
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// The confirmation's question and answers: shown by 14, the cursor on
// answer n by 15 + n, hidden again when the menu's cursor comes back.
Script confirmPart(int sprite, int own) {
    const uint32_t grey = kMenuGrey, lit = kMenuLit;
    Script s = {instr(SPRTOP_SPRITE, 0, {i(sprite)}), alpha(0), instr(SPRTOP_WAIT, 0)};
    onLabel(s, 14, {alphaTo(8, 255), colour(own < 0 ? 0xFFFFFF : own == 1 ? lit : grey)});
    for (int n = 0; n < 2; ++n) onLabel(s, 15 + n, {colour(own < 0 ? 0xFFFFFF : n == own ? lit : grey)});
    for (int n = 0; n < 4; ++n) onLabel(s, 7 + n, {alpha(0)});
    onLabel(s, 6, {colour(0xFFFFFF)});
    fadeOutAndEnd(s, 1, 12);
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// A menu's backdrop from `top` to `bottom` (screen y) across the menu's
// column: shown with the menu (3, or 7 + n, which the end menus get at
// once after it) and gone with it (1). It is the menu's first child, so it
// is drawn before the menu's texts. With a question below the entries it
// reaches down to `asked` while the question is up (14) and back when the
// menu's cursor returns (7 + n).
Script menuBackdrop(float top, float bottom, float asked) {
    constexpr int32_t kTopCentre = 1 << 16;  // hung from its top edge, centred across
    const float sx = kMenuBackW / 14.0f;
    Script s = {instr(SPRTOP_SPRITE, 0, {i(SP_SOLID)}), instr(SPRTOP_ANCHOR, 0, {i(kTopCentre)}), pos(kMenuX, top),
                instr(SPRTOP_SCALE, 0, {f(sx), f((bottom - top) / 14.0f)}), colour(kBackdropRgb), alpha(0),
                instr(SPRTOP_WAIT, 0)};
    onLabel(s, 3, {alphaTo(8, kMenuBackAlpha)});
    auto reachTo = [&](float y) { return instr(SPRTOP_SCALE_TO, 0, {i(8), i(0), f(sx), f((y - top) / 14.0f)}); };
    for (int n = 0; n < 4; ++n) onLabel(s, 7 + n, {alpha(kMenuBackAlpha), reachTo(bottom)});
    if (asked > bottom) onLabel(s, 14, {reachTo(asked)});
    fadeOutAndEnd(s, 1, 12);
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// A parent with no picture of its own that makes its children and ends
// after them when the menu closes. The menus' children go in the sprite
// list that keeps running while play is frozen.
Script parent(const std::vector<int>& children, int layer = -1, bool ui = false) {
    Script s = {instr(SPRTOP_SPRITE, 0, {i(SP_CLEAR)})};
    if (layer >= 0) s.push_back(instr(SPRTOP_LAYER, 0, {i(layer)}));
    for (int c : children) s.push_back(instr(ui ? SPRTOP_CHILD_UI : SPRTOP_CHILD, 0, {i(c)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    fadeOutAndEnd(s, 1, 14);
    s.push_back(instr(SPRTOP_LABEL, 0, {i(-1)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// The script with its position set right after its first instruction.
Script placedAt(Script s, float x, float y) {
    s.insert(s.begin() + 1, pos(x, y));
    return s;
}

// Script numbers no code asks for, for the menus' own parts.
class FreeScripts {
public:
    int take() {
        static constexpr int kFree[] = {2,  3,  4,  5,  6,  7,  8,  9,  10,  11,  12,  29,  30,  31,  32,
                                        33, 34, 35, 36, 37, 38, 39, 40, 41,  42,  49,  50,  63,  74,  75,
                                        76, 83, 84, 89, 98, 99, 126, 127, 128, 129, 130, 131, 132, 133, 135};
        return m_next < int(sizeof kFree / sizeof kFree[0]) ? kFree[m_next++] : -1;
    }

private:
    int m_next = 0;
};

void drawIcon(Canvas& c, int x0, int y0, uint32_t rgb, int pieces /* 0-5 */) {
    // A round gem: the filled part grows from the left with the pieces.
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            const float dx = float(x) - 6.5f, dy = float(y) - 6.5f;
            const float d = dx * dx + dy * dy;
            if (d > 42.0f) continue;
            const bool rim = d > 30.0f;
            const bool filled = x < pieces * 14 / 5;
            if (rim) c.put(x0 + 1 + x, y0 + 1 + y, 0xFFFFFF, 220);
            else if (filled) c.put(x0 + 1 + x, y0 + 1 + y, rgb, 255);
            else c.put(x0 + 1 + x, y0 + 1 + y, 0x202020, 160);
        }
}

}  // namespace

std::vector<uint8_t> frontAnm() {
    Pen label(15), big(22);
    if (!label.ok() || !big.ok()) return {};
    Canvas c(kAtlasW, kAtlasH);
    std::vector<anmbuild::Sprite> sprites(size_t(SP_TEXT) + size_t(TX_COUNT));

    // The panel: the frame's colour with a light edge towards the field,
    // the labels, and windows for what the text layer draws under it.
    c.set(0, 0, kPanelW, kPanelH, 0xFF000000u | kFrameRgb);
    for (int y = 0; y < kPanelH; ++y) {
        const uint32_t shade = static_cast<uint32_t>(y * 24 / kPanelH);
        for (int x = 4; x < kPanelW; ++x) c.pixels[size_t(y) * kAtlasW + x] = 0xFF000000u | (kFrameRgb + shade * 0x010101);
        for (int x = 0; x < 3; ++x) c.pixels[size_t(y) * kAtlasW + x] = 0xFF000000u | kEdgeRgb;
    }
    auto window = [&](const Window& w, int right) {
        c.set(kWindowX - 416, w.top, right - kWindowX, w.bottom - w.top, 0);
    };
    for (const Window& w : kNumberWindows) window(w, 638);
    for (size_t k = 0; k < sizeof kLabels / sizeof kLabels[0]; ++k) {
        label.draw(c, 14, kLabelY[k] - 1, kLabels[k], 0x000000, Ink::Blend);
        label.draw(c, 13, kLabelY[k] - 2, kLabels[k], 0xE0E8FF, Ink::Blend);
    }
    sprites[SP_PANEL] = {0, 0, float(kPanelW), float(kPanelH)};

    // Small cells right of the panel's picture.
    c.set(224, 0, 16, 16, 0xFFFFFFFF);
    sprites[SP_SOLID] = {225, 1, 14, 14};
    c.set(224, 16, 16, 16, 0xFF000000u | kFrameRgb);
    sprites[SP_FRAME] = {225, 17, 14, 14};
    sprites[SP_CLEAR] = {225, 33, 14, 14};
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x)
            if (std::abs(x - 7) + std::abs(y - 7) <= 6 - (std::abs(x - 7) == std::abs(y - 7) ? 2 : 0))
                c.put(225 + x, 49 + y, 0xFFE060, 255);
    sprites[SP_STAR] = {225, 49, 14, 14};
    const uint32_t tokenRgb[4] = {0x404040, 0xFF4040, 0x4080FF, 0x40E040};
    for (int k = 0; k < 4; ++k) {
        drawIcon(c, 224, 64 + 16 * k, tokenRgb[k], 5);
        sprites[SP_TOKEN + k] = {225, float(65 + 16 * k), 14, 14};
    }
    for (int p = 0; p < 6; ++p) {
        const int pieces = p == 0 ? 5 : p == 1 ? 0 : p - 1;
        drawIcon(c, 240, 16 * p, 0xFF60A0, pieces);
        drawIcon(c, 240, 96 + 16 * p, 0x60FF80, pieces);
        sprites[SP_LIFE + p] = {241, float(1 + 16 * p), 14, 14};
        sprites[SP_BOMB + p] = {241, float(97 + 16 * p), 14, 14};
    }
    // The token frame: an outline 84 x 26.
    c.set(0, 488, 84, 1, 0xFFA0B0E0);
    c.set(0, 488 + 25, 84, 1, 0xFFA0B0E0);
    c.set(0, 488, 1, 26, 0xFFA0B0E0);
    c.set(83, 488, 1, 26, 0xFFA0B0E0);
    sprites[SP_TOKEN_FRAME] = {0, 488, 84, 26};
    c.set(96, 490, 160, 20, 0xFFFFFFFF);
    sprites[SP_BAR] = {96, 490, 160, 20};

    for (int k = 0; k < TX_COUNT; ++k) {
        const int x = kTextX + k % kCols * kCellW, y = k / kCols * kCellH;
        Pen& pen = kTexts[k].size ? big : label;
        pen.draw(c, x + 2, y + 1, kTexts[k].text, 0x000000);
        pen.draw(c, x + 1, y, kTexts[k].text, kTexts[k].rgb);
        const int w = std::min(kCellW, pen.measure(kTexts[k].text) + 4);
        sprites[SP_TEXT + k] = {float(x), float(y), float(w), float(kCellH)};
    }

    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), "front");
    e.sprites = sprites;
    e.scripts.assign(kScriptCount, endScript());
    auto& s = e.scripts;
    auto text = [](int t) { return SP_TEXT + t; };

    // The frame: on a layer after the whole field's drawing and after
    // layer 23's field effects, in screen pixels, covering what spills past
    // the field.
    s[SC_FRAME] = parent({SC_PANEL_PICTURE, SC_FRAME_LEFT, SC_FRAME_TOP, SC_FRAME_BOTTOM}, kFrameLayer);
    s[SC_PANEL_PICTURE] = still(SP_PANEL, kPanelX, 240.0f);
    s[SC_FRAME_LEFT] = still(SP_FRAME, 16.0f, 240.0f, 32.0f / 14.0f, 480.0f / 14.0f);
    s[SC_FRAME_TOP] = still(SP_FRAME, 224.0f, 8.0f, 384.0f / 14.0f, 16.0f / 14.0f);
    s[SC_FRAME_BOTTOM] = still(SP_FRAME, 224.0f, 472.0f, 384.0f / 14.0f, 16.0f / 14.0f);

    s[SC_BOMB] = burst(0xFFFFFF, 2.0f, 16.0f, 144, 40);
    for (int k = 0; k < 8; ++k) {
        s[SC_LIFE + k] = icon(SP_LIFE, 504.0f + 16.0f * float(k), 104.0f);
        s[SC_BOMB_ICON + k] = icon(SP_BOMB, 504.0f + 16.0f * float(k), 128.0f);
    }
    // Notices over the field lie on dark backdrops of their own: in their
    // colours alone they read at under 2:1 on the brightest floors (the grey
    // "Bonus Failed" on the sand and the ice).
    auto backdropWidth = [&](int t) { return sprites[size_t(text(t))].width + 16.0f; };
    s[SC_BONUS] = notice(text(TX_BONUS), 224.0f, 160.0f, kCardNoticeHold);
    s[SC_NO_BONUS] = notice(text(TX_NO_BONUS), 224.0f, 160.0f, 100);
    s[SC_FULL_POWER] = withChild(notice(text(TX_FULL_POWER), 224.0f, 120.0f, 100), SC_FULL_POWER_BACKDROP);
    s[SC_FULL_POWER_BACKDROP] = noticeBackdrop(0.0f, backdropWidth(TX_FULL_POWER), 28.0f, 100);
    s[SC_EXTEND] = withChild(notice(text(TX_EXTEND), 224.0f, 140.0f, 100), SC_EXTEND_BACKDROP);
    s[SC_EXTEND_BACKDROP] = noticeBackdrop(0.0f, backdropWidth(TX_EXTEND), 28.0f, 100);
    s[SC_RECORDING] = withChild(notice(text(TX_RECORDING), 224.0f, 440.0f, 150), SC_RECORDING_BACKDROP);
    s[SC_RECORDING_BACKDROP] = noticeBackdrop(0.0f, backdropWidth(TX_RECORDING), 24.0f, 150);
    // The card-time panel holds the time's alpha; the text layer draws the
    // figures, so its own picture is empty. It comes with both card notices
    // (43, 44), and its backdrop lies under the notice (y 148-172), the
    // bonus's digits (176-192) and the two times (192-222).
    s[SC_CARD_TIME] = withChild(notice(SP_CLEAR, 224.0f, 200.0f, kCardNoticeHold), SC_CARD_TIME_BACKDROP);
    s[SC_CARD_TIME_BACKDROP] =
        noticeBackdrop(-14.0f, std::max(backdropWidth(TX_BONUS), backdropWidth(TX_NO_BONUS)), 84.0f, kCardNoticeHold);
    // The stage clear's banner over a dark backdrop that also lies under its
    // bonus figure (the text layer draws it at y 200-214, centred): white on
    // the bright floors of some stages (the sand, the ice) read at under
    // 4.5:1. A child of the banner, so it goes with it.
    s[SC_STAGE_CLEAR] = withChild(banner(text(TX_STAGE_CLEAR), 224.0f, 176.0f, false), SC_CLEAR_BACKDROP);
    s[SC_CLEAR_BACKDROP] = bannerBackdrop(15.0f, 208.0f, 64.0f);

    {
        // Under the dialogue's two lines of text (text.anm's scripts 0-3,
        // x 48-400, 8 to 64 pixels below the box's top). On layer 22, drawn
        // before layer 23 where the runner makes its text sprites: the
        // runner makes the box after them, and on their layer it would lie
        // over the text.
        Script d = {instr(SPRTOP_SPRITE, 0, {i(SP_SOLID)}), instr(SPRTOP_LAYER, 0, {i(kDialogueBoxLayer)}),
                    pos(224.0f, kDialogueBoxTop + 36.0f),
                    instr(SPRTOP_SCALE, 0, {f(368.0f / 14.0f), f(72.0f / 14.0f)}), colour(0x101828), alpha(0),
                    alphaTo(10, 232), instr(SPRTOP_WAIT, 0)};
        // Dark enough under each speaker's text colour (the player's light
        // cyan, the boss's salmon, the third voice's grey) to read at 4.5:1
        // or more on any field behind: at 208 of alpha the salmon came to
        // 4.3:1 over the sand and the ice.
        onLabel(d, 2, {colour(0x102040)});
        onLabel(d, 3, {colour(0x200612)});
        onLabel(d, 8, {colour(0x202020)});
        fadeOutAndEnd(d, 1, 10);
        d.push_back(instr(SPRTOP_END, 0));
        s[SC_DIALOGUE] = d;
    }
    for (int k = 0; k < 10; ++k) s[SC_STAR + k] = banner(SP_STAR, 44.0f + 14.0f * float(k), 36.0f, false);
    for (int d = 0; d < 5; ++d) {
        s[SC_DIFFICULTY + d] = notice(text(TX_DIFFICULTY + d), 224.0f, 240.0f, 120);
        // On the frame's layer, made after it, so drawn over it.
        s[SC_DIFFICULTY2 + d] = still(text(TX_DIFFICULTY + d), 528.0f, 440.0f);
        s[SC_DIFFICULTY2 + d].insert(s[SC_DIFFICULTY2 + d].begin() + 1, instr(SPRTOP_LAYER, 0, {i(kFrameLayer)}));
    }
    s[SC_DEMO] = still(text(TX_DEMO), 224.0f, 300.0f);
    // Between the boss bar (to x 215) and the countdown (from x 370), above
    // the card's name strip (from y 34).
    for (int k = 0; k < 7; ++k) s[SC_NAME_PLATE + k] = banner(text(TX_BOSS), 336.0f, 24.0f, false);

    s[SC_TOKEN_FRAME] = still(SP_TOKEN_FRAME, kTokenX + kTokenStep, kTokenY);
    {
        Script& t = s[SC_TOKEN_FRAME];
        t.pop_back();
        t.pop_back();
        t.pop_back();
        t.push_back(instr(SPRTOP_WAIT, 0));
        onLabel(t, 2, {alphaTo(10, 255)});
        onLabel(t, 3, {alphaTo(10, 64)});
        t.push_back(instr(SPRTOP_END, 0));
    }
    s[SC_TOKEN_SLOT] = tokenSlot();
    s[SC_TOKEN_SUMMON] = tokenSummon();
    s[SC_VOG_FLASH] = burst(0xFFFFFF, 1.0f, 6.0f, 160, 20);
    {
        Script t = {instr(SPRTOP_SPRITE, 0, {i(SP_CLEAR)}), instr(SPRTOP_WAIT, 0)};
        fadeOutAndEnd(t, 1, 1);
        t.push_back(instr(SPRTOP_END, 0));
        s[SC_VOG_TIME] = t;
        Script b = {instr(SPRTOP_SPRITE, 0, {i(SP_SOLID)}), colour(0x60FF80), pos(0.0f, 30.0f),
                    instr(SPRTOP_WAIT, 0)};
        fadeOutAndEnd(b, 1, 10);
        b.push_back(instr(SPRTOP_END, 0));
        s[SC_VOG_LIFE_BAR] = b;
    }

    // Menus: the pause and replay-ended menus share their entries (the
    // code picks 91-93 by number), the end menus their cursor bars (107-110);
    // titles and the end menus' texts are scripts of their own.
    FreeScripts spare;
    auto own = [&](Script body, float x, float y) {
        const int n = spare.take();
        if (n >= 0) s[n] = placedAt(std::move(body), x, y);
        return n;
    };
    const int pauseTexts[4] = {TX_RESUME, TX_TITLE, TX_SAVE, TX_RESTART};
    for (int k = 0; k < 4; ++k)
        s[SC_PAUSE_ITEM + k] = placedAt(menuEntry(text(pauseTexts[k]), k, k == 0), kMenuX, kMenuY + kMenuStep * float(k));
    s[SC_REALLY] = placedAt(confirmPart(text(TX_REALLY), -1), kMenuX, kReallyY);
    s[SC_YES] = placedAt(confirmPart(text(TX_YES), 0), kMenuX, kYesY);
    s[SC_NO] = placedAt(confirmPart(text(TX_NO), 1), kMenuX, kNoY);
    for (int k = 0; k < 4; ++k) s[SC_END_BAR + k] = placedAt(cursorBar(k), kMenuX, kMenuY + kMenuStep * float(k));
    auto backdrop = [&](float top, float bottom, float asked) {
        const int n = spare.take();
        if (n >= 0) s[n] = menuBackdrop(top, bottom, asked);
        return n;
    };
    // The pause menus' backdrop reaches down to the question's answers
    // while it is asked.
    const float lastEntry = kMenuY + kMenuStep * 3.0f;
    const int pauseBack = backdrop(kMenuBackTop, lastEntry + kMenuBackBelow, kNoY + kMenuBackBelow);
    auto pauseMenu = [&](int title) {
        std::vector<int> c = {pauseBack, own(menuEntry(text(title), -1, false), kMenuX, kMenuTitleY)};
        for (int k = 0; k < 4; ++k) c.push_back(SC_PAUSE_ITEM + k);
        for (int k : {SC_REALLY, SC_YES, SC_NO}) c.push_back(k);
        return parent(c, -1, true);
    };
    auto endMenu = [&](int title, const std::vector<int>& texts) {
        const float last = kMenuY + kMenuStep * float(texts.size() - 1);
        std::vector<int> c = {backdrop(title >= 0 ? kMenuBackTop : kMenuY - kMenuStep, last + kMenuBackBelow, 0.0f)};
        if (title >= 0) c.push_back(own(menuEntry(text(title), -1, false), kMenuX, kMenuTitleY));
        for (size_t k = 0; k < texts.size(); ++k) {
            c.push_back(SC_END_BAR + int(k));
            c.push_back(own(menuEntry(text(texts[k]), -1, false), kMenuX, kMenuY + kMenuStep * float(k)));
        }
        return parent(c, -1, true);
    };
    s[SC_PAUSE] = pauseMenu(TX_PAUSE);
    s[SC_PAUSE_PLAYBACK] = pauseMenu(TX_PAUSE);
    s[SC_REPLAY_END] = pauseMenu(TX_REPLAY_OVER);
    s[SC_GAME_OVER] = endMenu(TX_GAME_OVER, {TX_CONTINUE, TX_TITLE, TX_SAVE, TX_RESTART});
    s[SC_CLEARED] = endMenu(TX_ALL_CLEAR, {TX_TITLE, TX_SAVE, TX_PLAY_AGAIN});
    s[SC_END_OF_RUN] = endMenu(-1, {TX_TITLE, TX_SAVE, TX_PLAY_AGAIN});

    return anmbuild::build({e}).bytes;
}

}  // namespace samplefront
