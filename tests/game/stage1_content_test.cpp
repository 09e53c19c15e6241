// What stage 1 of the sample data shows: its assembled enemy script fires
// every bullet type with every aim mode, spawns each laser kind and drops
// every item kind an enemy can drop (the saucer's tokens among them), and
// the stage played without input through the real objects on the OpenGL
// device really puts every bullet type and laser kind on the field, brings
// a mid-boss and a boss with two cards and two dialogues, and reaches its
// stage clear after one to two minutes of play. Pictures of the waves and of
// curve lasers and of a card are left in the test output.
#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "field_picture.hpp"
#include "game/loading.hpp"
#include "game/menu/pause.hpp"
#include "game/play/enemy_ops.hpp"
#include "game/play/front.hpp"
#include "game/play/msg.hpp"
#include "game_world.hpp"
#include "script/sptformat.hpp"
#include "support/picture.hpp"

namespace {

using gametest::GameWorld;

constexpr int kBulletTypes = 31;
constexpr int kAimModes = 9;
constexpr int kLaserKinds = 3;
// The boss's two cards as the stage declares them on Normal: card_diff 2
// and 6, each plus the difficulty (1).
constexpr int32_t kFirstCard = 3, kSecondCard = 7;
// The dialogue's first line (text.anm script 0 of the sample).
constexpr uint32_t kDialogueLineTop = 370;

// Opcodes by their assembler names, so that the walk below reads the same
// table the game dispatches by.
int16_t op(const char* name) {
    for (const ecl::OpName& o : ecl::kOpNames)
        if (std::string(o.name) == name) return o.opcode;
    ADD_FAILURE() << "no enemy instruction " << name;
    return -1;
}

// Every instruction of a script image, sub by sub in stored order: a sub
// runs from its offset to the next sub's (the last to the file's end).
struct Instruction {
    scpt::InstrHeader head;
    const uint8_t* args;
    uint32_t argBytes;
};

std::vector<Instruction> instructions(const std::vector<uint8_t>& image) {
    std::vector<Instruction> out;
    if (image.size() < scpt::kHeaderSize) return out;
    const uint32_t count = scpt::get16(image.data() + scpt::kOffSubCount);
    const uint32_t table = scpt::kHeaderSize + scpt::get16(image.data() + scpt::kOffIncludeSize);
    std::vector<uint32_t> starts;
    for (uint32_t n = 0; n < count && table + 4 * n + 4 <= image.size(); ++n)
        starts.push_back(scpt::get32(image.data() + table + 4 * n));
    std::sort(starts.begin(), starts.end());
    starts.push_back(static_cast<uint32_t>(image.size()));
    for (size_t s = 0; s + 1 < starts.size(); ++s) {
        for (uint32_t at = starts[s] + scpt::kSubHeaderSize; at + scpt::kInstrHeaderSize <= starts[s + 1];) {
            const scpt::InstrHeader h = scpt::readInstrHeader(image.data() + at);
            if (h.size < scpt::kInstrHeaderSize || at + h.size > starts[s + 1]) {
                ADD_FAILURE() << "a bad instruction at byte " << at;
                return out;
            }
            out.push_back({h, image.data() + at + scpt::kInstrOffArgs, h.size - scpt::kInstrHeaderSize});
            at += h.size;
        }
    }
    return out;
}

// Argument n of an instruction whose arguments are all words, when it is a
// constant (a variable reference is no value to check).
bool constantWord(const Instruction& in, uint32_t n, int32_t* value) {
    if ((in.head.varMask >> n) & 1u || 4 * n + 4 > in.argBytes) return false;
    *value = scpt::getS32(in.args + 4 * n);
    return true;
}

TEST_F(GameWorld, SampleStageOnesScriptShootsEveryTypeWithEveryAimAndSpawnsEachLaserAndItem) {
    std::vector<uint8_t> image;
    for (const arcwrite::Entry& e : gametest::readArchive(archivePath()))
        if (e.name == "stage01.ecl") image = e.data;
    ASSERT_FALSE(image.empty());
    const std::vector<Instruction> code = instructions(image);
    ASSERT_GT(code.size(), 300u);

    std::bitset<kBulletTypes> types;
    std::bitset<kAimModes> aims;
    std::set<int16_t> lasers;
    std::set<int32_t> drops;
    const std::set<int16_t> spawns = {op("spawn_abs"), op("spawn_abs_mirror")};
    for (const Instruction& in : code) {
        int32_t v = 0;
        if (in.head.opcode == op("shooter_type") && constantWord(in, 1, &v)) {
            ASSERT_TRUE(v >= 0 && v < kBulletTypes) << v;
            types.set(static_cast<size_t>(v));
        } else if (in.head.opcode == op("shooter_aim") && constantWord(in, 1, &v)) {
            ASSERT_TRUE(v >= 0 && v < kAimModes) << v;
            aims.set(static_cast<size_t>(v));
        } else if (in.head.opcode == op("laser_line") || in.head.opcode == op("laser_infinite") ||
                   in.head.opcode == op("laser_curve")) {
            lasers.insert(in.head.opcode);
        } else if (in.head.opcode == op("drop_count") && constantWord(in, 0, &v)) {
            int32_t count = 0;
            if (constantWord(in, 1, &count) && count > 0) drops.insert(v);
        } else if (spawns.count(in.head.opcode)) {
            // The name (its padded length, then the text), x, y, life, score, item.
            const uint32_t name = 4 + scpt::get32(in.args);
            ASSERT_LE(name + 20, in.argBytes);
            const int32_t item = scpt::getS32(in.args + name + 16);
            if (item > 0) drops.insert(item);
        }
    }
    EXPECT_TRUE(types.all()) << "bullet types used: " << types;
    EXPECT_TRUE(aims.all()) << "aim modes used: " << aims;
    EXPECT_EQ(lasers.size(), static_cast<size_t>(kLaserKinds));
    // Power, point, big power, life and bomb pieces, life, bomb, full power
    // and the saucer's tokens of all three colours (10-12 and 13-15 alike).
    for (int32_t kind : {1, 2, 3, 4, 5, 6, 7, 8}) EXPECT_TRUE(drops.count(kind)) << "item kind " << kind;
    for (int32_t colour = 0; colour < 3; ++colour)
        EXPECT_TRUE(drops.count(10 + colour) || drops.count(13 + colour)) << "token colour " << colour + 1;
}

// Stage 1 played and pictured on the OpenGL device.
class StageOnePlay : public gametest::FieldPicture {};

int32_t liveBullets() {
    int32_t n = 0;
    const BulletDataInf* b = g_bulletInf->records();
    for (int32_t i = 0; i < kBulletPoolSize; ++i) n += b[i].m_state != BULLETSTATE_FREE ? 1 : 0;
    return n;
}
int32_t liveEnemies() {
    int32_t n = 0;
    for (EnemyInf* e = g_enemyCtrlInf->firstEnemy(); e; e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr) ++n;
    return n;
}

// Lasers of a kind in a state (infinite lasers are live at full width).
int32_t lasersOf(int32_t kind, int32_t state) {
    int32_t n = 0;
    for (LaserDataInf* l = g_laserInf->first(); l != nullptr && l != &g_laserInf->m_sentinel; l = l->m_next)
        n += l->m_kind == kind && l->m_state == state ? 1 : 0;
    return n;
}

// Pixels of the play field (32..415 x 16..463) that are not the background
// black: what the bullets, enemies and the player drew.
int32_t litPixels(const testsupport::Picture& p) {
    int32_t n = 0;
    for (uint32_t y = 16; y < 464; ++y)
        for (uint32_t x = 32; x < 416; ++x) n += (p.at(x, y) & 0xFFFFFF) > 0x202020 ? 1 : 0;
    return n;
}

// Near-white pixels of a rectangle: printed text.
int32_t whitePixels(const testsupport::Picture& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    int32_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const uint32_t c = p.at(x, y);
            n += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200 ? 1 : 0;
        }
    return n;
}

