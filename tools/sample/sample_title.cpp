#include "sample/sample_title.hpp"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "anm/anmbuilder.hpp"
#include "sample/sample_art.hpp"
#include "sample/sample_canvas.hpp"
#include "core/sprtlib.hpp"
#include "platform/text/text_font.hpp"
#include "wave/wavewriter.hpp"

namespace sampletitle {

namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using anmbuild::Script;

constexpr int kAtlasW = 1024, kAtlasH = 1024;
constexpr int kCellW = 256, kCellH = 24;
constexpr int kCols = kAtlasW / kCellW;

using samplecanvas::Canvas;
using samplecanvas::Pen;

// Anchors a sprite at its top-left corner.
constexpr int32_t kAnchorTopLeft = 0x00010001;

// Sprite numbers of "title.anm".
// The game picks the volume and button digits by number (44 + digit, 55 +
// digit); sprites 0, 1 and 65-67 are free (the background, logo and
// portraits are the painted pictures of sample_art).
enum : int {
    SP_SUBTITLE = 2,
    SP_MAIN = 3,        // 3-10 the main menu's items
    SP_BAR = 11,
    SP_OPTION = 12,     // 12-16
    SP_KEY = 17,        // 17-23
    SP_DIFFICULTY = 24, // 24-28
    SP_CHARACTER = 29,  // 29-31
    SP_SHOT = 32,       // 32-33
    SP_HEADER = 34,     // 34-39
    SP_ARROW = 40,      // 40-43
    SP_DIGIT = 44,      // 44-53
    SP_MARK = 54,
    SP_DIGIT_SHADOW = 55,  // 55-64
    SP_MUSIC_HEADER = 68,
    SP_DATA_LABEL = 69,    // 69-71 the player data's three counts
    SP_NAMES = 72,         // the three names in a column, as the character screen shows them
    SP_COUNT = 73,
};

// The music room's rows: a blank texture of their own that the room prints
// the track titles into, one rectangle a row.
constexpr int kMusicRows = 18;
// The painted pictures (sample_art) are the file's third texture: their
// sprites follow the music rows'.
constexpr int SP_ART = SP_COUNT + kMusicRows;

// The character screen's column: portraits and names at these heights.
constexpr float kPortraitX = 100.0f, kNameX = 250.0f;
constexpr float kCharacterY[3] = {130.0f, 240.0f, 350.0f};
constexpr int kNamesW = 128, kNamesH = 330;
// The shot screen's column of the two types.
constexpr float kShotX = 548.0f;
constexpr float kShotY[2] = {220.0f, 260.0f};
constexpr int kFirstMusicRowScript = 211;
constexpr float kMusicRowWidth = 512.0f, kMusicRowHeight = 20.0f;

const char* const kMainItems[8] = {"Start", "Extra Start", "Practice Start", "Replay",
                                   "Player Data", "Music Room", "Option", "Quit"};
const char* const kOptionItems[5] = {"BGM Volume", "SE Volume", "Key Config", "Default", "Quit"};
const char* const kKeyItems[7] = {"Shot", "Bomb", "Focus", "Pause", "Skip", "Reset", "Quit"};
const char* const kDifficulties[5] = {"Easy", "Normal", "Hard", "Lunatic", "Extra"};
const char* const kCharacters[3] = {"Havri", "Ostiva", "Pirel"};
const char* const kShots[2] = {"Type A", "Type B"};
const char* const kHeaders[6] = {"Select Difficulty", "Select Player", "Select Type",
                                 "Replay", "Player Data", "Practice Start"};
const char* const kArrows[4] = {"<", ">", "^", "v"};
const char* const kDataLabels[3] = {"Play Count", "Play Time", "Clear Count"};

Script endScript() { return {instr(SPRTOP_END, 0)}; }

// Scripts end with one end marker (-1), after every label: the interrupt's
// label walk stops at the first one, so a label body ends with
// SPRTOP_END_HIDE instead.

// Appends a label and what it runs.
void addLabel(Script& s, int label, std::initializer_list<anmbuild::Instr> body) {
    s.push_back(instr(SPRTOP_LABEL, 0, {i(label)}));
    s.insert(s.end(), body);
}

// A menu entry on line `line` of its menu: grey while another entry is
// chosen, yellow while it is (interrupt 7 + line as the cursor comes to it,
// 17 + line as the menu opens on it), dark while disabled (29); fades out
// when the menu closes (6) and ends on 1.
Script itemScript(int sprite, float x, float y, int line, bool bar = false) {
    const uint8_t normal = bar ? 0 : 160;
    Script s = {
        instr(SPRTOP_SPRITE, 0, {i(sprite)}),
        instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
        instr(SPRTOP_COLOR, 0, {i(normal), i(normal), i(normal)}),
        instr(SPRTOP_ALPHA, 0, {i(bar ? 0 : 255)}),
        instr(SPRTOP_WAIT, 0),
    };
    addLabel(s, -1, {
        instr(SPRTOP_COLOR, 0, {i(normal), i(normal), i(normal)}),
        instr(SPRTOP_ALPHA, 0, {i(bar ? 0 : 255)}),
        instr(SPRTOP_WAIT, 0),
    });
    for (int chosen : {7 + line, 17 + line})
        addLabel(s, chosen, {
            instr(SPRTOP_COLOR, 0, {i(255), i(255), i(bar ? 255 : 64)}),
            instr(SPRTOP_ALPHA, 0, {i(bar ? 72 : 255)}),
            instr(SPRTOP_WAIT, 0),
        });
    addLabel(s, 29, {instr(SPRTOP_COLOR, 0, {i(72), i(72), i(80)}), instr(SPRTOP_WAIT, 0)});
    addLabel(s, 6, {instr(SPRTOP_ALPHA_TO, 0, {i(16), i(0), i(0)}), instr(SPRTOP_END_HIDE, 16)});
    addLabel(s, 1, {instr(SPRTOP_END, 0)});
    return s;
}

// A menu entry shown only while the cursor is on it (interrupt 7 + line as
// the cursor comes to it, 17 + line as the menu opens on it), in yellow; it
// stays when chosen (6) and fades out on 1.
Script litScript(int sprite, float x, float y, int line) {
    Script s = {
        instr(SPRTOP_SPRITE, 0, {i(sprite)}),
        instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
        instr(SPRTOP_COLOR, 0, {i(255), i(255), i(64)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_WAIT, 0),
    };
    addLabel(s, -1, {instr(SPRTOP_ALPHA, 0, {i(0)}), instr(SPRTOP_WAIT, 0)});
    for (int chosen : {7 + line, 17 + line}) addLabel(s, chosen, {instr(SPRTOP_ALPHA, 0, {i(255)}), instr(SPRTOP_WAIT, 0)});
    addLabel(s, 6, {instr(SPRTOP_WAIT, 0)});
    addLabel(s, 1, {instr(SPRTOP_ALPHA_TO, 0, {i(12), i(0), i(0)}), instr(SPRTOP_END, 12)});
    return s;
}

// A still sprite at (x, y) that fades in, waits, and fades out on 1 or 6.
Script stillScript(int sprite, float x, float y, int fadeIn = 10) {
    Script s = {
        instr(SPRTOP_SPRITE, 0, {i(sprite)}),
        instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(fadeIn), i(0), i(255)}),
        instr(SPRTOP_WAIT, 0),
    };
    addLabel(s, -1, {instr(SPRTOP_WAIT, 0)});
    for (int label : {1, 6})
        addLabel(s, label, {instr(SPRTOP_ALPHA_TO, 0, {i(12), i(0), i(0)}), instr(SPRTOP_END_HIDE, 12)});
    s.push_back(instr(SPRTOP_END, 0));
    return s;
}

