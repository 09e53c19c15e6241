#include "sample/sample_ending.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "anm/anmbuilder.hpp"
#include "core/sprtlib.hpp"
#include "game/menu/ending.hpp"
#include "msg/msgbuilder.hpp"
#include "sample/sample_front.hpp"

namespace sampleending {
namespace {

using anmbuild::f;
using anmbuild::i;
using anmbuild::instr;
using msgbuild::Instr;

// ---- instructions of the ending scripts

Instr ints(uint16_t time, uint8_t code, std::initializer_list<int32_t> values) {
    Instr in = msgbuild::op(time, code);
    for (int32_t v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        in.args.insert(in.args.end(), b, b + 4);
    }
    return in;
}
Instr named(uint16_t time, uint8_t code, const std::string& name, std::initializer_list<int32_t> before = {}) {
    Instr in = ints(time, code, before);
    in.args.insert(in.args.end(), name.begin(), name.end());
    in.args.push_back(0);
    return in;
}
Instr line(uint16_t time, const std::string& text) { return msgbuild::opText(time, ENDING_TEXT, text); }
Instr op(uint16_t time, uint8_t code) { return msgbuild::op(time, code); }

// ---- pictures: 256 x 256, two scenes

uint32_t mix(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0xFF000000u;
    for (int s = 0; s < 24; s += 8) {
        const float ca = float((a >> s) & 0xFF), cb = float((b >> s) & 0xFF);
        out |= uint32_t(ca + (cb - ca) * t + 0.5f) << s;
    }
    return out;
}

// A sky from top to horizon colour, a disc (moon or sun) and a dark hill.
anmbuild::Texels scene(uint32_t top, uint32_t horizon, uint32_t disc, float discX, float discY, uint32_t hill) {
    anmbuild::Texels t;
    t.format = anm::kFormatA8R8G8B8;
    t.width = 256;
    t.height = 256;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint32_t c = mix(top, horizon, float(y) / 255.0f);
            const float dx = float(x) - discX, dy = float(y) - discY;
            if (dx * dx + dy * dy < 22.0f * 22.0f) c = disc;
            const float ridge = 190.0f + 18.0f * std::sin(float(x) * 0.035f);
            if (float(y) > ridge) c = hill;
            for (int k = 0; k < 4; ++k) t.bytes.push_back(uint8_t(c >> (8 * k)));
        }
    return t;
}

// Script 0 the whole picture in the middle of the screen, fading in; 1 and
// 2 half-size on the left and the right.
std::vector<uint8_t> pictureFile(const char* name, const anmbuild::Texels& texels) {
    anmbuild::Entry e = anmbuild::Entry::embedded(anm::kFormatA8R8G8B8, texels, name);
    e.sprites = {{0, 0, 256, 256}};
    auto placed = [](float x, float y, float scale) {
        return anmbuild::Script{instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
                                instr(SPRTOP_SCALE, 0, {f(scale), f(scale)}), instr(SPRTOP_ALPHA, 0, {i(0)}),
                                instr(SPRTOP_ALPHA_TO, 0, {i(60), i(0), i(255)}), instr(SPRTOP_WAIT, 0)};
    };
    e.scripts = {placed(320.0f, 176.0f, 1.0f), placed(160.0f, 176.0f, 0.5f), placed(480.0f, 176.0f, 0.5f)};
    return anmbuild::build({e}).bytes;
}

// ---- scripts

// An ending: the night picture with three lines, the dawn picture with two
// more, then the staff roll.
msgbuild::Script ending(const std::string& who, const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d) {
    return {
        ints(0, ENDING_FADE_IN, {60}),
        named(0, ENDING_MUSIC, "bgm/kiro_20.wav"),
        named(0, ENDING_LOAD_PICTURE, "end_night.anm", {0}),
        ints(1, ENDING_PICTURE, {0, 0, 0}),
        ints(1, ENDING_TEXT_COLOR, {0xFFFFFF}),
        line(30, who),
        line(60, a),
        line(90, b),
        ints(90, ENDING_WAIT_BLOCK, {240}),
        named(100, ENDING_LOAD_PICTURE, "end_dawn.anm", {1}),
        ints(101, ENDING_PICTURE, {0, 1, 0}),
        ints(101, ENDING_TEXT_COLOR, {0xFFE0A0}),
        line(130, c),
        line(160, d),
        ints(160, ENDING_WAIT, {240}),
        op(170, ENDING_CLEAR_TEXT),
        ints(200, ENDING_FADE_OUT, {60}),
        op(200, ENDING_MUSIC_FADE),
        ints(200, ENDING_WAIT, {60}),
        named(260, ENDING_CHAIN, "staff.msg"),
    };
}

// The staff roll: the two pictures side by side and the credits in
// blocks of five lines. The chain that started it forgot the ending's
// picture files (a place naming an empty slot shows nothing), so it loads
// them again; loading a slot also takes away the ending's full-size
// picture, which would otherwise stay on screen.
msgbuild::Script staff() {
    return {
        ints(0, ENDING_FADE_IN, {60}),
        named(0, ENDING_LOAD_PICTURE, "end_dawn.anm", {1}),
        named(1, ENDING_LOAD_PICTURE, "end_night.anm", {0}),
        ints(2, ENDING_PICTURE, {1, 1, 1}),
        ints(2, ENDING_PICTURE, {2, 0, 2}),
        ints(2, ENDING_TEXT_COLOR, {0xC0E0FF}),
        line(30, "Staff"),
        line(60, "Program ......... the engine team"),
        line(90, "Stage scripts ... the stage team"),
        line(120, "Pictures ........ drawn in code"),
        line(150, "Music ........... note sequences"),
        ints(150, ENDING_WAIT_BLOCK, {240}),
        line(160, "Thank you for playing."),
        ints(160, ENDING_WAIT, {300}),
        ints(300, ENDING_FADE_OUT, {60}),
        op(300, ENDING_MUSIC_FADE),
        ints(300, ENDING_WAIT, {60}),
        op(360, ENDING_END),
    };
}

std::vector<uint8_t> file(const msgbuild::Script& s) { return msgbuild::build({s}).bytes; }

// ---- the text lines of the system text file

constexpr int32_t kAnchorTopLeft = 0x00010001;
constexpr int32_t kDialogueScript = 0;  // line 1, line 2, their two annotations
constexpr float kDialogueTop = samplefront::kDialogueBoxTop + 8.0f;
constexpr int32_t kEndingLineScript = 68;
constexpr int32_t kMusicCommentScript = 41;
constexpr int32_t kMusicCommentLines = 8;
constexpr int32_t kCardRowScript = 25;
constexpr int32_t kCardPlateScript = 74;
constexpr uint16_t kCardPlateWidth = 384;
constexpr int32_t kCardRows = 10;
constexpr int32_t kHintScript = 4;  // 4-13 small tips, 14-23 larger ones
constexpr int32_t kHintSlots = 10;
constexpr int32_t kHintRowHeight = 32;
constexpr uint16_t kLineTextureWidth = 512;
constexpr uint16_t kLineTextureHeight = 1024;
constexpr float kLineRowHeight = 20.0f;

// A text line: its own rectangle of the blank texture (printing draws into
// that rectangle), placed at (x, y), invisible until interrupt 2 fades it in
// (or shown at once when `shown`); interrupts 3 (clear) and 1 (close) fade it
// out again.
anmbuild::Script textLine(int32_t sprite, float x, float y, bool shown = false) {
    return {
        instr(SPRTOP_SPRITE, 0, {i(sprite)}),
        instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
        instr(SPRTOP_POS, 0, {f(x), f(y), f(0)}),
        instr(SPRTOP_ALPHA, 0, {i(shown ? 255 : 0)}),
        instr(SPRTOP_WAIT, 0),
        instr(SPRTOP_LABEL, 0, {i(2)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(20), i(0), i(255)}),
        instr(SPRTOP_WAIT, 0),
        instr(SPRTOP_LABEL, 0, {i(3)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(0)}),
        instr(SPRTOP_WAIT, 0),
        instr(SPRTOP_LABEL, 0, {i(1)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(0)}),
        instr(SPRTOP_WAIT, 0),
    };
}

}  // namespace

