// The sample data's player files: every shot-data file loads and differs
// from the others, every sprite file parses and has the scripts the player
// and the bombs ask for.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "core/sprtanim.hpp"
#include "game/play/shot.hpp"
#include "sample/sample_player.hpp"
#include "support/picture.hpp"

namespace {

TEST(SamplePlayer, ShotDataFilesLoadWithDistinctPatterns) {
    std::set<std::string> patterns;
    int files = 0;
    for (const arcwrite::Entry& e : sampleplayer::playerFiles()) {
        if (e.name.size() < 4 || e.name.substr(e.name.size() - 4) != ".sht") continue;
        ++files;
        uint8_t* image = static_cast<uint8_t*>(std::malloc(e.data.size()));
        std::memcpy(image, e.data.data(), e.data.size());
        ShtDataInf d{};
        ASSERT_EQ(parseShtImage(image, uint32_t(e.data.size()), &d), 0) << e.name;
        EXPECT_EQ(d.m_header.m_levels, 4) << e.name;
        std::string signature;
        for (int t = 0; t < d.m_tableCount; ++t) {
            EXPECT_GT(d.m_tableLength[t], 0) << e.name << " table " << t;
            for (int k = 0; k < d.m_tableLength[t]; ++k) {
                const sht::ShtEntryInf& s = d.m_tables[t][k].m_data;
                EXPECT_GT(s.m_rate, 0) << e.name;
                signature += std::to_string(s.m_kind) + "/" + std::to_string(s.m_updateFunc) + "/" +
                             std::to_string(s.m_spawnFunc) + "/" + std::to_string(s.m_hitFunc) + ";";
            }
            signature += "|";
        }
        patterns.insert(signature);
        freeShtData(&d);
    }
    EXPECT_EQ(files, 6);
    EXPECT_EQ(patterns.size(), 6u);
}

// The three sprite sheets side by side, left in the test output to look at.
TEST(SamplePlayer, SpriteSheetsPicture) {
    testsupport::Picture pic;
    pic.width = 3 * 256;
    pic.height = 256;
    pic.argb.assign(size_t(pic.width) * pic.height, 0xFF202020u);
    for (int c = 0; c < 3; ++c) {
        const anmbuild::Texels t = sampleplayer::playerTexels(c);
        ASSERT_EQ(t.width, 256);
        ASSERT_EQ(t.bytes.size(), size_t(256 * 256 * 4));
        int opaque = 0;
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) {
                uint32_t v;
                std::memcpy(&v, &t.bytes[(size_t(y) * 256 + x) * 4], 4);
                if ((v >> 24) == 0) continue;
                ++opaque;
                pic.argb[size_t(y) * pic.width + 256 * uint32_t(c) + x] = v | 0xFF000000u;
            }
        EXPECT_GT(opaque, 5000) << c;
    }
    testsupport::savePng(pic, "sample_player_sheets.png");
}

TEST(SamplePlayer, SpriteFilesHaveTheScriptsAskedFor) {
    // Scripts by file: the character (0-4), shots (5-10), options and
    // full-power sprites of its two types, bomb sprites.
    const std::vector<int32_t> needed[3] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 18, 19, 21, 22, 24},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 24},
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 19, 21},
    };
    int files = 0;
    for (const arcwrite::Entry& e : sampleplayer::playerFiles()) {
        if (e.name.size() < 4 || e.name.substr(e.name.size() - 4) != ".anm") continue;
        const int character = e.name[3] - '0';
        ASSERT_GE(character, 0);
        ASSERT_LT(character, 3);
        ++files;
        AnimLayout layout;
        ASSERT_EQ(parseAnimImage(e.data.data(), e.data.size(), layout), 0) << e.name;
        EXPECT_EQ(layout.spriteCount, 11) << e.name;
        for (int32_t s : needed[character]) EXPECT_LT(s, layout.scriptCount) << e.name << " script " << s;
    }
    EXPECT_EQ(files, 3);
}

}  // namespace

// Every player type of the sample data plays: it moves, fires at every
// power level (focused and not) and its shots reach an enemy, it bombs,
// is hit by a real bullet, dies and respawns.
#include "play_world.hpp"
#include "scpt/scptasm.hpp"

namespace {

class SamplePlayerPlays : public playtest::PlayWorld {};

TEST_F(SamplePlayerPlays, EveryTypeFiresBombsDiesAndRespawns) {
    for (int32_t type = 0; type < kPlayerTypeCount; ++type) {
        m_frontFiles = sampleplayer::playerFiles();
        scpt::File file;
        std::string error;
        ASSERT_TRUE(scpt::parseText("sub idle\n100000 nop\n", &file, &error)) << error;
        m_extraFiles = {{"stage.ecl", scpt::build(file, &error).bytes}};
        PlayerInf* p = start(type, 100);
        ASSERT_NE(p, nullptr) << type;
        ASSERT_NE(EnemyCtrlInf::create("stage.ecl"), nullptr);
        g_enemyCtrlInf->enableTasks();
        EnemyParamInf bystander{};
        bystander.x = -180.0f;
        bystander.y = 10.0f;
        bystander.life = 1000;
        g_enemyCtrlInf->addEnemy("idle", bystander);  // id 0, never a target
        EnemyParamInf params{};
        params.y = 150.0f;
        params.life = 1000000;
        EnemyInf* enemy = g_enemyCtrlInf->addEnemy("idle", params);
        ASSERT_NE(enemy, nullptr);
        frames(30, INPUT_LEFT);
        EXPECT_LT(p->m_pos.x, -50.0f) << type;
        frames(30, INPUT_RIGHT);
        for (int32_t power = 100; power <= 400; power += 100) {
            for (uint32_t focus : {0u, uint32_t{INPUT_FOCUS}}) {
                g_gameStateInf.m_power = power;
                p->updateOptions();
                const int32_t life = enemy->m_lifeInf.m_life;
                int fired = 0;
                for (int k = 0; k < 45; ++k) {
                    const int before = liveShots(p);
                    frame(INPUT_SHOT | focus);
                    fired += liveShots(p) > before ? 1 : 0;
                }
                frames(40);
                EXPECT_GT(fired, 0) << type << " power " << power << " focus " << focus;
                EXPECT_LT(enemy->m_lifeInf.m_life, life) << type << " power " << power << " focus " << focus;
            }
        }
        // A bomb (the side panel is not part of this world: started as the
        // player's trigger would).
        EXPECT_TRUE(p->tryBomb()) << type;
        int n = 0;
        while (g_bombInf->isActive() && n < 2000) {
            frame();
            ++n;
        }
        EXPECT_LT(n, 2000) << type;
        frames(41);
        // A real bullet fired at the player.
        p->m_invulnerableTimer.set(0);
        BulletShooterInf s;
        s.m_origin = {p->m_pos.x, p->m_pos.y - 60.0f, 0.0f};
        s.m_angle1 = kPi / 2.0f;
        s.m_speed1 = 3.0f;
        s.m_ways = 1;
        s.m_rows = 1;
        s.m_aimMode = AIM_FAN;
        g_bulletInf->shoot(s);
        int k = 0;
        while (p->m_state == PLAYER_NORMAL && k < 120) {
            frame();
            ++k;
        }
        EXPECT_EQ(p->m_state, PLAYER_HIT) << type;
        frames(9);
        EXPECT_EQ(p->m_state, PLAYER_DYING) << type;
        frames(30);
        EXPECT_EQ(p->m_state, PLAYER_APPEAR) << type;
        frames(60);
        EXPECT_EQ(p->m_state, PLAYER_NORMAL) << type;
        TearDown();
        SetUp();
    }
}

}  // namespace