// The contrast of a dialogue line against its box: the text's core (the
// brightest pixels of the line, the top 2 %) against the box's middle
// luminance where no text is (the second line, left empty by the sample's
// dialogue).
double lineContrast(const testsupport::Picture& p, uint32_t lineTop, uint32_t emptyTop) {
    return gametest::textContrast(p, {48, lineTop, 300, lineTop + 18}, p, {48, emptyTop, 300, emptyTop + 18});
}

TEST_F(StageOnePlay, PlayedIdleItShowsEveryBulletTypeAndLaserKindTwoBossesAndClearsInOneToTwoMinutes) {
    boot();
    // The title lets the loading screen's signature go before a game.
    m_ctrl->releaseAnim(LoadingInf::kSignatureSlot);
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    std::bitset<kBulletTypes> types;
    std::set<int32_t> laserKinds, itemKinds, cards;
    int32_t bossArrivals = 0, dialogues = 0, clearIn = 0, maxBullets = 0;
    bool hadBoss = false, inDialogue = false, wavePicture = false, curvePicture = false, cardPicture = false;
    bool spoken[2] = {false, false};
    for (int32_t n = 1; n <= 8000 && clearIn == 0; ++n) {
        // The player keeps its lives, so no game-over menu halts play.
        g_gameStateInf.m_lives = 2;
        calcFrame();
        const BulletDataInf* b = g_bulletInf->records();
        for (int32_t i = 0; i < kBulletPoolSize; ++i)
            if (b[i].m_state != BULLETSTATE_FREE && b[i].m_type >= 0 && b[i].m_type < kBulletTypes)
                types.set(static_cast<size_t>(b[i].m_type));
        for (LaserDataInf* l = g_laserInf->first(); l != nullptr && l != &g_laserInf->m_sentinel; l = l->m_next)
            laserKinds.insert(l->m_kind);
        for (const ItemDataInf& it : g_itemInf->m_items)
            if (it.m_state != ITEMST_FREE) itemKinds.insert(it.m_kind);
        const bool boss = g_enemyCtrlInf->m_boss[0] != nullptr;
        bossArrivals += boss && !hadBoss ? 1 : 0;
        hadBoss = boss;
        const bool talking = g_frontInf->isMsgRunning();
        dialogues += talking && !inDialogue ? 1 : 0;
        inDialogue = talking;
        if (g_cardInf->isRunning()) cards.insert(g_cardInf->m_cardNumber);
        const int32_t bullets = liveBullets();
        maxBullets = std::max(maxBullets, bullets);
        // The first busy moment of the waves, and the second card with its
        // beams.
        if (!wavePicture && bullets >= 80 && liveEnemies() >= 4) {
            wavePicture = true;
            EXPECT_GT(litPixels(picture("stage1_waves.png")), 3000) << "frame " << n;
        }
        if (!curvePicture && lasersOf(LASER_CURVE, LASERST_LIVE) >= 4 &&
            n % 30 == 0) {
            curvePicture = true;
            EXPECT_GT(litPixels(picture("stage1_curves.png")), 3000) << "frame " << n;
        }
        if (!cardPicture && cards.count(kSecondCard) && lasersOf(LASER_INFINITE, LASERST_LIVE) >= 2 && bullets >= 20) {
            cardPicture = true;
            const testsupport::Picture p = picture("stage1_card.png");
            EXPECT_GT(litPixels(p), 3000) << "frame " << n;
            // The card's name, printed right-aligned along the field's top
            // right, above the bonus row.
            EXPECT_GT(whitePixels(p, 200, 32, 416, 50), 150) << "the card's name";
        }
        // Each speaker's first line once it has faded in: it reads against
        // its box.
        if (const MsgInf* msg = g_frontInf->m_msg) {
            const SprtInf* line = m_ctrl->findSprt(msg->m_textSprites[0]);
            const int32_t speaker = msg->m_speaker;
            if (line && (line->m_color >> 24) == 255 && speaker >= 0 && speaker < 2 && !spoken[speaker]) {
                spoken[speaker] = true;
                const testsupport::Picture p =
                    picture(speaker == 0 ? "stage1_dialogue_player.png" : "stage1_dialogue_boss.png");
                EXPECT_GE(lineContrast(p, kDialogueLineTop, kDialogueLineTop + 26), 4.5) << "speaker " << speaker;
            }
        }
        if (g_mother.m_requestedScene == SCENE_NEXT_STAGE) clearIn = n;
    }
    EXPECT_TRUE(types.all()) << "bullet types seen: " << types;
    EXPECT_EQ(laserKinds, (std::set<int32_t>{LASER_LINE, LASER_INFINITE, LASER_CURVE}));
    // Drops of the bosses that timed out, and the cancel items of their
    // phase changes.
    for (int32_t kind : {ITEM_POWER, ITEM_POINT, ITEM_BIG_POWER, ITEM_LIFE_PIECE, ITEM_BOMB_PIECE, ITEM_LIFE, ITEM_BOMB,
                         ITEM_FULL_POWER, ITEM_CANCEL, ITEM_TOKEN_CYCLE_RED})
        EXPECT_TRUE(itemKinds.count(kind)) << "item kind " << kind;
    EXPECT_EQ(bossArrivals, 2);  // the mid-boss and the boss
    EXPECT_EQ(dialogues, 2);     // before and after the boss
    EXPECT_EQ(cards, (std::set<int32_t>{kFirstCard, kSecondCard}));
    EXPECT_TRUE(wavePicture);
    EXPECT_TRUE(curvePicture);
    EXPECT_TRUE(cardPicture);
    EXPECT_TRUE(spoken[0] && spoken[1]) << "a line of each speaker pictured";
    EXPECT_LT(maxBullets, 600);  // a busy field, not a wall
    ASSERT_NE(clearIn, 0);
    EXPECT_GE(clearIn, 60 * 60);
    EXPECT_LE(clearIn, 120 * 60);
    EXPECT_EQ(g_log.m_error, 0) << log();
    std::printf("stage 1: clear in frame %d, at most %d bullets\n", clearIn, maxBullets);
}

