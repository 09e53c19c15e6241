// Sample stage 1 played through with the shot held while the player sweeps
// the field: the enemies it kills, the cancels, sparks and hit flashes all
// leave sprites that the game no longer tracks, and each must end: the
// world's sprites at the stage's clear are about as many as before the
// first kill, not one more for every enemy that died.
#include <gtest/gtest.h>

#include <set>

#include "game_world.hpp"

namespace {

using gametest::GameWorld;

int worldSprites() {
    int n = 0;
    for (const SprtNode* node = g_sprtCtrl->m_worldHead; node; node = node->next) ++n;
    return n;
}

bool isDeathEffect(const SprtInf* s) {
    const int16_t script = s->m_scriptIndex;
    return s->m_file == g_bulletInf->m_anim && (script == 81 || script == 84 || script == 87 || script == 90);
}

TEST_F(GameWorld, SpritesTheGameLeavesEndSoTheWorldStaysBounded) {
    boot();
    setFreshRun();
    ASSERT_NE(startGame(REPLAY_RECORD), nullptr);
    std::set<int32_t> deaths;
    int base = -1, most = 0, atClear = 0;
    for (int32_t n = 1; n <= 8000; ++n) {
        g_gameStateInf.m_lives = 2;
        // Left and right across the field's width, firing all along.
        const uint32_t sweep = (n / 120) % 2 == 0 ? INPUT_LEFT : INPUT_RIGHT;
        frame(INPUT_SHOT | (n % 240 < 200 ? sweep : 0u));
        for (const SprtNode* node = g_sprtCtrl->m_worldHead; node; node = node->next)
            if (isDeathEffect(node->sprite)) deaths.insert(node->sprite->m_id);
        const int world = worldSprites();
        if (base < 0 && n >= 30) base = world;  // the stage's own sprites, before any wave
        most = std::max(most, world);
        if (g_mother.m_requestedScene == SCENE_NEXT_STAGE) {
            atClear = world;
            break;
        }
    }
    ASSERT_NE(atClear, 0) << "no stage clear";
    std::printf("world sprites: %d at the start, at most %d, %d at the clear; %zu enemies died\n", base, most,
                atClear, deaths.size());
    ASSERT_GE(deaths.size(), 15u);
    // A death effect that held would stay for each enemy that died; a burst,
    // a cancel or a spark lives well under a second, so what is left at the
    // clear is the stage's own and the panel's, give or take the last few.
    EXPECT_LT(atClear - base, static_cast<int>(deaths.size()) / 4);
}

}  // namespace
