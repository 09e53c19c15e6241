// Enemies with the side panel's dialogue runner on a real dialogue file,
// the lasers that break into bullets and join again, and the boss's
// hit-box marker during the bomb-sensitive cards.
#include <cmath>
#include <string>
#include <vector>

#include "enemy_world.hpp"
#include "front/play_fixture.hpp"
#include "game/ascii.hpp"
#include "game/play/bomb.hpp"
#include "game/play/front.hpp"
#include "game/play/laser.hpp"
#include "game/score.hpp"

using namespace enemytest;

namespace {

std::vector<const BulletDataInf*> liveBulletList() {
    std::vector<const BulletDataInf*> out;
    for (int i = 0; i < kBulletPoolSize; ++i)
        if (g_bulletInf->m_records[i].m_state == BULLETSTATE_LIVE) out.push_back(&g_bulletInf->m_records[i]);
    return out;
}

const BulletDataInf* bulletNear(float x, float y) {
    for (const BulletDataInf* b : liveBulletList())
        if (std::fabs(b->m_pos.x - x) < 0.01f && std::fabs(b->m_pos.y - y) < 0.01f) return b;
    return nullptr;
}

// Lasers that are neither finished nor marked for removal.
std::vector<LaserDataInf*> liveLasers() {
    std::vector<LaserDataInf*> out;
    for (LaserDataInf* l = g_laserInf->first(); l != nullptr && l != &g_laserInf->m_sentinel; l = l->m_next)
        if (l->m_state != LASERST_FINISHED && l->m_removeMark == 0) out.push_back(l);
    return out;
}

// The enemy world with the side panel on: its sprite files, the text layer
// and the stage's dialogue file built from a text form by the dialogue
// builder.
class DialogueWorld : public EnemyWorld {
protected:
    void TearDown() override {
        FrontInf::deleteGlobal();
        AsciiInf::deleteGlobal();
        ScoreInf::deleteGlobal();
        EnemyWorld::TearDown();
    }

    FrontInf* startPanel(const std::string& script, const std::string& dialogue) {
        m_frontFiles.push_back({"front.anm", playtest::plainAnm(4, playtest::kFrontScripts)});
        m_frontFiles.push_back({"ascii.anm", playtest::plainAnm(playtest::kAsciiSprites, 20)});
        m_frontFiles.push_back({"text.anm", playtest::plainAnm(4, playtest::kTextScripts)});
        m_frontFiles.push_back({g_curStage->m_logoAnm, playtest::plainAnm(2, 4)});
        m_frontFiles.push_back({g_curStage->m_msgFiles[0], playtest::msgFile(dialogue)});
        if (startWith(script) == nullptr) return nullptr;
        m_ctrl->loadAnim(0, "text.anm");
        m_ctrl->loadAnim(AsciiInf::kAnimSlot, "ascii.anm");
        m_ctrl->loadAnim(FrontInf::kAnimSlot, "front.anm");
        m_ctrl->loadAnim(FrontInf::kLogoSlot, g_curStage->m_logoAnm);
        g_scoreInf = new ScoreInf(nullptr, 0);
        EXPECT_NE(AsciiInf::create(), nullptr);
        FrontInf* front = FrontInf::create();
        EXPECT_NE(front, nullptr);
        if (front) front->startStage();
        return front;
    }
};

// Script 0 waits 30 frames, goes on to the release at clock 10 and then
// holds the dialogue open with a long wait.
const char* const kDialogue = R"(
script
0 player_portrait
0 frame
0 player_speaks
0 text_next "Stop right there."
0 wait 30
10 release
20 wait 600
30 end
)";

// The boss starts dialogue 0 and waits for it; I0 marks that it went on.
const char* const kBossScript =
    "sub boss\n0 boss 0\n0 dialogue 0\n0 dialogue_wait\n"
    "0 push_i 1\n0 pop_i $-9985\n100000 nop\n"
    "sub idle\n100000 nop\n"
    "sub shots\n0 shooter_reset 0\n0 shooter_speed 0 0.0 0.0\n0 shoot 0\n"
    "0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_line 0\n100000 nop\n";

}  // namespace

