// The enemy instructions 400-456 and 535: hit boxes, flags, life and
// interrupts, drops, sound and screen effects, the side panel, dialogue,
// boss cards, kills, queries and the selections by rank and difficulty.
#include <algorithm>
#include <cstring>

#include "core/meklib.hpp"
#include "core/screen.hpp"
#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/enemy_ops.hpp"
#include "game/play/front.hpp"
#include "game/play/laser.hpp"
#include "game/play/smollscore.hpp"
#include "pack/EnemyScriptParam.hpp"
#include "script/sptformat.hpp"

namespace {

// Carries out one enemy script instruction per call: runProp takes the arguments from the running
// script context and either changes the enemy's own fields or passes the request on to a shared
// manager such as the front panel, the card or the enemy controller. Managers held by pointer may
// be absent and are tested first, so an instruction whose manager is missing skips that part. Rank
// and difficulty come from the global game state at the start of each call. Order matters between
// some instructions: 412 makes the boss, 411 then sets its life and wipes the bar marks, and 427
// places marks as fractions of that life.
constexpr int32_t kScreenEffectPriority = 70;

// Frame counts from scripts that set a timer stay within +-2^24, so the
// timer (which also counts in a float) never nears the ends of its range.
constexpr int32_t kTimerLimit = 1 << 24;
// Clamps both ways: 20,000,000 becomes 16,777,216, the end of the range in which a float still
// holds each whole number exactly.
int32_t timerFrames(int32_t n) { return std::clamp(n, -kTimerLimit, kTimerLimit); }

// The game speeds a script may set: a factor the timers can follow for the
// length of a game (NaN, infinities and negative speeds are refused).
constexpr float kMaxGameSpeed = 100.0f;

// The card name of a card instruction (i number, i duration, i unused,
// s name), unscrambled into buf; false when the string does not lie inside
// the instruction.
bool readCardName(const SptBaseInf* c, char* buf, uint32_t bufSize) {
    // The name follows three 4-byte arguments: first a 32-bit length, then that many bytes.
    constexpr uint32_t at = scpt::kInstrOffArgs + 12;
    const uint8_t* p = c->instruction();
    const uint32_t size = c->instructionSize();
    // The length word itself must lie inside the instruction before it is read. This test also
    // keeps the subtraction below from wrapping.
    if (p == nullptr || size < at + 4) return false;
    const uint32_t length = scpt::get32(p + at);
    // Compared with the bytes left rather than by adding to the offset, since a length near 2^32
    // would wrap the sum. With 16 bytes left, a length of 16 passes and 17 is refused.
    if (length > size - at - 4) return false;
    // A long name is cut, not refused, leaving one byte for the terminator: a 64-byte buffer takes
    // at most 63. bufSize must be at least 1, or the subtraction wraps.
    const uint32_t n = length < bufSize - 1 ? length : bufSize - 1;
    std::memcpy(buf, p + at + 4, n);
    // Works on the copy, so the script's own bytes stay scrambled and the instruction can run
    // again. The terminator goes in afterwards so that it is not scrambled too.
    eclparam::scrambleCardName(reinterpret_cast<uint8_t*>(buf), n);
    buf[n] = 0;
    return true;
}

}  // namespace

// Clamps a copy; the stored rank is left as it is.
int32_t scriptRank() { return std::clamp(g_gameStateInf.m_rank, kMinRank, kMaxRank); }

