#pragma once
// Enemies on the real stage objects: the player's play world (the null
// device, the task chains, bullets, items, lasers, effects, bombs and the
// player) with an enemy-script file written in the assembler's text form,
// two enemy sprite files named by its include area, the boss cards and the
// score pop-ups. Frames run by hand through the calc chain.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/smollscore.hpp"
#include "player/play_world.hpp"
#include "support/script_text.hpp"
#include "support/stage_counts.hpp"

namespace enemytest {

// The include area every test file starts with: two sprite files, entries
// 1 and 2 of the manager's animation handles.
inline const char* const kIncludeText = "anim \"enemy1.anm\"\nanim \"enemy2.anm\"\n";

using testsupport::assemble;

// An enemy of the sub at p, its updated bit cleared as the calc walk does
// after a spawn frame.
inline EnemyInf* spawn(const char* sub, const EnemyParamInf& p) {
    EnemyInf* e = g_enemyCtrlInf->addEnemy(sub, p);
    if (e) e->m_flags &= ~ENEMY_UPDATED;
    return e;
}

// A spawn record at (x, y) with a life.
inline EnemyParamInf at(float x, float y, int32_t life = 100) {
    EnemyParamInf p{};
    p.x = x;
    p.y = y;
    p.life = life;
    return p;
}

class EnemyWorld : public playtest::PlayWorld {
protected:
    void TearDown() override {
        SmollScoreInf::deleteGlobal();
        CardInf::deleteGlobal();
        playtest::PlayWorld::TearDown();
    }

    // Mounts the archive with the script (its include area in front) and
    // the sprite files, makes every stage object and the enemy manager on
    // it with its tasks on. The player stands at the bottom of the field.
    EnemyCtrlInf* startWith(const std::string& scriptText, const char* name = "stage.ecl") {
        m_extraFiles.push_back({name, assemble(std::string(kIncludeText) + scriptText)});
        m_extraFiles.push_back({"enemy1.anm", anmbuild::waitingFile(80)});
        m_extraFiles.push_back({"enemy2.anm", anmbuild::waitingFile(80)});
        if (::testing::Test::HasFailure()) return nullptr;
        PlayerInf* p = start(0);
        if (p == nullptr) return nullptr;
        // The stage loader reads these on its thread; here the test thread
        // loads them first, so the include area finds them in their slots.
        m_ctrl->loadAnim(8, "enemy1.anm");
        m_ctrl->loadAnim(9, "enemy2.anm");
        EXPECT_NE(CardInf::create(), nullptr);
        EXPECT_NE(SmollScoreInf::create(), nullptr);
        if (g_cardInf) g_cardInf->setTasksActive(true);
        if (g_smollScoreInf) g_smollScoreInf->setTasksActive(true);
        EnemyCtrlInf* m = EnemyCtrlInf::create(name);
        EXPECT_NE(m, nullptr);
        if (m) m->enableTasks();
        return m;
    }

    static int liveBullets() { return testsupport::liveBullets(); }
    static int liveItems() { return g_itemInf ? g_itemInf->countLive() : 0; }
};

}  // namespace enemytest