// The game-over menu dims the whole field, also what the frame that ended
// the run made after the menu froze play: a bright orb made then (bullet.anm
// script 57, a pink glow) shows dimmed as the rest of the field.
TEST_F(StageOnePlay, TheGameOverMenuDimsEverythingOfTheField) {
    boot();
    m_ctrl->releaseAnim(LoadingInf::kSignatureSlot);
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    for (int n = 0; n < 60; ++n) calcFrame();
    SprtGroupInf* bullets = m_ctrl->anim(6);
    ASSERT_NE(bullets, nullptr);
    const platform::Vec3 at{300.0f, 200.0f, 0.0f};
    auto brightest = [](const testsupport::Picture& p) {
        uint32_t most = 0;
        for (uint32_t y = 190; y < 210; ++y)
            for (uint32_t x = 290; x < 310; ++x) {
                const uint32_t c = p.at(x, y);
                most = std::max(most, ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
            }
        return most;
    };
    int32_t before = 0;
    m_ctrl->createSprt(23, &at, bullets, &before, 57, 0);
    calcFrame();
    const uint32_t lit = brightest(picture("stage1_orb_in_play.png"));
    m_ctrl->deleteSprtById(before);
    // As the player's last death does it: the menu opens in the player's
    // calc, and the tasks after it in that frame still run, the world
    // sprites' last (they link the frame's sprites into their layers).
    PauseInf::openGameOverMenu();
    int32_t late = 0;
    m_ctrl->createSprt(23, &at, bullets, &late, 57, 0);
    m_ctrl->calcWorld();
    for (int n = 0; n < 30; ++n) calcFrame();
    const uint32_t dimmed = brightest(picture("stage1_orb_game_over.png"));
    EXPECT_GT(lit, 500u);
    // The field copy shows it at about 40 % of its colour, over the dimmed
    // ground; undimmed it kept its full brightness.
    EXPECT_LT(dimmed, lit * 3 / 4) << "the orb under the game-over menu";
}

// Each shot type's bomb of the first character, a second after it went
// off, drawn through the real frame.
TEST_F(StageOnePlay, TheFirstCharactersBombsLookLikeBombs) {
    boot();
    m_ctrl->releaseAnim(LoadingInf::kSignatureSlot);
    // The frame composed through the render targets, as the game draws it:
    // type A's band shows the picture under it through them.
    g_mother.setupRenderTargets();
    ASSERT_NE(g_mother.m_renderTargetA, nullptr);
    for (int32_t shot : {0, 1}) {
        SCOPED_TRACE(shot == 0 ? "type A" : "type B");
        setFreshRun();
        g_gameStateInf.m_shotType = shot;
        GameInf* game = startGame(REPLAY_RECORD);
        ASSERT_NE(game, nullptr);
        for (int n = 0; n < 60; ++n) calcFrame();
        g_input.m_livePrev = 0;
        g_input.m_live = INPUT_BOMB;
        g_input.updateLive();
        g_funcCtrl->runCalcChain();
        for (int n = 0; n < 60; ++n) calcFrame();
        ASSERT_TRUE(g_bombInf && g_bombInf->m_active) << "the bomb went off";
        const testsupport::Picture p = picture(shot == 0 ? "stage1_bomb_havri_a.png" : "stage1_bomb_havri_b.png");
        // Bright, light pink-white light over the field around the player's
        // column (x 224): the bomb's own glow, beyond the few labels there.
        int32_t glow = 0;
        for (uint32_t y = 40; y < 460; ++y)
            for (uint32_t x = 160; x < 290; ++x) {
                const uint32_t c = p.at(x, y);
                glow += ((c >> 16) & 0xFF) > 220 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) > 170 ? 1 : 0;
            }
        EXPECT_GT(glow, 2000);
        leaveGame(SCENE_TITLE);
    }
    g_mother.releaseRenderTargets();
}

}  // namespace

