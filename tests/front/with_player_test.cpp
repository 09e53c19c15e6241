// The side panel, the dialogue runner and the boss cards with the real
// player and the stage managers it plays with: the player's portrait, the
// options retracted by the stage clear, and the displays that fade where
// the player stands.
#include <gtest/gtest.h>

#include "game/ascii.hpp"
#include "game/score.hpp"
#include "game/play/card.hpp"
#include "game/play/front.hpp"
#include "game/play/msg.hpp"
#include "msg/msgbuilder.hpp"
#include "player/play_world.hpp"

namespace {

// Builds a stage world around the real player and steps the side panel and card manager by calling
// their onCalc directly, one call per frame. startAll() packs a dialogue script into stage 2's
// message file, starts the player, loads the sprite files into their slots and then creates the
// managers, which the tests reach through globals. Each test places the player or starts the
// dialogue, advances a counted number of frames and checks flags and sprite state. TearDown()
// deletes those managers before the base world goes.
class FrontWithPlayer : public playtest::PlayWorld {
protected:
    // Stage 2's files beside the player's, the side panel, the text layer
    // and a card manager; the player of type 0 at full power.
    PlayerInf* startAll(const std::string& dialogue) {
        std::vector<msgbuild::Script> scripts;
        std::string error;
        // A parse error is only recorded here and the setup goes on, so the message shows which
        // script text was at fault.
        EXPECT_EQ(msgbuild::parse(dialogue, &scripts, &error), 0) << error;
        g_gameStateInf.m_stage = 2;
        g_curStage = &g_stageTable[2];
        m_extraFiles = {{"ascii.anm", anmbuild::waitingFile(20)},
                        {"text.anm", anmbuild::waitingFile(80)},
                        {g_curStage->m_logoAnm, anmbuild::waitingFile(4)},
                        {g_curStage->m_msgFiles[0], msgbuild::build(scripts).bytes}};
        PlayerInf* player = start(0, 400);
        if (!player) return nullptr;
        // Set again after start(), so that the managers created below find stage 2 whatever
        // start() left there.
        g_gameStateInf.m_stage = 2;
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(FrontInf::kAnimSlot, "front.anm");
        m_ctrl->loadAnim(FrontInf::kLogoSlot, g_curStage->m_logoAnm);
        g_scoreInf = new ScoreInf(nullptr, 0);
        EXPECT_NE(AsciiInf::create(), nullptr);
        EXPECT_NE(FrontInf::create(), nullptr);
        EXPECT_NE(CardInf::create(), nullptr);
        // The EXPECT above does not stop the function, so a failed create() must be guarded
        // against here.
        if (g_frontInf) g_frontInf->startStage();
        return player;
    }

    void TearDown() override {
        // The managers go in the reverse order of their creation, and the stage pointer returns to
        // entry 0 so that stage 2 does not leak into the next test.
        CardInf::deleteGlobal();
        FrontInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        g_curStage = &g_stageTable[0];
        PlayWorld::TearDown();
    }
};

TEST_F(FrontWithPlayer, DialogueShowsThePlayerAndTheStageClearRetractsTheOptions) {
    PlayerInf* player = startAll("script\n0 player_portrait\n0 player_face 2\n5 stage_clear\n6 end\n");
    ASSERT_NE(player, nullptr);
    int options = 0;
    // A sprite id of 0 marks an option slot not in use; the loop further down skips those for the
    // same reason.
    for (const OptionInf& o : player->m_options) options += o.m_sprite != 0;
    ASSERT_GT(options, 0) << "full power gives options";

    g_frontInf->startMsg(0);
    ASSERT_NE(g_frontInf->m_msg, nullptr);
    // The first calc runs the instructions of time 0, so the portrait exists after this one call.
    FrontInf::onCalc(g_frontInf);
    const int32_t portrait = g_frontInf->m_msg->m_playerPortrait;
    ASSERT_NE(portrait, 0);
    EXPECT_EQ(m_ctrl->findSprt(portrait)->m_file, player->m_anim);  // of the player's own sprite file
    EXPECT_EQ(m_ctrl->findSprt(portrait)->m_scriptIndex, 31);       // Havri

    // Six more calcs carry the script over the stage clear at time 5 to its end at time 6. The
    // loop stops early once the dialogue is gone.
    for (int i = 0; i < 6 && g_frontInf->m_msg; ++i) FrontInf::onCalc(g_frontInf);
    EXPECT_EQ(g_frontInf->m_msg, nullptr);
    EXPECT_TRUE(player->m_playerFlags & PLAYER_RETRACT);
    EXPECT_EQ(player->m_retractCounter, 0);
    for (const OptionInf& o : player->m_options) {
        if (o.m_sprite == 0) continue;
        EXPECT_EQ(m_ctrl->findSprt(o.m_sprite)->m_pendingInterrupt, 3);
    }
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_NEXT_STAGE);
    EXPECT_EQ(g_gameStateInf.m_stage, 3);
    // Takes back the scene change the stage clear asked for, so that no request outlasts the test.
    g_mother.m_requestedScene = g_mother.m_scene;
}