TEST_F(DialogueWorld, TheBossWaitsForTheDialoguesReleaseFromARealFile) {
    FrontInf* front = startPanel(kBossScript, kDialogue);
    ASSERT_NE(front, nullptr);
    frames(120);  // past the player's entry, which clears the field
    EnemyInf* other = spawn("idle", at(50, 100));
    ASSERT_NE(other, nullptr);
    const int32_t otherId = other->m_id;
    ASSERT_NE(spawn("shots", at(-50, 200)), nullptr);
    ASSERT_FALSE(liveBulletList().empty());
    ASSERT_FALSE(liveLasers().empty());
    EnemyInf* boss = spawn("boss", at(0, 100));
    ASSERT_NE(boss, nullptr);
    const int32_t bossId = boss->m_id;
    // 418: the dialogue of the stage's file runs, bullets and lasers are
    // cancelled without items and the others are killed.
    ASSERT_TRUE(front->isMsgRunning());
    EXPECT_TRUE(liveBulletList().empty());
    EXPECT_TRUE(liveLasers().empty());
    EXPECT_EQ(g_gameStateInf.m_sectionId, 1);
    EXPECT_EQ(boss->m_i[0], 0);
    frame();
    EXPECT_FALSE(g_enemyCtrlInf->isAlive(otherId));
    ASSERT_TRUE(g_enemyCtrlInf->isAlive(bossId));
    EXPECT_EQ(g_enemyCtrlInf->m_count, 1);
    EXPECT_EQ(liveItems(), 0);

    // The runner's 30-frame wait, then clock 1 to 10: the release comes in
    // the panel's 40th calc, which follows the enemies' calc of that frame.
    int releasedAt = -1;
    for (int f = 2; f <= 45 && releasedAt < 0; ++f) {
        frame();
        if (front->isMsgReleased()) releasedAt = f;
        else EXPECT_EQ(boss->m_i[0], 0) << "frame " << f;
    }
    EXPECT_EQ(releasedAt, 40);
    EXPECT_EQ(boss->m_i[0], 0);  // the enemies ran before the panel
    frame();                     // 419 sees the flag and completes
    EXPECT_EQ(boss->m_i[0], 1);
    EXPECT_FALSE(front->isMsgReleased());
    EXPECT_TRUE(front->isMsgRunning());  // still held open by its wait
}

TEST_F(DialogueWorld, NoDamageWhileTheDialogueRunsAndWaitingEndsWithIt) {
    // A dialogue without a release: the wait ends only with the dialogue.
    FrontInf* front = startPanel(kBossScript, "script\n0 wait 20\n5 end\n");
    ASSERT_NE(front, nullptr);
    EnemyInf* boss = spawn("boss", at(0, 100, 500));
    ASSERT_NE(boss, nullptr);
    g_playerInf->addDamageArea({0, 100, 0}, 32.0f, 0.0f, 10, 50);
    frames(10);
    EXPECT_EQ(boss->m_lifeInf.m_life, 500);
    int endedAt = -1;
    for (int f = 11; f <= 40 && endedAt < 0; ++f) {
        frame();
        if (!front->isMsgRunning()) endedAt = f;
        else EXPECT_EQ(boss->m_i[0], 0) << "frame " << f;
    }
    // 20 frames of waiting, then clock 1 to 5: the end in the 25th calc.
    EXPECT_EQ(endedAt, 25);
    frame();
    EXPECT_EQ(boss->m_i[0], 1);
    // The same area hurts once the dialogue is over.
    g_playerInf->addDamageArea({0, 100, 0}, 32.0f, 0.0f, 10, 50);
    frames(3);
    EXPECT_LT(boss->m_lifeInf.m_life, 500);
}

// ---------------------------------------------------------------------------
// Lasers into bullets and back

namespace {

const char* const kLaserScripts =
    "sub laser\n0 shooter_reset 0\n0 laser_shape 0 64.0 64.0 0.0 8.0\n0 laser_line 0\n100000 nop\n"
    "sub breaker\n0 behaviour 3\n100000 nop\n"
    "sub joiner\n0 behaviour 4\n100000 nop\n";

constexpr float kAlpha = 3.0f * 3.1415927f / 16.0f;

}  // namespace

