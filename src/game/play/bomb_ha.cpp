// Bomb kind 0: a fountain of ribbons over the player with a wavering
// distortion band up the field.

#include "core/screen.hpp"
#include "core/sound.hpp"
#include "game/play/bomb.hpp"
#include "game/play/effect.hpp"
#include "game/play/player.hpp"
#include "game/play/rmesh.hpp"

using platform::Vec3;

namespace {
constexpr uint32_t kBandColor = 0xFF000080u;  // opaque dark blue
}

void BombInf::bombType0Start() {
    const Vec3 p = bombPlayerPos();
    EffectPointArg arg{p};
    EffectInf::spawn(&m_mainSprite, EFFECT_FOUNTAIN, &arg);
    // The old mesh goes before m_rmesh is overwritten, since the pointer is the only handle this
    // object keeps to it.
    if (m_rmesh) RMeshInf::destroy(m_rmesh);
    m_rmesh = RMeshInf::create(4, 17);
    if (m_rmesh) {
        RMeshInf::placeGrid(m_rmesh, p.x - 95.0f, 0.0f, 190.0f, 448.0f);
        for (int32_t i = 1; i <= 2; ++i) {
            for (int32_t j = 0; j < m_rmesh->m_rows; ++j) {
                // In columns 1 and 2 every row but the last gets the band colour. The last row is
                // white: with 17 rows, rows 0 to 15 are blue and row 16 is white.
                if (sprtVERTEXC* v = m_rmesh->vertex(i, j)) v->color = j + 1 < m_rmesh->m_rows ? kBandColor : 0xFFFFFFFFu;
            }
        }
    }
    applyCardRule();
    applyCardRule();
    setPlayerInvulnerable(200);
    addEnemyBombCount(2);
    g_soundCtrl.playSEPan(51, p.x);
    createPanelSprite();
    ScreenInf::create(8, 2, 60, 240, 30, 70);
}

// Reads m_pos, so the update refreshes it first. With the player at x 200 the rectangle spans x
// 120 to 280 and y 0 to 448.
void BombInf::bombType0CancelArea() { bombCancelRect({m_pos.x, 224.0f, 0.0f}, {160.0f, 448.0f}); }

int32_t BombInf::bombType0Update() {
    // The bomb has no frame limit here: it lasts as long as its main sprite. The end branch must
    // put the speed multiplier back to 1, because each running frame sets it to 0.5.
    if (mainSpriteGone()) {
        if (m_rmesh) RMeshInf::destroy(m_rmesh);
        m_rmesh = nullptr;
        if (g_playerInf) g_playerInf->m_speedMultiplier = 1.0f;
        if (g_sprtCtrl) g_sprtCtrl->interruptSprt(m_panelSprite, 1);
        return 1;
    }
    setPlayerInvulnerable(kBombInvulnerableFrames);
    if (g_playerInf) g_playerInf->m_speedMultiplier = 0.5f;
    m_pos = bombPlayerPos();
    // The fountain effect keeps its play-field position in its sprite's
    // own position and spawns from there.
    if (g_sprtCtrl) {
        if (SprtInf* s = g_sprtCtrl->findSprt(m_mainSprite)) s->m_pos = m_pos;
    }
    if (m_rmesh) {
        RMeshInf::placeGrid(m_rmesh, m_pos.x - 60.0f, 0.0f, 128.0f, 448.0f);
        const float cx = m_pos.x + 224.0f;  // the mesh's vertices are in screen pixels
        for (int32_t j = 0; j < m_rmesh->m_rows; ++j) {
            const float r = g_rand.getFloatSigned();
            const float r2 = g_rand.getFloatSigned();
            // Each x is set from cx and not from its last value, so the jitter never adds up.
            if (sprtVERTEXC* v = m_rmesh->vertex(1, j)) v->x = cx - 16.0f + 8.0f * r;
            if (sprtVERTEXC* v = m_rmesh->vertex(2, j)) v->x = cx + 16.0f + 8.0f * r2;
        }
        RMeshInf::updateStrips(m_rmesh);
    }
    bombType0CancelArea();
    return 0;
}