// Runs one instruction on this enemy. Returns -1 only from 419 and 420 while what they wait for
// still holds, and 0 otherwise, including for an unknown opcode or arguments that were ignored.
int EnemyInf::runProp(int16_t op) {
    SptBaseInf* c = currentContext();
    const int32_t rank = scriptRank();
    const int32_t difficulty = g_gameStateInf.m_difficulty;
    switch (op) {
    // --- Properties, life and interrupts
    case 400: m_hitBox = {argFloat(0), argFloat(1)}; break;
    case 401: m_collisionSize = {argFloat(0), argFloat(1)}; break;
    case 402:
        m_flags |= static_cast<uint32_t>(argInt(0));
        // Tests the resulting flags, not the argument, so setting an unrelated flag on an
        // intangible enemy hides its sprites again. 403 mirrors this and shows the sprites
        // whenever the flag ends up clear.
        if (m_flags & ENEMY_INTANGIBLE) setSpritesShown(false);
        break;
    case 403:
        m_flags &= ~static_cast<uint32_t>(argInt(0));
        if ((m_flags & ENEMY_INTANGIBLE) == 0) setSpritesShown(true);
        break;
    case 404:
        m_limitCentre = {argFloat(0), argFloat(1)};
        m_limitSize = {argFloat(2), argFloat(3)};
        m_flags |= ENEMY_LIMITED;
        break;
    // Only the flag goes; the centre and size stay stored until the next 404.
    case 405: m_flags &= ~ENEMY_LIMITED; break;
    case 411: {
        const int32_t life = argInt(0);
        m_lifeInf.m_life = life;
        m_lifeInf.m_maxLife = life;
        m_lifeInf.m_phaseLife = life;
        // Seven times the life, multiplied in 64 bits and capped: 400,000,000 would give
        // 2,800,000,000, so INT32_MAX is stored.
        m_lifeInf.m_scaledLife = static_cast<int32_t>(static_cast<int64_t>(life) * 7 > INT32_MAX ? INT32_MAX
                                                                                                : static_cast<int64_t>(life) * 7);
        // Bar marks are fractions of the former maximum life, so a boss given a new life drops
        // them. The enemy must already be a boss here, which is why 412 has to come before 411.
        if (isBoss()) {
            if (g_frontInf != nullptr)
                for (FrontBarMarkInf& mark : g_frontInf->m_barMarks) mark = {};
            m_flags |= ENEMY_BIG_LIFE;
        }
        break;
    }
    case 412: {
        const int32_t slot = argInt(0);
        // A slot past the table leaves everything alone, the marker bit included.
        if (g_enemyCtrlInf == nullptr || slot >= EnemyCtrlInf::kBossSlots) break;
        if (slot >= 0) {
            m_flags |= ENEMY_BOSS;
            g_enemyCtrlInf->m_boss[slot] = this;
            m_bossSlot = slot;
        } else if (isBoss()) {
            // Every slot is searched because 412 does not clear an earlier slot when it is given
            // another: slot 0 and then slot 1 leaves this enemy in both.
            for (EnemyInf*& b : g_enemyCtrlInf->m_boss)
                if (b == this) b = nullptr;
            m_flags &= ~ENEMY_BOSS;
        }
        g_enemyCtrlInf->m_marker &= ~1u;
        break;
    }
    case 413: m_timer.set(0); break;
    case 414:
    case 421: {
        const int32_t n = argInt(0);
        uint32_t next = 0;
        // The string is found by byte offset: it follows three 4-byte integers in 414 but only one
        // in 421.
        const char* sub = c->getStringArg(scpt::kInstrOffArgs + (op == 414 ? 12 : 4), &next);
        // A bad number or an unreadable string leaves the interrupt table as it was.
        if (n < 0 || n >= kInterrupts || sub == nullptr) break;
        EnemyInterruptInf& it = m_interrupts[n];
        if (op == 421) {
            it.m_timeSub = sub;
            break;
        }
        it.m_life = argInt(1);
        // A negative life is stored by itself, and the old time and subs stay. Otherwise both subs
        // become the same one, so a separate time sub needs 421 after 414, not before.
        if (it.m_life >= 0) {
            it.m_time = argInt(2);
            it.m_lifeSub = sub;
            it.m_timeSub = sub;
        }
        break;
    }
    case 415: m_immunityTimer.set(timerFrames(argInt(0))); break;
    case 441: m_noCollisionTimer.set(timerFrames(argInt(0))); break;
    case 444:
        if (argInt(0) & 1) m_flags |= ENEMY_NOT_TARGET;
        else m_flags &= ~ENEMY_NOT_TARGET;
        break;
    case 446:
        // Only the lowest bit of the first argument switches the flag. The script number and the
        // saved main script are replaced either way, and the swapped mark is cleared so the swap
        // starts afresh.
        if (argInt(0) & 1) m_flags |= ENEMY_BOMB_SWAP;
        else m_flags &= ~ENEMY_BOMB_SWAP;
        m_bombScript = argInt(1);
        m_flags &= ~ENEMY_BOMB_SWAPPED;
        m_savedScript = m_mainScript;
        break;
    case 449:
        if (argInt(0) & 1) m_flags |= ENEMY_BLINK;
        else m_flags &= ~ENEMY_BLINK;
        break;
    case 450: m_tag = argInt(0); break;
    case 452: m_layerOffset = argInt(0); break;
    case 453: m_hitSound = argInt(0); break;
    case 426: {
        const float r = argFloat(0);
        // Holds the square, so it must be compared with a squared distance: a radius of 32 is
        // stored as 1024.
        m_bulletExclusion = r * r;
        break;
    }

    // --- Items
    case 406:
        // Only the counts are cleared; the main kind and the burst size stay.
        for (int32_t& n : m_drop.m_count) n = 0;
        break;
    case 407: {
        const int32_t kind = argInt(0);
        if (kind == 0) m_drop.m_mainKind = argInt(1);
        else if (kind >= 1 && kind <= EnemyDropInf::kKinds) m_drop.m_count[kind] = argInt(1);
        break;
    }
    case 408:
        m_drop.m_burstWidth = argFloat(0);
        m_drop.m_burstHeight = argFloat(1);
        break;
    case 409: dropItems(); break;
    case 410: m_drop.m_mainKind = argInt(0); break;

    // --- Sound, screen, stage and side panel
    case 416: g_soundCtrl.playSEPan(argInt(0), m_final.m_pos.x); break;
    case 417: ScreenInf::create(1, argInt(0), argInt(1), argInt(2), 0, kScreenEffectPriority); break;
    case 424: {
        const int32_t section = argInt(0);
        // The frame count restarts only on a real change, so naming the current section again does
        // not disturb it.
        if (section != g_gameStateInf.m_sectionId) g_gameStateInf.m_sectionFrame = 0;
        g_gameStateInf.m_sectionId = section;
        break;
    }
    case 427: {
        const int32_t n = argInt(0);
        if (g_frontInf == nullptr || n < 0 || n >= FrontInf::kBarMarkCount) break;
        const float life = argFloat(1);
        // Worked out once, from the maximum life at this moment: a mark at 1500 of 6000 is stored
        // as 0.25. A later 411 does not rescale it. A maximum of 0 gives 0 instead of a division
        // by zero.
        const float ratio = m_lifeInf.m_maxLife != 0 ? life / static_cast<float>(m_lifeInf.m_maxLife) : 0.0f;
        g_frontInf->m_barMarks[n] = {ratio, static_cast<uint32_t>(argInt(2))};
        break;
    }
    case 440: {
        const int32_t n = argInt(0);
        // The upper bound is included because this is a count, whereas 427 takes an index and
        // stops one short.
        if (g_frontInf != nullptr && n >= 0 && n <= FrontInf::kBossStarCount) g_frontInf->m_bossStars = n;
        break;
    }
    case 454:
        if (g_frontInf != nullptr) g_frontInf->showStageTitle();
        break;
    case 447: {
        const float speed = argFloat(0);
        // NaN fails both comparisons, so it needs no test of its own, and a refused value keeps
        // the current speed. Zero is accepted.
        if (speed >= 0.0f && speed <= kMaxGameSpeed) g_gameSpeed.setSpeed(speed);
        break;
    }
    case 535: {
        // Negative points take off; addScore keeps the sum inside 32 bits.
        const int32_t points = argInt(0);
        g_gameStateInf.addScore(points);
        // The popup is given the points as written in the script, even where the total was held at
        // a limit.
        if (g_smollScoreInf != nullptr) g_smollScoreInf->add(points, m_final.m_pos, 0xffffffffu);
        break;
    }

    // --- Dialogue, cards and kills
    case 418: {
        // A number the dialogue file has no script for gives a runner that
        // ends at once; the cancels and kills come whatever the number.
        const int32_t n = argInt(0);
        if (g_frontInf != nullptr) g_frontInf->startMsg(n);
        if (g_bulletInf != nullptr) g_bulletInf->cancelInManagerRect(0);
        if (g_laserInf != nullptr) g_laserInf->cancelAllWith(0, 0);
        if (g_enemyCtrlInf != nullptr) g_enemyCtrlInf->killAll();
        break;
    }
    case 419:
        // The wait ends when the dialogue either finishes or is released, and at once if there is
        // no front panel.
        if (g_frontInf != nullptr && g_frontInf->isMsgRunning() && !g_frontInf->isMsgReleased()) return -1;
        break;
    case 420:
        // Only boss slot 0 is watched; bosses in other slots do not hold the script.
        if (g_enemyCtrlInf != nullptr && g_enemyCtrlInf->m_boss[0] != nullptr) return -1;
        break;
    case 422: case 428: case 437: case 438: case 439: {
        // For 439 with number 5 on difficulty 1 this gives 4; with number 0 it gives -1, which is
        // refused below before the card or the enemy is touched.
        const int64_t number = ecl::cardNumber(op, argInt(0), difficulty);
        const int32_t duration = argInt(1);
        (void)argInt(2);
        char name[eclparam::kCardNameSize];
        // A card number outside the card table (number + difficulty - 2
        // can be negative) starts nothing.
        if (number < 0 || number >= CardInf::kCardCount || !readCardName(c, name, sizeof name)) break;
        if (g_cardInf != nullptr) g_cardInf->startCard(name, static_cast<int32_t>(number), duration);
        m_lifeInf.m_flags |= EnemyLifeInf::kCardMode;
        // Scaled again from the life left now, not from the maximum, with the same cap as 411.
        // This and the timer reset happen even when there is no card manager.
        m_lifeInf.m_scaledLife = static_cast<int32_t>(
            static_cast<int64_t>(m_lifeInf.m_life) * 7 > INT32_MAX ? INT32_MAX : static_cast<int64_t>(m_lifeInf.m_life) * 7);
        m_timer.set(0);
        break;
    }
    case 423:
        if (g_cardInf != nullptr) g_cardInf->endCard();
        // Leaves card mode but keeps the scaled life as it stands.
        m_lifeInf.m_flags &= ~EnemyLifeInf::kCardMode;
        break;
    case 442:
        if (g_cardInf != nullptr) g_cardInf->m_cardFlags |= CARD_BONUS_FROZEN;
        break;
    case 443:
        if (g_cardInf != nullptr) g_cardInf->removeAura();
        break;
    case 425:
        if (g_enemyCtrlInf != nullptr) g_enemyCtrlInf->killAll();
        break;
    case 451:
        if (g_enemyCtrlInf != nullptr) g_enemyCtrlInf->killByTag(argInt(0));
        break;
    case 445:
        if (g_laserInf != nullptr) g_laserInf->cancelAll();
        break;

    // --- Queries
    case 455: {
        int32_t* dst = c->getIntArgAddress();
        // Without an enemy controller the answer is 0, so the variable is still written.
        if (dst != nullptr) *dst = g_enemyCtrlInf != nullptr && g_enemyCtrlInf->isAlive(argInt(1)) ? 1 : 0;
        break;
    }
    case 456: {
        EnemyInf* e = g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->findById(argInt(2)) : nullptr;
        // An unknown id leaves both variables at their old values, so a script that must notice a
        // missing enemy should ask 455 first.
        if (e == nullptr) break;
        if (float* x = c->getFloatArgAddress(0)) *x = e->m_final.m_pos.x;
        if (float* y = c->getFloatArgAddress(1)) *y = e->m_final.m_pos.y;
        break;
    }

    // --- Selections by rank
    case 429:
    case 432: {
        const int k = rank < -512 ? 0 : rank < 512 ? 1 : 2;
        if (op == 429) {
            if (float* dst = c->getFloatArgAddress(0)) *dst = argFloat(k);
        } else if (int32_t* dst = c->getIntArgAddress()) {
            *dst = argInt(k);
        }
        break;
    }
    case 430:
    case 433: {
        const int k = rank < -400 ? 0 : rank < -200 ? 1 : rank < 200 ? 2 : rank < 600 ? 3 : 4;
        if (op == 430) {
            if (float* dst = c->getFloatArgAddress(0)) *dst = argFloat(k);
        } else if (int32_t* dst = c->getIntArgAddress()) {
            *dst = argInt(k);
        }
        break;
    }
    case 431:
        if (float* dst = c->getFloatArgAddress(0)) {
            const float lo = argFloat(1);
            // Rank -1024 gives lo and 1024 gives hi. With lo 2, hi 4 and rank 512 the result is 2
            // + 2 * 1536 / 2048 = 3.5.
            const float hi = argFloat(2);
            *dst = lo + (hi - lo) * static_cast<float>(rank + 1024) / 2048.0f;
        }
        break;
    case 434:
        if (int32_t* dst = c->getIntArgAddress()) {
            // Widened because the difference of two 32-bit values, and its product with the rank,
            // can pass 32 bits. The division drops the fraction towards zero: 10 to 20 at rank 512
            // adds 7.5, cut to 7, giving 17.
            const int64_t lo = argInt(1);
            const int64_t hi = argInt(2);
            *dst = static_cast<int32_t>(lo + (hi - lo) * (rank + 1024) / 2048);
        }
        break;

    // --- Selections by difficulty
    case 435:
    case 436: {
        if (difficulty < 0 || difficulty > 4) break;
        // Argument 0 is the destination, so the choices start at 1. Difficulties 3 and 4 share
        // argument 4; a difficulty outside 0 to 4 writes nothing.
        const int k = difficulty >= 3 ? 4 : difficulty + 1;
        if (op == 435) {
            if (int32_t* dst = c->getIntArgAddress()) *dst = argInt(k);
        } else if (float* dst = c->getFloatArgAddress(0)) {
            *dst = argFloat(k);
        }
        break;
    }
    case 448: {
        // There is no destination here, so the choices start at argument 0, and an odd difficulty
        // is brought to the nearest end instead of being skipped.
        const int k = difficulty >= 3 ? 3 : difficulty < 0 ? 0 : difficulty;
        // Sets the context's clock back by the chosen frames: at time 60 an argument of 20 gives
        // 40. A negative argument moves it forward.
        c->setTime(c->time() - static_cast<float>(argInt(k)));
        break;
    }
    default:
        break;
    }
    return 0;
}
