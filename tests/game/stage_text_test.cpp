// The texts the sample stages show over the field, each stage played idle
// from its start through the real objects and pictured on the OpenGL
// device: every speaker's line of the dialogues, the card's name with its
// bonus row, the card's closing notice with the card times, and the stage
// clear with its bonus read at 4.5:1 or more against what is behind them
// (the same place pictured in the same frame with the text hidden). And
// every line of the sample's dialogues begins with its speaker's name, the
// boss's as the character's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "field_picture.hpp"
#include "game/loading.hpp"
#include "game/play/card.hpp"
#include "game/play/front.hpp"
#include "game/play/msg.hpp"
#include "game/play/msgformat.hpp"
#include "game_world.hpp"
#include "support/picture.hpp"

namespace {

using gametest::Area;
using gametest::GameWorld;
using gametest::textContrast;
using testsupport::Picture;

constexpr double kLeast = 4.5;

// The dialogue's first line: text.anm script 0 of the sample puts its
// 352-pixel rectangle at (40, 370), and the runner moves it 8 across.
constexpr Area kDialogueLine = {48, 370, 400, 388};
// The card's name plate along the field's top right (text.anm script 74,
// from x 80, cut by the field's edge), and the bonus row under it: the
// bonus "%8d" from x 261 and the capture history "%.2d/%.2d" from x 356,
// 7 pixels a character and 10 high (the text layer's font 2).
constexpr Area kCardName = {80, 32, 416, 50};
constexpr Area kCardBonusRow = {261, 51, 391, 61};
// The card times under a card's closing notice: "%3d." from (222, 192) and
// the hundredths at 0.6 from (266, 198), the recorded time 16 lower.
constexpr Area kCardTimes = {222, 192, 290, 222};

// The rectangle a sprite of the side panel's file covers: it is placed by
// its centre.
Area spriteArea(const SprtInf& s) {
    const float w = s.m_width * s.m_scale.x, h = s.m_height * s.m_scale.y;
    return {uint32_t(s.m_pos.x - w / 2), uint32_t(s.m_pos.y - h / 2), uint32_t(s.m_pos.x + w / 2),
            uint32_t(s.m_pos.y + h / 2)};
}

// The stage clear's bonus: centred on x 224 from y 200 in the text layer's
// font 0 (9 pixels a character, 14 high), with comma groups.
Area clearBonusArea(int32_t bonus) {
    uint32_t digits = 1;
    for (int32_t v = bonus; v >= 10; v /= 10) ++digits;
    const uint32_t width = 9 * (digits + (digits - 1) / 3);
    return {224 - width / 2, 200, 224 + (width + 1) / 2, 214};
}

bool opaque(const SprtInf* s) { return s && (s->m_color >> 24) == 255; }

// Pixels of the rectangle whose luminance the text changed: its ink.
int inkPixels(const Picture& shown, const Picture& hidden, const Area& a) {
    int n = 0;
    for (uint32_t y = a.y0; y < a.y1; ++y)
        for (uint32_t x = a.x0; x < a.x1; ++x)
            n += std::abs(testsupport::luminance(shown.at(x, y)) - testsupport::luminance(hidden.at(x, y))) > 0.05;
    return n;
}

// The stage played idle (the player keeps its lives), with the contrast of
// each text where it is first shown whole; the dialogue's lines at their
// worst over the frames they stay.
class StageTexts : public gametest::FieldPicture, public ::testing::WithParamInterface<int32_t> {};

TEST_P(StageTexts, EveryTextOverTheFieldReadsAgainstWhatIsBehindIt) {
    const int32_t stage = GetParam();
    const std::string prefix = "text_stage" + std::to_string(stage) + "_";
    boot();
    // The title lets the loading screen's signature go before a game.
    m_ctrl->releaseAnim(LoadingInf::kSignatureSlot);
    setFreshRun(stage);
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);