// A menu parent: no picture of its own, its children made at once; it
// ends with them when the menu closes.
Script parentScript(const std::vector<int>& children) {
    Script s = {instr(SPRTOP_VISIBLE, 0, {i(0)})};
    for (int c : children) s.push_back(instr(SPRTOP_CHILD, 0, {i(c)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(-1)}));
    s.push_back(instr(SPRTOP_WAIT, 0));
    s.push_back(instr(SPRTOP_LABEL, 0, {i(6)}));
    s.push_back(instr(SPRTOP_END, 18));
    return s;
}

// A still picture placed by its top-left corner.
Script topLeftStill(int sprite, float x, float y) {
    Script s = stillScript(sprite, x, y, 1);
    s.insert(s.begin() + 1, instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}));
    return s;
}

// The white bar stretched into a translucent dark panel centred on (x, y),
// faded in and out as a still picture.
Script dimBar(float x, float y, float sx, float sy) {
    Script s = stillScript(SP_BAR, x, y);
    s.insert(s.begin() + 2, {instr(SPRTOP_SCALE, 0, {f(sx), f(sy)}), instr(SPRTOP_COLOR, 0, {i(0), i(0), i(16)})});
    // Its fade in (after the two inserted) stops at 160.
    s[5] = instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(160)});
    return s;
}

