/*
 * Prints the frame's state in a fixed order: random generator, run state, stage, player with its
 * shots, bullets, enemies, items, lasers. writeStateTrace starts each line with the frame number
 * and a kind word and ends it with the newline; the trace helpers only append fields with a
 * leading space, so they are called between those two prints. The random generator and run state
 * are read unconditionally, while the objects held by pointer are skipped when null and then leave
 * no line.
 */
#pragma once
// A frame's game state written out field by field, floats as exact hex:
// two builds' traces of one run, compared line by line, name the first
// frame and the first field where they part. The determinism test writes
// one per build type when KIRO_DETERMINISM_TRACE names a folder.

#include <cstdio>

#include "core/meklib.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"
#include "game/play/stage.hpp"

namespace gametest {

inline void traceVec(FILE* f, const char* name, const platform::Vec3& v) {
    std::fprintf(f, " %s=%a,%a,%a", name, static_cast<double>(v.x), static_cast<double>(v.y),
                 static_cast<double>(v.z));
}
// Widening a float to double is exact, so two floats that differ only in their last bit still
// print differently, which a rounded decimal could hide.
inline void traceFloat(FILE* f, const char* name, float v) { std::fprintf(f, " %s=%a", name, static_cast<double>(v)); }
// The name prefixes the whole group because the field names inside repeat: an enemy's line carries
// three such groups, each with its own pos and vel.
inline void traceMove(FILE* f, const char* name, const MoveInf& m) {
    std::fprintf(f, " %s:", name);
    traceVec(f, "pos", m.m_pos);
    traceVec(f, "vel", m.m_vel);
    traceFloat(f, "speed", m.m_speed);
    traceFloat(f, "angle", m.m_angle);
    traceFloat(f, "radius", m.m_radius);
    traceFloat(f, "rspeed", m.m_radiusSpeed);
    std::fprintf(f, " flags=%x", m.m_flags);
}
// The float follows the two integers in hex, so a drift in its fraction shows even while both
// integers agree.
inline void traceTimer(FILE* f, const char* name, const TimerInf& t) {
    std::fprintf(f, " %s=%d,%d,%a", name, t.m_previous, t.m_current, static_cast<double>(t.m_currentF));
}

// One line per component (and per live record) of frame `n`.
inline void writeStateTrace(FILE* f, int32_t n) {
    const GameStateInf& gs = g_gameStateInf;
    // Printed ahead of everything else, so a line-by-line comparison meets a differing generator
    // before the objects of the same frame.
    std::fprintf(f, "%d rand %u %d\n", n, g_rand.m_state, g_rand.m_steps);
    std::fprintf(f, "%d state score=%d graze=%d power=%d lives=%d bombs=%d pv=%d rank=%d sframe=%d sec=%d,%d\n", n,
                 gs.m_score, gs.m_graze, gs.m_power, gs.m_lives, gs.m_bombs, gs.m_pointValue, gs.m_rank,
                 gs.m_stageFrame, gs.m_sectionId, gs.m_sectionFrame);
    if (g_backGroundInf) std::fprintf(f, "%d stage frame=%d\n", n, g_backGroundInf->m_frame);
    if (const PlayerInf* p = g_playerInf) {
        std::fprintf(f, "%d player", n);
        traceVec(f, "pos", p->m_pos);
        std::fprintf(f, " i=%d,%d state=%d", p->m_ix, p->m_iy, p->m_state);
        traceTimer(f, "timer", p->m_timer);
        std::fprintf(f, "\n");
        for (int32_t i = 0; i < kShotSlots; ++i) {
            const ShotInf& s = p->m_shots[i];
            // A skipped slot still counts in the index: with slots 0 and 3 in use the lines read
            // "shot 0" and "shot 3", so the same shot in another slot shows as a difference.
            if (s.m_state == 0) continue;
            std::fprintf(f, "%d shot %d state=%d", n, i, s.m_state);
            traceTimer(f, "timer", s.m_timer);
            traceMove(f, "move", s.m_move);
            std::fprintf(f, "\n");
        }
    }
    if (g_bulletInf) {
        const BulletDataInf* b = g_bulletInf->records();
        for (int32_t i = 0; i < kBulletPoolSize; ++i) {
            if (b[i].m_state == BULLETSTATE_FREE) continue;
            std::fprintf(f, "%d bullet %d state=%d flags=%x type=%d,%d", n, i, b[i].m_state, b[i].m_flags,
                         b[i].m_type, b[i].m_color);
            traceVec(f, "pos", b[i].m_pos);
            traceVec(f, "vel", b[i].m_velocity);
            traceFloat(f, "speed", b[i].m_speed);
            traceFloat(f, "angle", b[i].m_angle);
            traceTimer(f, "age", b[i].m_age);
            std::fprintf(f, " fx=%x\n", b[i].m_activeEffects);
        }
    }
    if (g_enemyCtrlInf) {
        int32_t k = 0;
        // The walk goes from node to node and ends at a null link or a node without an enemy. Here
        // k is the place in the list, not an identity: when the first of three enemies goes, the
        // other two become 0 and 1.
        for (EnemyInf* e = g_enemyCtrlInf->firstEnemy(); e; e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr) {
            std::fprintf(f, "%d enemy %d flags=%x life=%d,%d", n, k++, e->m_flags, e->m_lifeInf.m_life,
                         e->m_lifeInf.m_threshold);
            traceMove(f, "final", e->m_final);
            traceMove(f, "abs", e->m_abs);
            traceMove(f, "rel", e->m_rel);
            std::fprintf(f, " i=%d,%d,%d,%d f=", e->m_i[0], e->m_i[1], e->m_i[2], e->m_i[3]);
            // Covers the array whatever its length; each value leaves a trailing comma after the
            // "f=" opened above.
            for (float v : e->m_f) std::fprintf(f, "%a,", static_cast<double>(v));
            traceTimer(f, "timer", e->m_timer);
            std::fprintf(f, "\n");
        }
    }
    if (g_itemInf) {
        for (int32_t i = 0; i < ItemInf::kSlotCount; ++i) {
            const ItemDataInf& it = g_itemInf->m_items[i];
            if (it.m_state == 0) continue;
            std::fprintf(f, "%d item %d state=%d kind=%d", n, i, it.m_state, it.m_kind);
            traceVec(f, "pos", it.m_pos);
            traceVec(f, "vel", it.m_vel);
            std::fprintf(f, "\n");
        }
    }
    if (g_laserInf) {
        int32_t k = 0;
        // The list closes on its sentinel, which holds no laser and is never printed; a list whose
        // sentinel links to itself or to null gives no lines.
        for (const LaserDataInf* l = g_laserInf->m_sentinel.m_next; l && l != &g_laserInf->m_sentinel; l = l->m_next) {
            std::fprintf(f, "%d laser %d state=%d kind=%d", n, k++, l->m_state, l->m_kind);
            traceVec(f, "pos", l->m_pos);
            traceFloat(f, "angle", l->m_angle);
            traceFloat(f, "length", l->m_length);
            traceFloat(f, "width", l->m_width);
            traceFloat(f, "speed", l->m_speed);
            traceTimer(f, "age", l->m_age);
            std::fprintf(f, "\n");
        }
    }
}

}  // namespace gametest