    const char* const speakers[2] = {"player", "boss"};
    double line[2] = {99.0, 99.0};
    bool pictured[2] = {false, false}, card = false, cardEnd = false, clear = false;
    for (int32_t n = 1; n <= 6000 && !clear; ++n) {
        g_gameStateInf.m_lives = 2;
        calcFrame();
        if (const MsgInf* msg = g_frontInf->m_msg) {
            const int32_t speaker = msg->m_speaker;
            if (speaker >= 0 && speaker < 2 && opaque(m_ctrl->findSprt(msg->m_textSprites[0])) &&
                (!pictured[speaker] || n % 4 == 0)) {
                const Picture p = picture(pictured[speaker] ? "" : prefix + "dialogue_" + speakers[speaker] + ".png");
                const Picture behind = pictureWithout({msg->m_textSprites[0]});
                line[speaker] = std::min(line[speaker], textContrast(p, kDialogueLine, behind, kDialogueLine));
                // The line ends inside its rectangle, not cut at its edge.
                EXPECT_EQ(inkPixels(p, behind, {392, kDialogueLine.y0, 400, kDialogueLine.y1}), 0)
                    << speakers[speaker] << " frame " << n;
                pictured[speaker] = true;
            }
        }
        const CardInf& c = *g_cardInf;
        if (!card && c.isRunning() && opaque(m_ctrl->findSprt(c.m_namePlateSprite)) &&
            opaque(m_ctrl->findSprt(c.m_banner2Sprite))) {
            card = true;
            const Picture p = picture(prefix + "card.png");
            // The bonus row takes the second banner's alpha.
            const Picture behind = pictureWithout({c.m_namePlateSprite, c.m_banner2Sprite});
            const double name = textContrast(p, kCardName, behind, kCardName);
            const double bonus = textContrast(p, kCardBonusRow, behind, kCardBonusRow);
            EXPECT_GE(name, kLeast) << "the card's name";
            EXPECT_GE(bonus, kLeast) << "the card's bonus row";
            std::printf("stage %d: the card's name %.2f, its bonus row %.2f\n", stage, name, bonus);
        }
        // The closing notice of the boss's last card: one that another card
        // follows at once (stage 1's first) lies under the next card's
        // opening flash and aura, made after it on its layer.
        const SprtInf* notice = m_ctrl->findSprt(g_frontInf->m_noticeSprite);
        if (card && !cardEnd && !c.isRunning() && opaque(notice) && g_frontInf->m_cardTimeOn &&
            opaque(m_ctrl->findSprt(g_frontInf->m_cardTimeSprite))) {
            cardEnd = true;
            const Picture p = picture(prefix + "card_end.png");
            // The card times take the card-time panel's alpha.
            const Picture behind = pictureWithout({g_frontInf->m_noticeSprite, g_frontInf->m_cardTimeSprite});
            const Area a = spriteArea(*notice);
            const double said = textContrast(p, a, behind, a), times = textContrast(p, kCardTimes, behind, kCardTimes);
            EXPECT_GE(said, kLeast) << "the card's closing notice";
            EXPECT_GE(times, kLeast) << "the card times";
            std::printf("stage %d: the card's closing notice %.2f, the card times %.2f\n", stage, said, times);
        }
        const SprtInf* banner = m_ctrl->findSprt(g_frontInf->m_stageClearSprite);
        if ((g_frontInf->m_panelFlags & FRONT_STAGE_CLEAR_WAIT) && opaque(banner)) {
            clear = true;
            const Picture p = picture(prefix + "clear.png");
            // The bonus figure takes the banner's alpha.
            const Picture behind = pictureWithout({g_frontInf->m_stageClearSprite});
            const Area a = spriteArea(*banner), figure = clearBonusArea(g_frontInf->m_clearBonus);
            const double said = textContrast(p, a, behind, a), bonus = textContrast(p, figure, behind, figure);
            EXPECT_GE(said, kLeast) << "the stage clear";
            EXPECT_GE(bonus, kLeast) << "its bonus";
            std::printf("stage %d: the stage clear %.2f, its bonus %.2f\n", stage, said, bonus);
        }
        // The Extra stage's clear opens the end-of-run menu at once: play,
        // and the banner's fade-in with it, stays frozen under the menu (its
        // banner stops at its first step, a fifth of its alpha).
        if (stage == 7 && (g_frontInf->m_panelFlags & FRONT_STAGE_CLEAR_WAIT)) break;
    }
    for (int32_t speaker = 0; speaker < 2; ++speaker) {
        EXPECT_TRUE(pictured[speaker]) << speakers[speaker];
        EXPECT_GE(line[speaker], kLeast) << "the " << speakers[speaker] << "'s lines at their worst";
        std::printf("stage %d: the %s's lines at %.2f at their worst\n", stage, speakers[speaker], line[speaker]);
    }
    EXPECT_TRUE(card);
    EXPECT_TRUE(cardEnd);
    EXPECT_EQ(clear, stage != 7);
    EXPECT_EQ(g_log.m_error, 0) << log();
}