namespace {

// The saucer runs stage 1's sub of its colour: it stays in the upper field
// while its time runs, leaves when the game tells it to (300 frames before
// its 720 are up) and is gone once it has left the field; one shot down
// leaves the game's wreck enemy and clears the saucer.
TEST_F(GameWorld, SampleStageOnesSaucerDriftsInTheUpperFieldAndLeavesWhenTold) {
    boot();
    for (int32_t colour : {VOG_RED, VOG_BLUE, VOG_GREEN, VOG_RAINBOW}) {
        SCOPED_TRACE(colour);
        setFreshRun();
        g_mother.m_requestedScene = SCENE_GAME;
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        frames(2);
        g_vogInf->summon(colour);
        const int32_t id = g_vogInf->m_enemyId;
        ASSERT_NE(id, 0);
        int32_t goneIn = 0;
        float lowest = 0.0f;
        for (int32_t n = 1; n <= 1200 && goneIn == 0; ++n) {
            g_gameStateInf.m_lives = 2;
            frame();
            const EnemyInf* e = g_enemyCtrlInf->findById(id);
            if (!e) goneIn = n;
            else if (n <= 400) lowest = std::max(lowest, e->position().y);
        }
        // A sub the script lacks would end the saucer at once.
        EXPECT_GT(goneIn, 420);
        EXPECT_LT(goneIn, 720);
        EXPECT_LT(lowest, 200.0f);
        EXPECT_EQ(g_vogInf->m_enemyId, 0);
        EXPECT_EQ(g_vogInf->m_active, 0);
        leaveGame(SCENE_TITLE);
    }

    setFreshRun();
    g_mother.m_requestedScene = SCENE_GAME;
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    frames(2);
    g_vogInf->summon(VOG_RED);
    frames(100);
    EnemyInf* saucer = g_enemyCtrlInf->findById(g_vogInf->m_enemyId);
    ASSERT_NE(saucer, nullptr);
    saucer->m_damageCallback = [](EnemyInf*) -> int32_t { return 1000000; };
    frames(3);
    EXPECT_EQ(g_vogInf->m_enemyId, 0);
    EXPECT_EQ(g_log.m_error, 0) << log();
}

}  // namespace