TEST_F(EnemyWorld, LasersBreakIntoBulletsThatFlyToTheSideLinesAndJoinAgain) {
    ASSERT_NE(startWith(kLaserScripts), nullptr);
    frames(120);  // past the player's entry, which clears the field
    spawn("laser", at(0, 100));
    frames(2);
    std::vector<LaserDataInf*> lasers = liveLasers();
    ASSERT_EQ(lasers.size(), 1u);
    LaserDataInf* l = lasers[0];
    ASSERT_EQ(l->m_kind, LASER_LINE);
    // The laser as it stands when the behaviour runs (its inputs).
    const platform::Vec3 pos = l->m_pos;
    const platform::Vec3 origin = static_cast<LaserLineInf*>(l)->m_block.m_origin;
    const float angle = l->m_angle;
    const float length = l->m_length;
    const float speed = l->m_speed;
    ASSERT_GT(length, 14.0f);
    ASSERT_EQ(liveBullets(), 0);

    spawn("breaker", at(0, 50));
    EXPECT_TRUE(liveLasers().empty());  // cancelled
    const int expected = static_cast<int>(std::ceil(length / 14.0f));
    ASSERT_EQ(static_cast<int>(liveBulletList().size()), expected);

    const float c = std::cos(angle), s = std::sin(angle);
    for (int k = 0; k < expected; ++k) {
        const float walked = 14.0f * static_cast<float>(k);
        const float x = pos.x + c * walked, y = pos.y + s * walked;
        const BulletDataInf* b = bulletNear(x, y);
        ASSERT_NE(b, nullptr) << "step " << k;
        EXPECT_EQ(b->m_type, 23);
        EXPECT_EQ(b->m_effects[0].m_kind, static_cast<uint32_t>(EXEFFECT_PROTECT));
        EXPECT_EQ(b->m_effects[0].m_c, 1200);
        EXPECT_EQ(b->m_effects[1].m_kind, static_cast<uint32_t>(EXEFFECT_KEEP_ALIVE));
        EXPECT_EQ(b->m_effects[2].m_kind, static_cast<uint32_t>(EXEFFECT_MOVE_TO));
        EXPECT_EQ(b->m_effects[2].m_c, 180);
        EXPECT_EQ(b->m_effects[2].m_d, 9);
        EXPECT_EQ(b->m_effects[3].m_kind, static_cast<uint32_t>(EXEFFECT_CANCEL));
        // The same point on the line turned by +alpha (even steps) or
        // -alpha (odd steps) about the laser's origin.
        const float side = (k % 2 == 0) ? kAlpha : -kAlpha;
        const float dx = x - origin.x, dy = y - origin.y;
        const float tx = origin.x + std::cos(side) * dx - std::sin(side) * dy;
        const float ty = origin.y + std::sin(side) * dx + std::cos(side) * dy;
        EXPECT_NEAR(b->m_effects[2].m_a, tx, 1e-3f) << "step " << k;
        EXPECT_NEAR(b->m_effects[2].m_b, ty, 1e-3f) << "step " << k;
        EXPECT_NEAR(b->m_effects[9].m_a, angle + kAlpha, 1e-5f);
        EXPECT_EQ(b->m_effects[9].m_b, speed);
        EXPECT_EQ(b->m_effects[9].m_c, k == 0 ? 1 : 0) << "step " << k;
        EXPECT_EQ(b->m_effects[10].m_a, origin.x);
        EXPECT_EQ(b->m_effects[10].m_b, origin.y);
    }

    // Behaviour 4: the one marked bullet becomes a line laser again.
    const BulletDataInf* marked = bulletNear(pos.x, pos.y);
    ASSERT_NE(marked, nullptr);
    const platform::Vec3 markedPos = marked->m_pos;
    spawn("joiner", at(0, 50));
    lasers = liveLasers();
    ASSERT_EQ(lasers.size(), 1u);
    ASSERT_EQ(lasers[0]->m_kind, LASER_LINE);
    LaserLineInf* j = static_cast<LaserLineInf*>(lasers[0]);
    EXPECT_NEAR(j->m_angle, angle + kAlpha, 1e-5f);
    EXPECT_EQ(j->m_block.m_type, 7);
    EXPECT_EQ(j->m_block.m_colour, 6);
    EXPECT_EQ(j->m_block.m_fullLength, 128.0f);
    EXPECT_EQ(j->m_block.m_initialLength, 128.0f);
    EXPECT_EQ(j->m_block.m_width, 14.0f);
    EXPECT_EQ(j->m_block.m_effects[0].m_kind, static_cast<uint32_t>(EXEFFECT_PROTECT));
    EXPECT_EQ(j->m_block.m_effects[0].m_c, 1200);
    EXPECT_EQ(j->m_pos.x, markedPos.x);
    EXPECT_EQ(j->m_pos.y, markedPos.y);
    // The origin comes back from entry 10.
    EXPECT_EQ(j->m_block.m_origin.x, origin.x);
    EXPECT_EQ(j->m_block.m_origin.y, origin.y);
}