INSTANTIATE_TEST_SUITE_P(SampleStages, StageTexts, ::testing::Range(1, 8),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "Stage" + std::to_string(info.param);
                         });

// The texts of one dialogue file by speaker, script by script: the
// character's (opcode 7 before them) and the boss's (8).
struct Lines {
    std::vector<std::string> byPlayer, byBoss;
};

Lines dialogueLines(const std::vector<uint8_t>& image) {
    Lines out;
    auto word = [&](uint32_t at) {
        uint32_t v = 0;
        if (at + 4 <= image.size()) std::memcpy(&v, image.data() + at, 4);
        return v;
    };
    // The table runs up to the first script.
    uint32_t first = static_cast<uint32_t>(image.size());
    for (uint32_t n = 0; msgEntryOffset(n) + 4 <= first; ++n) {
        const uint32_t at = word(msgEntryOffset(n));
        first = std::min(first, at);
        int32_t speaker = 0;
        for (uint32_t pc = at; pc + kMsgInstrHeaderSize <= image.size();) {
            MsgInstrInf in;
            std::memcpy(&in, image.data() + pc, sizeof in);
            const uint32_t args = pc + kMsgInstrHeaderSize;
            if (in.m_opcode == MSG_END || args + in.m_size > image.size()) break;
            if (in.m_opcode == MSG_PLAYER_SPEAKS) speaker = 0;
            if (in.m_opcode == MSG_BOSS_SPEAKS) speaker = 1;
            if (msgArgKind(in.m_opcode) == MsgArgKind::Text) {
                const std::string text = unscrambleMsgText(image.data() + args, in.m_size);
                (speaker == 0 ? out.byPlayer : out.byBoss).push_back(text);
            }
            pc = args + in.m_size;
        }
    }
    return out;
}

// The name a line begins with ("Name: ..."), or nothing.
std::string speakerOf(const std::string& line) {
    const size_t colon = line.find(": ");
    return colon == std::string::npos || colon == 0 ? std::string() : line.substr(0, colon);
}

TEST_F(GameWorld, EveryLineOfTheSampleDialoguesBeginsWithItsSpeakersName) {
    const char* const characters[3] = {"Havri", "Ostiva", "Pirel"};
    std::map<std::string, std::vector<uint8_t>> files;
    for (const arcwrite::Entry& e : gametest::readArchive(archivePath())) files[e.name] = e.data;
    for (int32_t stage = 1; stage <= 7; ++stage) {
        std::string boss;
        for (int32_t type = 0; type < kPlayerTypeCount; ++type) {
            const char* name = g_stageTable[stage].m_msgFiles[type];
            SCOPED_TRACE(name);
            ASSERT_TRUE(files.count(name));
            const Lines lines = dialogueLines(files[name]);
            EXPECT_FALSE(lines.byPlayer.empty());
            EXPECT_FALSE(lines.byBoss.empty());
            for (const std::string& l : lines.byPlayer) EXPECT_EQ(speakerOf(l), characters[type / 2]) << l;
            for (const std::string& l : lines.byBoss) {
                // One boss a stage, named alike in every file of it, and no
                // character of the cast.
                const std::string who = speakerOf(l);
                EXPECT_FALSE(who.empty()) << l;
                if (boss.empty()) boss = who;
                EXPECT_EQ(who, boss) << l;
                for (const char* c : characters) EXPECT_NE(who, c) << l;
            }
        }
    }
}

}  // namespace