void addTextLines(std::vector<anmbuild::Entry>& textFile) {
    if (textFile.empty()) return;
    int32_t first = 0;
    for (const anmbuild::Entry& e : textFile) first += static_cast<int32_t>(e.sprites.size());
    anmbuild::Entry lines = anmbuild::Entry::generated("@text", kLineTextureWidth, kLineTextureHeight);
    std::vector<anmbuild::Script>& scripts = textFile.front().scripts;
    if (scripts.size() < kEndingLineScript + kEndingTextLines) scripts.resize(kEndingLineScript + kEndingTextLines);
    // The dialogue box's two lines and their annotations: inside the play
    // field (32..416 across), near its bottom but clear of the token display
    // in its lower left corner (from y 431); the runner adds its speaker
    // offset of 8 pixels across.
    const float dialogueX = 40.0f;
    const float dialogueRows[4] = {kDialogueTop + 10.0f, kDialogueTop + 36.0f, kDialogueTop, kDialogueTop + 26.0f};
    const float dialogueHeights[4] = {kLineRowHeight, kLineRowHeight, 10.0f, 10.0f};
    float top = 0.0f;
    for (int32_t n = 0; n < 4; ++n) {
        lines.sprites.push_back({0.0f, top, 352.0f, dialogueHeights[n]});
        scripts[kDialogueScript + n] = textLine(first + n, dialogueX, dialogueRows[n]);
        top += dialogueHeights[n];
    }
    // The ending's five lines under its pictures, which end at y 304.
    for (int32_t n = 0; n < kEndingTextLines; ++n) {
        lines.sprites.push_back({0.0f, top, static_cast<float>(kLineTextureWidth), kLineRowHeight});
        scripts[kEndingLineScript + n] =
            textLine(first + 4 + n, 96.0f, 328.0f + static_cast<float>(n) * kLineRowHeight);
        top += kLineRowHeight;
    }
    // The music room's eight comment lines under its track list.
    for (int32_t n = 0; n < kMusicCommentLines; ++n) {
        lines.sprites.push_back({0.0f, top, static_cast<float>(kLineTextureWidth), kLineRowHeight});
        scripts[kMusicCommentScript + n] =
            textLine(first + 4 + kEndingTextLines + n, 64.0f, 306.0f + static_cast<float>(n) * kLineRowHeight);
        top += kLineRowHeight;
    }
    // Player Data's ten card rows, where the ranking's rows are printed. The
    // screen prints into them as it makes them and sends no interrupt, so
    // they show at once.
    for (int32_t n = 0; n < kCardRows; ++n) {
        lines.sprites.push_back({0.0f, top, static_cast<float>(kLineTextureWidth), kLineRowHeight});
        scripts[kCardRowScript + n] = textLine(first + 4 + kEndingTextLines + kMusicCommentLines + n, 48.0f,
                                               158.0f + 18.0f * static_cast<float>(n), true);
        top += kLineRowHeight;
    }
    // A card's name plate: the card prints the name into it centred; its
    // centre (x 272) lies left of the banner's (ascii.anm script 1), as the
    // printed text drifts right of the centre by about a pixel a character,
    // so names of up to 30 characters end inside the field (x 416), above
    // the bonus row the card prints at y 51. It fades in as the card starts,
    // dims (3) while the player is near the top, comes back (2) and goes
    // on 1.
    lines.sprites.push_back({0.0f, top, static_cast<float>(kCardPlateWidth), kLineRowHeight});
    scripts[kCardPlateScript] = {
        instr(SPRTOP_SPRITE, 0, {i(first + 4 + kEndingTextLines + kMusicCommentLines + kCardRows)}),
        instr(SPRTOP_ANCHOR, 0, {i(kAnchorTopLeft)}),
        instr(SPRTOP_POS, 0, {f(80.0f), f(32.0f), f(0)}),
        instr(SPRTOP_ALPHA, 0, {i(0)}),
        instr(SPRTOP_ALPHA_TO, 0, {i(12), i(0), i(255)}),
        instr(SPRTOP_WAIT, 0),
    };
    samplefront::addBannerLabels(scripts[kCardPlateScript], 255, 64);
    top += kLineRowHeight;

    // The hint slots (small tips, then larger ones): a blank rectangle each
    // that the tip is printed into, centred where the tip goes, shown at
    // once and faded out on interrupt 1.
    anmbuild::Entry hints = anmbuild::Entry::generated("@hint", kLineTextureWidth, kHintRowHeight * kHintSlots * 2);
    const int32_t firstHint = first + 4 + kEndingTextLines + kMusicCommentLines + kCardRows + 1;
    for (int32_t n = 0; n < 2 * kHintSlots; ++n) {
        hints.sprites.push_back({0.0f, static_cast<float>(kHintRowHeight * n), static_cast<float>(kLineTextureWidth),
                                 static_cast<float>(kHintRowHeight)});
        scripts[kHintScript + n] = {
            instr(SPRTOP_SPRITE, 0, {i(firstHint + n)}),
            instr(SPRTOP_WAIT, 0),
            instr(SPRTOP_LABEL, 0, {i(1)}),
            instr(SPRTOP_ALPHA_TO, 0, {i(10), i(0), i(0)}),
            instr(SPRTOP_END, 10),
        };
    }
    // Last: the pushes move the entries, and `scripts` with them.
    textFile.push_back(lines);
    textFile.push_back(hints);
}