namespace {

// Easy is the same stage, sparser and slower: played idle through its small
// enemies (the waves up to the mid-boss, frame 1500), it never has half the
// bullets of Normal on the field, and none flies faster than Normal's
// fastest (Easy's speeds are 0.6 of Normal's). Pictures of both in the
// middle of the waves (frame 1150, the spinners) are left in the test
// output.
TEST_F(StageOnePlay, OnEasyTheWavesFireFewerAndSlowerBulletsThanOnNormal) {
    boot();
    m_ctrl->releaseAnim(LoadingInf::kSignatureSlot);
    int32_t most[2] = {};
    float fastest[2] = {};
    for (int32_t difficulty : {0, 1}) {
        setFreshRun();
        g_gameStateInf.m_difficulty = difficulty;
        g_mother.m_requestedScene = SCENE_GAME;
        g_rand.setSeed(0x2B1D);
        ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
        for (int32_t n = 1; n <= 1500; ++n) {
            g_gameStateInf.m_lives = 2;
            calcFrame();
            const BulletDataInf* b = g_bulletInf->records();
            for (int32_t i = 0; i < kBulletPoolSize; ++i) {
                if (b[i].m_state != BULLETSTATE_LIVE) continue;
                fastest[difficulty] = std::max(fastest[difficulty], b[i].m_speed);
            }
            most[difficulty] = std::max(most[difficulty], liveBullets());
            if (n == 1150) {
                EXPECT_GT(litPixels(picture(difficulty == 0 ? "stage1_easy.png" : "stage1_normal.png")), 1000);
            }
        }
        leaveGame(SCENE_TITLE);
    }
    std::printf("waves of stage 1: Easy at most %d bullets, fastest %.2f; Normal at most %d, fastest %.2f\n", most[0],
                fastest[0], most[1], fastest[1]);
    EXPECT_GT(most[0], 12);  // still a stage that shoots
    EXPECT_LT(most[0] * 2, most[1]);
    EXPECT_LE(fastest[0], fastest[1] * 0.6f + 0.01f);
    EXPECT_EQ(g_log.m_error, 0) << log();
}

}  // namespace