TEST_F(EnemyWorld, BulletsWithoutTheLaserMarkStayBullets) {
    ASSERT_NE(startWith("sub main\n0 shooter_reset 0\n0 shooter_speed 0 0.0 0.0\n0 shoot 0\n0 behaviour 4\n100000 nop\n"),
              nullptr);
    spawn("main", at(0, 100));
    EXPECT_GE(liveBullets(), 1);
    EXPECT_TRUE(liveLasers().empty());
}

// ---------------------------------------------------------------------------
// The boss's hit-box marker

TEST_F(EnemyWorld, TheBossMarkerGrowsTheHitBoxWhileABombMeetsCards103To112) {
    struct Case {
        int card;
        bool boss;
        const char* extra;     // more of the script
        bool playerFlag;       // the player's flag bit 2
        bool marker;
    };
    for (const Case& c : {Case{103, true, "", false, true}, Case{112, true, "", false, true},
                          Case{102, true, "", false, false}, Case{103, false, "", false, false},
                          Case{103, true, "", true, false}, Case{103, true, "0 flag_set 32\n", false, false}}) {
        SCOPED_TRACE(testing::Message() << "card " << c.card << " boss " << c.boss << " " << c.extra << " player flag "
                                        << c.playerFlag);
        const std::string script = std::string("sub main\n") + (c.boss ? "0 boss 0\n" : "") + c.extra +
                                   "0 life 5000\n0 card " +
                                   std::to_string(c.card) + " 3000 0 \"Sign\"\n100000 nop\n";
        ASSERT_NE(startWith(script), nullptr);
        EnemyInf* e = spawn("main", at(0, 100, 5000));
        ASSERT_NE(e, nullptr);
        frame();
        EXPECT_EQ(e->m_markerSprite, 0);  // no bomb yet
        EXPECT_EQ(e->m_hitBox.x, 24.0f);
        if (c.playerFlag) g_playerInf->m_playerFlags |= PLAYER_ENEMY_FLAG;
        ASSERT_EQ(g_bombInf->start(), 0);
        frame();
        if (c.marker) {
            ASSERT_NE(e->m_markerSprite, 0);
            const SprtInf* m = g_sprtCtrl->findSprt(e->m_markerSprite);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->m_scriptIndex, 50);
            EXPECT_EQ(m->m_basePos.x, 224.0f);  // at the boss, on the screen
            EXPECT_EQ(m->m_basePos.y, 116.0f);
            EXPECT_EQ(e->m_hitBox.x, 192.0f);
            EXPECT_EQ(e->m_hitBox.y, 192.0f);
            EXPECT_EQ(e->m_lifeInf.m_life, 5000);  // a bombing boss takes no damage
        } else {
            EXPECT_EQ(e->m_markerSprite, 0);
            EXPECT_EQ(e->m_hitBox.x, 24.0f);
        }
        for (int k = 0; k < 2000 && g_bombInf->isActive(); ++k) frame();
        ASSERT_FALSE(g_bombInf->isActive());
        frame();
        EXPECT_EQ(e->m_markerSprite, 0);
        EXPECT_EQ(e->m_hitBox.x, c.marker ? 48.0f : 24.0f);
        EXPECT_EQ(e->m_hitBox.y, c.marker ? 48.0f : 24.0f);
        TearDown();
        SetUp();
        m_extraFiles.clear();
    }
}
