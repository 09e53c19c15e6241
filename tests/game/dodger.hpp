#pragma once
// A simple dodging player for whole-stage tests, a reflex and nothing more:
// it finds the nearest thing on the field that could hit it (a bullet, a
// beam or an enemy, by where it is and how large it looks) and, when that
// is close, moves straight away from it; otherwise it goes back to the
// lower middle of the field. It shoots all the time and never bombs or
// focuses. Like a person new to the game it sees the bullets a reaction
// time late (its own ship it sees as it is), reads no speed, no script and
// no timer, and looks no frame ahead: a stage it gets through is one a
// newcomer can.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/input_words.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"

namespace gametest {

class Dodger {
public:
    explicit Dodger(int reaction = kReaction) : m_reaction(reaction) {}

    // The input word for the coming frame.
    uint32_t input() {
        m_seen.push_back(look());
        if (static_cast<int>(m_seen.size()) > m_reaction + 1) m_seen.pop_front();
        const PlayerInf* p = g_playerInf;
        if (!p || p->m_state != PLAYER_NORMAL) return INPUT_SHOT;
        return reflex(p->m_pos.x, p->m_pos.y, m_seen.front());
    }

private:
    // What could hit the ship: round things, and straight beams from a to b.
    struct Round {
        float x, y, radius;
    };
    struct Beam {
        float ax, ay, bx, by, halfWidth;
    };
    struct View {
        std::vector<Round> rounds;
        std::vector<Beam> beams;
    };

    static View look() {
        View v;
        const BulletDataInf* b = g_bulletInf ? g_bulletInf->records() : nullptr;
        for (int32_t i = 0; b && i < kBulletPoolSize; ++i)
            if (b[i].m_state == BULLETSTATE_LIVE || b[i].m_state == BULLETSTATE_SPAWNING)
                v.rounds.push_back({b[i].m_pos.x, b[i].m_pos.y, std::max(b[i].m_hitWidth, b[i].m_hitHeight) * 0.5f});
        for (LaserDataInf* l = g_laserInf ? g_laserInf->first() : nullptr;
             l != nullptr && l != &g_laserInf->m_sentinel; l = l->m_next) {
            if (l->m_state == LASERST_FINISHED) continue;
            if (l->m_kind == LASER_CURVE) {
                // A curve shows as the trail of its points.
                const auto* c = static_cast<const LaserCurveInf*>(l);
                for (int32_t i = 0; c->m_trail && i < c->m_block.m_pointCount; ++i)
                    v.rounds.push_back({c->m_trail[i].m_pos.x, c->m_trail[i].m_pos.y, l->m_width * 0.5f});
                continue;
            }
            const platform::Vec3 end = l->farEnd();
            v.beams.push_back({l->m_pos.x, l->m_pos.y, end.x, end.y, l->m_width * 0.5f});
        }
        // "main" and the like have no sprite and touch nothing.
        for (EnemyInf* e = g_enemyCtrlInf ? g_enemyCtrlInf->firstEnemy() : nullptr; e;
             e = e->m_node.m_next ? e->m_node.m_next->m_enemy : nullptr)
            if (!(e->m_flags & ENEMY_NO_COLLISION)) v.rounds.push_back({e->position().x, e->position().y, 16.0f});
        return v;
    }

    // The word a view calls for with the ship at (px, py).
    static uint32_t reflex(float px, float py, const View& v) {
        // The nearest thing, by the room left to its edge.
        float room = kReact, ax = 0.0f, ay = 0.0f;
        auto consider = [&](float x, float y, float radius) {
            const float dx = px - x, dy = py - y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d - radius >= room) return;
            room = d - radius;
            ax = d > 0.0f ? dx / d : 0.0f;
            ay = d > 0.0f ? dy / d : 1.0f;
        };
        for (const Round& r : v.rounds) consider(r.x, r.y, r.radius);
        // A beam by its point nearest to the ship.
        for (const Beam& b : v.beams) {
            const float lx = b.bx - b.ax, ly = b.by - b.ay, len2 = lx * lx + ly * ly;
            const float t = len2 > 0.0f ? std::clamp(((px - b.ax) * lx + (py - b.ay) * ly) / len2, 0.0f, 1.0f) : 0.0f;
            consider(b.ax + lx * t, b.ay + ly * t, b.halfWidth);
        }

        float mx = 0.0f, my = 0.0f;
        if (room < kReact) {
            // Straight away from it; a wall behind turns the flight along
            // the wall, to the side away from it.
            mx = ax;
            my = ay;
            if ((px <= -176.0f && mx < 0.0f) || (px >= 176.0f && mx > 0.0f)) {
                mx = 0.0f;
                my = ay >= 0.0f ? 1.0f : -1.0f;
            }
            if ((py <= 40.0f && my < 0.0f) || (py >= 424.0f && my > 0.0f)) {
                my = 0.0f;
                mx = ax >= 0.0f ? 1.0f : -1.0f;
            }
        } else {
            // Nothing near: back to the lower middle, where the shots reach
            // everything above.
            mx = std::fabs(px) > 8.0f ? -px : 0.0f;
            my = std::fabs(py - kHomeY) > 8.0f ? kHomeY - py : 0.0f;
        }
        uint32_t word = INPUT_SHOT;
        const float len = std::sqrt(mx * mx + my * my);
        if (len <= 0.0f) return word;
        // Eight directions: a component under about a third of the whole
        // is none.
        if (mx > len * 0.38f) word |= INPUT_RIGHT;
        if (mx < -len * 0.38f) word |= INPUT_LEFT;
        if (my > len * 0.38f) word |= INPUT_DOWN;
        if (my < -len * 0.38f) word |= INPUT_UP;
        return word;
    }

    static constexpr float kReact = 40.0f;  // room to an edge that makes it move
    static constexpr float kHomeY = 380.0f;
    static constexpr int kReaction = 15;    // frames: a quarter of a second

    int m_reaction;
    std::deque<View> m_seen;  // the latest last
};

}  // namespace gametest