std::vector<arcwrite::Entry> endingFiles() {
    std::vector<arcwrite::Entry> out;
    out.push_back({"e00.msg", file(ending("Havri", "The last lantern went out.", "She walked home the long way.",
                                          "Morning found the road quiet.", "Next time, without a stumble."))});
    out.push_back({"e01.msg", file(ending("Havri", "The storm broke over the hill.", "Nobody saw her go.",
                                          "The village woke to clear skies.", "She promised herself a cleaner run."))});
    out.push_back({"e03.msg", file(ending("Ostiva", "The tower fell silent.", "Its bells kept their peace.",
                                          "The dawn was grey and kind.", "There is still more to learn."))});
    out.push_back({"e09.msg", file(ending("Ostiva", "Not a single misstep.", "The bells rang for her alone.",
                                          "The dawn was gold.", "The Extra road is open."))});
    out.push_back({"e11.msg", file(ending("Pirel", "The sky went quiet at last.", "He counted the stars home.",
                                          "The sun rose without a cloud.", "The Extra road is open."))});
    out.push_back({"staff.msg", file(staff())});
    out.push_back({"end_night.anm", pictureFile("end_night", scene(0xFF081030, 0xFF304878, 0xFFF0F0D0, 180.0f, 70.0f,
                                                                     0xFF101818))});
    out.push_back({"end_dawn.anm", pictureFile("end_dawn", scene(0xFF4060A0, 0xFFF0B070, 0xFFFFF0A0, 90.0f, 170.0f,
                                                                   0xFF283020))});
    return out;
}

}  // namespace sampleending