// A row of the music room: its own rectangle of the blank texture, which the
// room prints the title into; it starts left of the list and glides in.
// Interrupt 2 marks the cursor's row (bright), 3 every other one (grey), 1
// closes the room.
Script musicRowScript(int sprite) {
    Script s = {
        instr(SPRTOP_SPRITE, 0, {i(sprite)}),
        instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
        instr(SPRTOP_POS, 0, {f(0), f(96), f(0)}),
        instr(SPRTOP_COLOR, 0, {i(160), i(160), i(170)}),
        instr(SPRTOP_WAIT, 0),
    };
    addLabel(s, 2, {instr(SPRTOP_COLOR, 0, {i(255), i(255), i(128)}), instr(SPRTOP_WAIT, 0)});
    addLabel(s, 3, {instr(SPRTOP_COLOR, 0, {i(160), i(160), i(170)}), instr(SPRTOP_WAIT, 0)});
    addLabel(s, 1, {instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(0)}), instr(SPRTOP_END, 10)});
    return s;
}

}  // namespace

std::vector<uint8_t> titleAnm() {
    Pen label(18), small(14);
    if (!label.ok() || !small.ok()) return {};
    Canvas c(kAtlasW, kAtlasH);
    std::vector<anmbuild::Sprite> sprites(SP_COUNT);
    int slot = 0;
    auto cell = [&](int sprite, const char* text, uint32_t rgb, int width = kCellW) {
        const int x = slot % kCols * kCellW, y = slot / kCols * kCellH;
        ++slot;
        label.draw(c, x + 2, y + 1, text, 0x000000);
        label.draw(c, x + 1, y, text, rgb);
        const int w = std::min(width, label.measure(text) + 4);
        sprites[sprite] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), kCellH};
    };
    for (int k = 0; k < 8; ++k) cell(SP_MAIN + k, kMainItems[k], 0xFFFFFF);
    for (int k = 0; k < 5; ++k) cell(SP_OPTION + k, kOptionItems[k], 0xFFFFFF);
    for (int k = 0; k < 7; ++k) cell(SP_KEY + k, kKeyItems[k], 0xFFFFFF);
    for (int k = 0; k < 5; ++k) cell(SP_DIFFICULTY + k, kDifficulties[k], 0xFFFFFF);
    for (int k = 0; k < 3; ++k) cell(SP_CHARACTER + k, kCharacters[k], 0xFFFFFF);
    for (int k = 0; k < 2; ++k) cell(SP_SHOT + k, kShots[k], 0xFFFFFF);
    for (int k = 0; k < 6; ++k) cell(SP_HEADER + k, kHeaders[k], 0xA0D0FF);
    for (int k = 0; k < 4; ++k) cell(SP_ARROW + k, kArrows[k], 0xFFE080);
    for (int d = 0; d < 10; ++d) {
        const char t[2] = {static_cast<char>('0' + d), 0};
        cell(SP_DIGIT + d, t, 0xFFFFFF, 14);
        cell(SP_DIGIT_SHADOW + d, t, 0x6080C0, 14);
    }
    cell(SP_MARK, "*", 0xFFD040, 14);
    cell(SP_MUSIC_HEADER, "Music Room", 0xA0D0FF);
    for (int k = 0; k < 3; ++k) cell(SP_DATA_LABEL + k, kDataLabels[k], 0xC0D8FF);
    // The bar under a chosen entry, the names' column and the subtitle.
    {
        const int y = (slot / kCols + 1) * kCellH;
        c.fill(0, y, 240, 22, 0xFFFFFFFF);
        sprites[SP_BAR] = {0, static_cast<float>(y), 240, 22};
        // The names' column, spaced as the portraits.
        const int ny = y + 210;
        for (int k = 0; k < 3; ++k) {
            const int w = label.measure(kCharacters[k]);
            const int cy = ny + kNamesH / 2 + static_cast<int>(kCharacterY[k] - kCharacterY[1]) - kCellH / 2;
            label.draw(c, (kNamesW - w) / 2 + 1, cy + 1, kCharacters[k], 0x000000);
            label.draw(c, (kNamesW - w) / 2, cy, kCharacters[k], 0xA0A0A0);
        }
        sprites[SP_NAMES] = {0, static_cast<float>(ny), kNamesW, kNamesH};
        const int ly = y + 100;
        small.draw(c, 4, ly + 76, "a sample shooting game", 0x80C0FF);
        sprites[SP_SUBTITLE] = {0, static_cast<float>(ly + 74),
                                static_cast<float>(small.measure("a sample shooting game") + 8), 20};
    }

    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), "title");
    e.sprites = sprites;
    e.scripts.assign(211, endScript());
    std::vector<Script>& s = e.scripts;

    // Main menu: items 3-10 and their bars 11-18 down the right side.
    std::vector<int> mainChildren;
    for (int k = 0; k < 8; ++k) {
        const float y = 228.0f + 26.0f * static_cast<float>(k);
        s[3 + k] = itemScript(SP_MAIN + k, 480, y, k);
        s[11 + k] = itemScript(SP_BAR, 480, y, k, true);
        mainChildren.push_back(11 + k);
        mainChildren.push_back(3 + k);
    }
    s[0] = parentScript(mainChildren);

    // Options: labels 19-23, bars 24-28, the volumes' digits. The screen
    // sends the labels and bars 30 or 31 right after the cursor's 7 + line,
    // which takes that interrupt's place: the cursor is drawn by children of
    // its own that only the menu's interrupts reach, a bar (44) that moves
    // to the chosen line and the chosen label lit (45-49).
    std::vector<int> optionChildren;
    Script& cursorBar = s[44];
    cursorBar = {
        instr(SPRTOP_SPRITE, 0, {i(SP_BAR)}),
        instr(SPRTOP_POS, 0, {f(280), f(180), f(0)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_WAIT, 0),
    };
    addLabel(cursorBar, -1, {instr(SPRTOP_WAIT, 0)});
    for (int k = 0; k < 5; ++k) {
        const float y = 180.0f + 32.0f * static_cast<float>(k);
        s[19 + k] = itemScript(SP_OPTION + k, 240, y, k);
        s[24 + k] = itemScript(SP_BAR, 280, y, k, true);
        s[45 + k] = litScript(SP_OPTION + k, 240, y, k);
        for (int chosen : {7 + k, 17 + k})
            addLabel(cursorBar, chosen,
                     {instr(SPRTOP_POS, 0, {f(280), f(y), f(0)}), instr(SPRTOP_ALPHA, 0, {i(72)}), instr(SPRTOP_WAIT, 0)});
        optionChildren.push_back(24 + k);
        optionChildren.push_back(19 + k);
    }
    addLabel(cursorBar, 6, {instr(SPRTOP_ALPHA_TO, 0, {i(16), i(0), i(0)}), instr(SPRTOP_END_HIDE, 16)});
    addLabel(cursorBar, 1, {instr(SPRTOP_END, 0)});
    optionChildren.push_back(44);
    for (int k = 0; k < 5; ++k) optionChildren.push_back(45 + k);
    for (int v = 0; v < 2; ++v)
        for (int k = 0; k < 3; ++k) {
            const float x = 400.0f + 14.0f * static_cast<float>(k), y = 180.0f + 32.0f * static_cast<float>(v);
            s[33 + 8 * v + k] = stillScript(SP_DIGIT_SHADOW, x + 1, y + 1, 1);
            s[29 + 8 * v + k] = stillScript(SP_DIGIT, x, y, 1);
            optionChildren.push_back(33 + 8 * v + k);
            optionChildren.push_back(29 + 8 * v + k);
        }
    s[1] = parentScript(optionChildren);

    // Key configuration: labels 79-85, the buttons' digits 59-78.
    std::vector<int> keyChildren;
    for (int k = 0; k < 7; ++k) {
        s[79 + k] = itemScript(SP_KEY + k, 240, 160.0f + 28.0f * static_cast<float>(k), k);
        keyChildren.push_back(79 + k);
    }
    for (int k = 0; k < 5; ++k) {
        const float y = 160.0f + 28.0f * static_cast<float>(k);
        s[59 + 2 * k] = stillScript(SP_DIGIT, 400, y, 1);
        s[60 + 2 * k] = stillScript(SP_DIGIT_SHADOW, 401, y + 1, 1);
        s[69 + 2 * k] = stillScript(SP_DIGIT, 414, y, 1);
        s[70 + 2 * k] = stillScript(SP_DIGIT_SHADOW, 415, y + 1, 1);
        for (int n : {60 + 2 * k, 59 + 2 * k, 70 + 2 * k, 69 + 2 * k}) keyChildren.push_back(n);
    }
    s[2] = parentScript(keyChildren);

    // Background and logo. The background draws on the layer under the
    // screens' own (23): the replay list coming back from a playback makes
    // its heading before the background is made again.
    const std::optional<anmbuild::Entry> art = sampleart::titleArtEntry();
    if (!art) return {};
    s[99] = {
        instr(SPRTOP_SPRITE, 0, {i(SP_ART + sampleart::kArtBack)}),
        instr(SPRTOP_LAYER, 0, {i(22)}),
        instr(SPRTOP_POS, 0, {f(320), f(240), f(0)}),
        instr(SPRTOP_WAIT, 0),
        instr(SPRTOP_LABEL, 0, {i(-1)}),
        instr(SPRTOP_WAIT, 0),
    };
    s[106] = stillScript(SP_ART + sampleart::kArtLogo, 200, 120, 90);
    s[107] = stillScript(SP_ART + sampleart::kArtLogo, 200, 120, 1);
    s[100] = stillScript(SP_SUBTITLE, 200, 168, 90);

    // Screen headers.
    s[110] = stillScript(SP_HEADER + 0, 320, 60);
    s[111] = stillScript(SP_HEADER + 1, 320, 60);
    // The shot screen's heading (112) carries both shot types in grey
    // (126-127); the lit one of the menu (below) lies over them. Practice
    // deletes 112 and keeps the menu, so only the chosen type stays beside
    // the stage list.
    s[126] = stillScript(SP_HEADER + 2, 320, 60);
    for (int k = 0; k < 2; ++k) s[127 + k] = itemScript(SP_SHOT + k, kShotX, kShotY[k], k);
    s[112] = parentScript({126, 127, 128});
    s[113] = stillScript(SP_HEADER + 3, 320, 40);
    s[114] = stillScript(SP_HEADER + 4, 320, 40);
    s[118] = stillScript(SP_HEADER + 5, 320, 160);
    // The ranking and the replay-save screens print over a dark panel.
    s[116] = dimBar(320, 232, 600.0f / 240.0f, 320.0f / 22.0f);
    s[117] = dimBar(320, 240, 600.0f / 240.0f, 420.0f / 22.0f);

    // Difficulty: items 121-124 (125 Extra) with their cleared marks 170-174.
    std::vector<int> diffChildren;
    for (int k = 0; k < 4; ++k) {
        const float y = 200.0f + 40.0f * static_cast<float>(k);
        s[121 + k] = itemScript(SP_DIFFICULTY + k, 320, y, k);
        s[170 + k] = stillScript(SP_MARK, 380, y);
        diffChildren.push_back(121 + k);
        diffChildren.push_back(170 + k);
    }
    s[131] = parentScript(diffChildren);
    s[125] = itemScript(SP_DIFFICULTY + 4, 320, 240, 0);
    s[174] = stillScript(SP_MARK, 380, 240);
    s[132] = parentScript({125, 174});

    // Characters, one above the other as the cursor moves up and down:
    // portraits 136-138, bars 133-135, and the names twice: all three in
    // grey as one picture (child 95, which the confirmation closes) and the
    // chosen one lit (140-142, shown while the cursor is on it), so that
    // only the chosen character stays on the screens after this one.
    std::vector<int> charChildren = {95};
    s[95] = stillScript(SP_NAMES, kNameX, kCharacterY[1]);
    for (int k = 0; k < 3; ++k) {
        // The painted portraits (96 x 144) at three quarters, to stand in
        // the column's 110-pixel steps.
        s[136 + k] = stillScript(SP_ART + sampleart::kArtPortrait + k, kPortraitX, kCharacterY[k]);
        s[136 + k].insert(s[136 + k].begin() + 1, instr(SPRTOP_SCALE, 0, {f(0.75f), f(0.75f)}));
        s[133 + k] = itemScript(SP_BAR, kNameX, kCharacterY[k], k, true);
        s[140 + k] = litScript(SP_CHARACTER + k, kNameX, kCharacterY[k], k);
        for (int n : {136 + k, 133 + k, 140 + k}) charChildren.push_back(n);
    }
    s[143] = parentScript(charChildren);

    // Shot types of each character: 144 + 4c + k under the menus 160-162,
    // right of the practice list (from x 296, y 216 to 306) that follows;
    // lit while the cursor is on them, and the chosen one stays.
    for (int ch = 0; ch < 3; ++ch) {
        std::vector<int> shotChildren;
        for (int k = 0; k < 2; ++k) {
            s[144 + 4 * ch + k] = litScript(SP_SHOT + k, kShotX, kShotY[k], k);
            shotChildren.push_back(144 + 4 * ch + k);
        }
        s[160 + ch] = parentScript(shotChildren);
    }
    // The practice list's panel under its heading (118).
    s[120] = dimBar(378, 262, 196.0f / 240.0f, 116.0f / 22.0f);

    // Player data: labels and arrows.
    for (int k = 0; k < 3; ++k) s[193 + k] = stillScript(SP_CHARACTER + k, 160, 96, 1);
    for (int k = 0; k < 2; ++k) s[196 + k] = stillScript(SP_SHOT + k, 280, 96, 1);
    for (int k = 0; k < 5; ++k) s[198 + k] = stillScript(SP_DIFFICULTY + k, 440, 96, 1);
    s[206] = stillScript(SP_ARROW + 0, 100, 96, 1);
    s[207] = stillScript(SP_ARROW + 1, 360, 96, 1);
    s[208] = stillScript(SP_ARROW + 2, 520, 88, 1);
    s[209] = stillScript(SP_ARROW + 3, 520, 106, 1);
    // The labels of the three counts that the screen prints from x 328 at
    // y 378, 396 and 414 (the text layer's top edge), under a rule (210,
    // made after them: a panel would cover them).
    for (int k = 0; k < 3; ++k)
        s[203 + k] = topLeftStill(SP_DATA_LABEL + k, 200, 374.0f + 18.0f * static_cast<float>(k));
    s[210] = stillScript(SP_BAR, 355, 368, 10);
    s[210].insert(s[210].begin() + 2, instr(SPRTOP_SCALE, 0, {f(340.0f / 240.0f), f(2.0f / 22.0f)}));
    s[210].insert(s[210].begin() + 3, instr(SPRTOP_COLOR, 0, {i(160), i(200), i(255)}));

    // The music room: its heading and the dark panels behind the track list
    // (rows from y 96, ten of 20 pixels) and the eight comment lines.
    s[115] = parentScript({kFirstMusicRowScript + kMusicRows, kFirstMusicRowScript + kMusicRows + 1,
                           kFirstMusicRowScript + kMusicRows + 2});
    anmbuild::Entry rows = anmbuild::Entry::generated("@musicrows", 512, 512);
    for (int k = 0; k < kMusicRows; ++k) {
        rows.sprites.push_back({0.0f, kMusicRowHeight * static_cast<float>(k), kMusicRowWidth, kMusicRowHeight});
        rows.scripts.push_back(musicRowScript(SP_COUNT + k));
    }
    rows.scripts.push_back(stillScript(SP_MUSIC_HEADER, 320, 48));
    rows.scripts.push_back(dimBar(320, 193, 576.0f / 240.0f, 210.0f / 22.0f));
    rows.scripts.push_back(dimBar(320, 386, 576.0f / 240.0f, 172.0f / 22.0f));
    return anmbuild::build({e, rows, *art}).bytes;
}

std::vector<uint8_t> titleVAnm() {
    Pen small(14);
    if (!small.ok()) return {};
    Canvas c(256, 32);
    const char* text = "sample data  ver 1.00";
    small.draw(c, 2, 4, text, 0xC0C0D0);
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, c.texels(), "title_v");
    e.sprites = {{0, 0, static_cast<float>(small.measure(text) + 6), 24}};
    e.scripts = {stillScript(0, 540, 462, 30)};
    return anmbuild::build({e}).bytes;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> titleFiles() {
    return {{"title.anm", titleAnm()}, {"title_v.anm", titleVAnm()}};
}

}  // namespace sampletitle