TEST_F(FrontWithPlayer, FacePartsTakeTheirBasePlusTheFaceAndKeepTheirSpritePastTheFile) {
    // Player type 0's face parts are the portrait's children 28-30 on
    // sprites 43, 51 and 59 plus the face. INT32_MAX wraps each sum to a
    // negative sprite, which the file has not: the parts keep face 2's.
    using anmbuild::i;
    using anmbuild::instr;
    anmbuild::Entry e = anmbuild::Entry::generated("@", 64, 64);
    // Sprites 0 to 63 exist, enough for the highest one wanted: 59 + 2 = 61.
    e.sprites.assign(64, {0, 0, 16, 16});
    for (int n = 0; n < 40; ++n) e.scripts.push_back({instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)});
    e.scripts[31] = {instr(SPRTOP_CHILD, 0, {i(28)}), instr(SPRTOP_CHILD, 0, {i(29)}), instr(SPRTOP_CHILD, 0, {i(30)}),
                     instr(SPRTOP_SPRITE, 0, {i(0)}), instr(SPRTOP_WAIT, 0)};
    m_frontFiles = {{"pl00.anm", anmbuild::build({e}).bytes}};
    PlayerInf* player =
        startAll("script\n0 player_portrait\n1 player_face 2\n2 player_face 2147483647\n5 end\n");
    ASSERT_NE(player, nullptr);
    g_frontInf->startMsg(0);
    FrontInf::onCalc(g_frontInf);
    m_ctrl->calcWorld();
    const int32_t portrait = g_frontInf->m_msg->m_playerPortrait;
    ASSERT_NE(portrait, 0);
    SprtInf* parts[3] = {};
    for (int k = 0; k < 3; ++k) {
        // The search takes the handle by pointer, so each round passes a fresh copy and the
        // portrait's own id stays as it was.
        int32_t handle = portrait;
        const int32_t child = m_ctrl->findChildById(&handle, 28 + k);
        parts[k] = child ? m_ctrl->findSprt(child) : nullptr;
        ASSERT_NE(parts[k], nullptr) << "part " << k;
    }
    // Frame 1 sets face 2, giving sprites 45, 53 and 61. Frame 2 asks for face 2147483647, where
    // 43 plus the face wraps to -2147483606, and the same three sprites must remain.
    for (int frame = 1; frame <= 2; ++frame) {
        FrontInf::onCalc(g_frontInf);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(parts[k]->m_spriteIndex, 45 + 8 * k) << "frame " << frame << ", part " << k;
    }
}

TEST_F(FrontWithPlayer, TokenDisplayFadesInTheLowerLeftCorner) {
    PlayerInf* player = startAll("script\n0 end\n");
    ASSERT_NE(player, nullptr);
    FrontInf* front = g_frontInf;
    struct Step {
        float x, y;
        bool faded;
    } steps[] = {
        {0.0f, 300.0f, false}, {-100.0f, 420.0f, true},  {-100.0f, 405.0f, true},  // stays faded above 400
        {-60.0f, 420.0f, false}, {-100.0f, 417.0f, true}, {-100.0f, 390.0f, false},
    };
    // The order of the steps matters, because the flag carries over from one to the next: y 405
    // counts as faded only since 420 came before it. Moving right to x -60 or up to y 390 clears
    // it.
    for (const Step& s : steps) {
        player->m_pos = {s.x, s.y, 0.0f};
        FrontInf::onCalc(front);
        EXPECT_EQ((front->m_panelFlags & FRONT_TOKENS_FADED) != 0, s.faded) << s.x << ", " << s.y;
    }
}

TEST_F(FrontWithPlayer, CardNamePlateDimsNearTheTopOnceAndReturnsBelow128) {
    PlayerInf* player = startAll("script\n0 end\n");
    ASSERT_NE(player, nullptr);
    CardInf* card = g_cardInf;
    card->startCard("Sign", 2, 3600);
    player->m_pos = {0.0f, 80.0f, 0.0f};
    // The player stays at y 80 throughout, so these 119 calcs and the one after them make up the
    // 120-frame wait.
    for (int i = 0; i < 119; ++i) CardInf::onCalc(card);
    EXPECT_FALSE(card->m_cardFlags & CARD_DIMMED);  // not before the 120th frame
    CardInf::onCalc(card);
    EXPECT_TRUE(card->m_cardFlags & CARD_DIMMED);
    // At 110 the player has moved down but is still above the 128 line, so the plate stays dimmed;
    // 130 is past it and one calc clears the flag.
    player->m_pos.y = 110.0f;
    CardInf::onCalc(card);
    EXPECT_TRUE(card->m_cardFlags & CARD_DIMMED);
    player->m_pos.y = 130.0f;
    CardInf::onCalc(card);
    EXPECT_FALSE(card->m_cardFlags & CARD_DIMMED);
    card->endCard();
}

}  // namespace
