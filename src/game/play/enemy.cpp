// The enemy manager, the enemy-script resource and the life of one enemy:
// creation, the per-frame update, damage, interrupts, death and drops. The
// instruction families and the variables are in the enemy_*.cpp files.
#include "game/play/enemy.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy_shoot.hpp"
#include "game/play/front.hpp"
#include "game/play/item.hpp"
#include "game/play/player.hpp"
#include "game/play/rmesh.hpp"
#include "pack/EnemyScriptParam.hpp"
#include "script/sptformat.hpp"

using platform::Vec2;
using platform::Vec3;

// Keeps the enemies in a linked list and runs their lives from creation to deletion. addEnemy
// builds one, runs its first frame at once and appends it; onCalc then updates the listed enemies
// once a frame and deletes those that report an end or carry ENEMY_DELETE. Within update the order
// is movement, field test, script, damage, interrupts, collision and sprites, so a script's
// changes count for the same frame's hit. Scripts come from EclResourceInf, which must outlive the
// enemies using it. Damage and timeouts meet in checkInterrupts, which names the sub that
// continues the script.
EnemyCtrlInf* g_enemyCtrlInf = nullptr;

namespace {

// Sprites of enemies and their effects are created in screen coordinates.
constexpr float kScreenX = 224.0f;
constexpr float kScreenY = 16.0f;
constexpr int32_t kDeathEffectLayer = 4;
// A cancel is a plain hit of this size, not a kill: in card mode applyDamage turns it into about
// 14285 points of life.
constexpr int32_t kCancelDamage = 99999;
constexpr float kDropAngle = -1.5707964f;  // straight up
constexpr float kDropSpeed = 2.2f;

// Inside the play field by the 2-pixel test of the area cancels.
bool insideField(const Vec3& p) {
    return !(p.x + 2.0f <= -192.0f || p.x - 2.0f >= 192.0f || p.y + 2.0f <= 0.0f || p.y - 2.0f >= 448.0f);
}

bool bombInEffect() { return g_bombInf != nullptr && g_bombInf->isActive(); }

// The running card's number, or -1.
int32_t runningCard() { return g_cardInf != nullptr && g_cardInf->isRunning() ? g_cardInf->m_cardNumber : -1; }
uint32_t runningCardFlags() { return runningCard() >= 0 ? g_cardInf->m_cardFlags : 0; }

bool playerEnemyFlag() { return g_playerInf != nullptr && (g_playerInf->m_playerFlags & PLAYER_ENEMY_FLAG) != 0; }

bool dialogueRuns() { return g_frontInf != nullptr && g_frontInf->isMsgRunning(); }

void spawnItem(int32_t kind, const Vec3& pos, float angle, float speed) {
    if (g_itemInf != nullptr) g_itemInf->spawn(kind, pos, angle, speed);
}

}  // namespace

int32_t createSprtForEnemy(SprtGroupInf* file, int32_t script, int32_t layer) {
    if (g_sprtCtrl == nullptr || file == nullptr) return 0;
    int32_t id = 0;
    // createSprt takes the sprite lock itself, so a stage loader thread may
    // create enemies while the main thread walks the lists.
    g_sprtCtrl->createSprt(layer, nullptr, file, &id, script, 0);
    return id;
}

// ---------------------------------------------------------------------------
// The enemy-script resource

EclResourceInf::~EclResourceInf() {
    for (int32_t i = 0; i < m_ownedCount; ++i) std::free(m_owned[i]);
}

// Takes the image over from the caller, who must not free it, not even after a -1. With the table
// full the image is freed before anything reads it.
int32_t EclResourceInf::addOwnedScript(uint8_t* image, uint32_t size) {
    if (image == nullptr) return -1;
    if (m_ownedCount >= MAX_FILES) {
        std::free(image);
        return -1;
    }
    // Owned before it is added: the include area may load more files, and
    // they must be freed with this one whatever happens.
    m_owned[m_ownedCount++] = image;
    const int index = addScript(image, size);
    if (index < 0) {
        std::free(image);
        m_owned[--m_ownedCount] = nullptr;
    }
    return index;
}

int32_t EclResourceInf::loadFile(const char* name) {
    static char s_path[256];
    if (name == nullptr) return -1;
    // The buffer is static, and include files come back into this function and overwrite it. That
    // works because it is last read before addOwnedScript; the include names themselves lie in the
    // parent file's image. Names are cut to 255 characters.
    std::strncpy(s_path, name, sizeof s_path - 1);
    s_path[sizeof s_path - 1] = 0;
    uint32_t size = 0;
    uint8_t* image = ::loadFile(s_path, &size, false);
    if (image == nullptr) return -1;
    return addOwnedScript(image, size) >= 0 ? 0 : -1;
}

// Walks two lists in one block: sprite file names, then script names. A sprite file that has a
// slot must load, or the result is -1; a script file that does not load is passed over. A block
// that is malformed or ends early is used as far as it goes and gives 0.
int EclResourceInf::parseIncludes(const uint8_t* area, uint32_t size) {
    using namespace eclparam;
    if (area == nullptr || size < 8 || std::memcmp(area, kAnimMagic, 4) != 0) return 0;
    const uint32_t animCount = scpt::get32(area + 4);
    uint32_t at = 8;
    // Every name lies inside the area with its terminating zero; one that
    // does not ends the list. Only four slots exist: names beyond them are
    // skipped, not loaded over other slots.
    for (uint32_t i = 0; i < animCount; ++i) {
        const void* end = at < size ? std::memchr(area + at, 0, size - at) : nullptr;
        if (end == nullptr) return 0;
        const char* name = reinterpret_cast<const char*>(area + at);
        at = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - area) + 1;
        // Skipped after at has moved on, because the script list can be found only by passing over
        // every sprite name.
        if (i >= static_cast<uint32_t>(kMaxIncludeAnims)) continue;
        SprtGroupInf* file = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kFirstAnimSlot + static_cast<int32_t>(i), name) : nullptr;
        if (file == nullptr) {
            g_log.print("Data is corrupt.\r\n");
            return -1;
        }
        if (g_enemyCtrlInf != nullptr) g_enemyCtrlInf->m_anim[1 + i] = file;
    }
    // The script list starts on a multiple of four: names ending at 14 put it at 16. The sum below
    // is taken in 64 bits so that it cannot wrap and slip past the size test.
    at = (at + 3) & ~3u;
    if (uint64_t{at} + 8 > size || std::memcmp(area + at, kScriptMagic, 4) != 0) return 0;
    const uint32_t scriptCount = scpt::get32(area + at + 4);
    at += 8;
    // A file that includes itself would load copies until the resource is
    // full; the nesting bound stops that long before.
    if (m_depth >= kMaxIncludeDepth) return 0;
    ++m_depth;
    for (uint32_t i = 0; i < scriptCount && m_fileCount < MAX_FILES; ++i) {
        const void* end = at < size ? std::memchr(area + at, 0, size - at) : nullptr;
        if (end == nullptr) break;
        const char* name = reinterpret_cast<const char*>(area + at);
        at = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - area) + 1;
        loadFile(name);
    }
    --m_depth;
    return 0;
}

// ---------------------------------------------------------------------------
// The manager

int32_t EnemyCtrlInf::initialize(const char* name) {
    m_flags |= kFlagCreated;
    if (g_bulletInf != nullptr) m_anim[0] = g_bulletInf->anim();
    m_resource = new (std::nothrow) EclResourceInf();
    // A stage without a loadable script runs with an empty sub table: every
    // enemy spawned from it ends at once.
    if (m_resource != nullptr && name != nullptr) m_resource->loadFile(name);
    addCalcTask(onCalc, kCalcPriority);
    addDrawTask(onDraw, kDrawPriority);
    m_timer.reset();
    return 0;
}

// The enemies go first, as they use the script resource and the sprite files that are given up
// after them. Their destructors work through g_enemyCtrlInf, which must still point here at this
// time.
EnemyCtrlInf::~EnemyCtrlInf() {
    clearEnemies();
    removeTasks();
    delete m_resource;
    m_resource = nullptr;
    if (g_sprtCtrl != nullptr) {
        for (int32_t i = 0; i < EclResourceInf::kMaxAnims; ++i)
            g_sprtCtrl->releaseAnim(EclResourceInf::kFirstAnimSlot + i);
    }
}

void EnemyCtrlInf::enableTasks() { setTasksActive(true); }

void EnemyCtrlInf::resetTimer() {
    m_timer.reset();
    m_missCount = 0;
    m_framesSinceMiss = 0;
}

// The delete loop ends because ~EnemyInf takes its node out of the list and so moves m_first on;
// it does that through g_enemyCtrlInf, which must be this manager. Sprites are deleted by file
// from entry 1 on, since entry 0 is the bullets' file.
void EnemyCtrlInf::clearEnemies() {
    if (g_sprtCtrl != nullptr) {
        for (int32_t i = 1; i < kAnimEntries; ++i)
            if (m_anim[i] != nullptr) g_sprtCtrl->deleteSprtsOfAnim(m_anim[i]);
    }
    while (m_first != nullptr) delete m_first->m_enemy;
    m_nextId = 0;
    m_boss[0] = nullptr;
    setTasksActive(false);
}

// Builds an enemy, runs its first frame and then puts it at the end of the list. During that frame
// it is not listed yet, so findById and killAll pass it by, and enemies its script spawns come
// before it in the list. Null means that the limit, the nesting bound or lack of memory stopped
// it.
EnemyInf* EnemyCtrlInf::addEnemy(const char* name, const EnemyParamInf& p) {
    // A script that spawns in its first frame comes back here before its own addEnemy has
    // returned; the depth bound keeps such chains from exhausting the stack.
    if (m_count >= m_enemyLimit || m_spawnDepth >= kMaxSpawnDepth) return nullptr;
    EnemyInf* e = new (std::nothrow) EnemyInf(name);
    if (e == nullptr) return nullptr;
    e->m_abs.m_pos = {p.x, p.y, p.z};
    e->m_score = p.score;
    e->m_lifeInf.m_life = p.life;
    e->m_lifeInf.m_maxLife = p.life;
    e->m_drop.m_mainKind = p.item;
    if (p.mirror & 1) e->m_flags |= ENEMY_MIRRORED;
    for (int k = 0; k < 4; ++k) e->m_i[k] = p.i[k];
    for (int k = 0; k < 8; ++k) e->m_f[k] = p.f[k];
    if (p.followScroll & 1) e->m_flags |= ENEMY_FOLLOW_SCROLL;
    if (p.life >= 1000) e->m_flags |= ENEMY_BIG_LIFE;
    int32_t difficulty = g_gameStateInf.m_difficulty;
    if (difficulty < 0 || difficulty > 7) difficulty = 0;
    e->mainContext()->setRankMask(static_cast<uint8_t>(1u << difficulty));
    e->m_immunityTimer.set(2);
    e->m_tag = 0;
    // The final position starts where the motions put it, so that the first
    // frame's velocity is no jump from the origin.
    e->m_final.m_pos = vec3Add(e->m_abs.m_pos, e->m_rel.m_pos);

    // The first frame runs now; an enemy whose script ended already is
    // deleted by the next calc.
    ++m_spawnDepth;
    (void)e->update();
    --m_spawnDepth;

    const int32_t id = m_nextId;
    e->m_id = id;
    e->m_deathSound = (id & 1) == 0 ? 3 : 4;
    e->m_deathEffect = 84;
    // Chosen after the first update so that a main sprite picked in that frame decides the effect;
    // 84 serves for the rest.
    if (e->m_mainAnimEntry == 1) {
        switch (e->m_mainAnimScript) {
        case 5:
        case 55: e->m_deathEffect = 81; break;
        case 10:
        case 56: e->m_deathEffect = 87; break;
        case 15:
        case 57: e->m_deathEffect = 90; break;
        default: break;
        }
    }
    e->m_deathEffectAnim = 0;

    EnemyNodeInf* node = &e->m_node;
    node->m_enemy = e;
    node->m_prev = m_last;
    node->m_next = nullptr;
    if (m_last != nullptr) m_last->m_next = node;
    else m_first = node;
    m_last = node;
    ++m_count;
    m_lastId = id;
    m_nextId = wrapAdd(m_nextId, 1);
    if (m_nextId == 0) m_nextId = 1;
    return e;
}

// Also reached from ~EnemyInf for enemies that are not in the list. A lone node has two null
// links, so m_first is what tells it from an unlinked one. Clearing the links at the end makes a
// second call do nothing and keeps m_count right.
void EnemyCtrlInf::unlinkEnemy(EnemyInf* enemy) {
    EnemyNodeInf* node = &enemy->m_node;
    const bool linked = node->m_prev != nullptr || node->m_next != nullptr || m_first == node;
    if (!linked) return;
    if (m_first == node) m_first = node->m_next;
    if (m_last == node) m_last = node->m_prev;
    if (node->m_prev != nullptr) node->m_prev->m_next = node->m_next;
    if (node->m_next != nullptr) node->m_next->m_prev = node->m_prev;
    node->m_next = node->m_prev = nullptr;
    --m_count;
}

EnemyInf* EnemyCtrlInf::findById(int32_t id) const {
    if (id == 0) return nullptr;
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next)
        if (n->m_enemy->m_id == id) return n->m_enemy;
    return nullptr;
}

bool EnemyCtrlInf::isAlive(int32_t id) const { return findById(id) != nullptr; }

bool EnemyCtrlInf::hasBoss() const {
    for (const EnemyInf* b : m_boss)
        if (b != nullptr) return true;
    return false;
}

void EnemyCtrlInf::killEnemy(EnemyInf* e) {
    // An enemy already on its way out dies once: a second kill in its last
    // frame (every spawn of a script may kill all) would leave a death
    // effect again for every enemy still listed.
    if (e->m_flags & ENEMY_DELETE) return;
    if (e->m_deathEffect >= 0 && g_sprtCtrl != nullptr) {
        const Vec3 at = e->screenPosition();
        if (SprtGroupInf* file = anim(e->m_deathEffectAnim))
            g_sprtCtrl->createSprt(kDeathEffectLayer, &at, file, nullptr, e->m_deathEffect, 0);
    }
    // Unlike die, this gives no sound, no items and no callback. The enemy is just marked, so a
    // walk over the list can go on past it; onCalc deletes it.
    e->m_flags |= ENEMY_DELETE;
}

void EnemyCtrlInf::killAll() {
    constexpr uint32_t exempt = ENEMY_INTANGIBLE | ENEMY_UNDYING | ENEMY_BOSS | ENEMY_NO_KILL_ALL2 | ENEMY_NO_KILL_ALL;
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        if ((e->m_flags & exempt) != 0 && (e->m_flags & ENEMY_KILL_ANYWAY) == 0) continue;
        killEnemy(e);
    }
}

void EnemyCtrlInf::killByTag(int32_t tag) {
    constexpr uint32_t exempt = ENEMY_INTANGIBLE | ENEMY_UNDYING | ENEMY_BOSS | ENEMY_NO_KILL_ALL2 | ENEMY_NO_KILL_ALL;
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        if (e->m_tag != tag) continue;
        if ((e->m_flags & exempt) != 0 && (e->m_flags & ENEMY_KILL_ANYWAY) == 0) continue;
        killEnemy(e);
    }
}

// Takes life but does not end the enemy itself; takeDamage does that at the next hit. The item is
// given at once, whether or not life has reached 0.
void EnemyCtrlInf::cancelEnemy(EnemyInf* e, int32_t items) {
    e->applyDamage(kCancelDamage);
    if (items != 0 && insideField(e->position())) spawnItem(9, e->position(), kDropAngle, 0.6f);
}

void EnemyCtrlInf::cancelInCircle(const Vec3& point, float radius, int32_t items) {
    // The enemy counts as a point and the circle grows by 16 instead: radius 48 takes centres up
    // to 64 away. Squares are compared, so no root is needed.
    const float r = radius + 16.0f;
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        if ((e->m_flags & ENEMY_AREA_CANCEL) == 0) continue;
        const float dx = e->position().x - point.x;
        const float dy = e->position().y - point.y;
        if (dx * dx + dy * dy <= r * r) cancelEnemy(e, items);
    }
}

void EnemyCtrlInf::cancelInCircleAlt(const Vec3& point, float radius, int32_t items) {
    cancelInCircle(point, radius, items);
}

void EnemyCtrlInf::cancelInColumn(const Vec3& point, float halfWidth, int32_t items) {
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        if ((e->m_flags & ENEMY_AREA_CANCEL) == 0) continue;
        const Vec3& p = e->position();
        // y grows downward, so the column reaches from the point upward without limit; an enemy
        // level with the point is left out.
        if (p.x >= point.x - halfWidth && p.x <= point.x + halfWidth && p.y < point.y) cancelEnemy(e, items);
    }
}

void EnemyCtrlInf::damageInRect(const Vec3& centre, const Vec2& size, int32_t items) {
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        if ((e->m_flags & ENEMY_AREA_CANCEL) == 0) continue;
        const Vec3& p = e->position();
        if (p.x >= centre.x - size.x / 2.0f && p.x <= centre.x + size.x / 2.0f && p.y >= centre.y - size.y / 2.0f &&
            p.y <= centre.y + size.y / 2.0f)
            cancelEnemy(e, items);
    }
}

EnemyInf* EnemyCtrlInf::findNearest(const Vec3& point, float radius) const {
    EnemyInf* best = nullptr;
    float bestD = radius * radius;
    for (EnemyNodeInf* n = m_first; n != nullptr; n = n->m_next) {
        EnemyInf* e = n->m_enemy;
        if ((e->m_flags & (ENEMY_NO_DAMAGE | ENEMY_INTANGIBLE | ENEMY_FOLLOW_SCROLL | ENEMY_NOT_TARGET)) != 0) continue;
        const float dx = e->position().x - point.x;
        const float dy = e->position().y - point.y;
        const float d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = e;
        }
    }
    return best;
}

int32_t EnemyCtrlInf::onCalc(void* owner) {
    EnemyCtrlInf* self = static_cast<EnemyCtrlInf*>(owner);
    // Every enemy's script of this frame shares one bound of steps.
    SptFrameBudget budget(self->m_frameSteps);
    // Enemies spawned during the walk are appended and reached in it (their
    // first update already ran, so they return at once). After a deletion
    // the walk goes on from the node before: an update deletes no other
    // enemy (kills only mark), so that node is still linked.
    EnemyNodeInf* prev = nullptr;
    if (self->m_first != nullptr) self->m_first->m_enemy->prefetch();
    for (EnemyNodeInf* n = self->m_first; n != nullptr;) {
        EnemyInf* e = n->m_enemy;
        // The enemies lie apart on the heap and each update waits on memory
        // for them: the next one's state is fetched while this one runs, and
        // the node of the one after, to find it in turn.
        if (const EnemyNodeInf* next = n->m_next) {
            next->m_enemy->prefetch();
            __builtin_prefetch(next->m_next);
        }
        const bool remove = (e->m_flags & ENEMY_DELETE) != 0 || e->update() != 0;
        if (remove) {
            delete e;
            n = prev != nullptr ? prev->m_next : self->m_first;
        } else {
            // Cleared here for the next frame. An enemy spawned during this walk still carries the
            // mark from its update in addEnemy, so the update above returned 0 at once and it did
            // not move twice.
            e->m_flags &= ~ENEMY_UPDATED;
            prev = n;
            n = n->m_next;
        }
    }
    self->m_timer.step();
    return 1;
}

int32_t EnemyCtrlInf::onDraw(void*) { return 1; }

// ---------------------------------------------------------------------------
// One enemy

EnemyInf::EnemyInf(const char* subName)
    : SptInf(g_enemyCtrlInf != nullptr ? g_enemyCtrlInf->m_resource : nullptr, subName) {
    // -1 stands for unset, since parent 0 is the main sprite and an interrupt may be set for life
    // 0.
    for (int32_t& p : m_sprtParents) p = -1;
    for (EnemyInterruptInf& it : m_interrupts) it = {-1, -1, nullptr, nullptr};
    m_drop.m_burstWidth = 32.0f;
    m_drop.m_burstHeight = 32.0f;
    m_timer.set(0);
    m_immunityTimer.set(0);
    m_noCollisionTimer.set(0);
}

// Removes what still points at the enemy (list node, boss slots, the player's target) and gives up
// what it owns (sprites, aura mesh, shooters). A new member that refers to the enemy from outside
// must be cleared here as well.
EnemyInf::~EnemyInf() {
    if (g_enemyCtrlInf != nullptr) {
        g_enemyCtrlInf->unlinkEnemy(this);
        for (EnemyInf*& b : g_enemyCtrlInf->m_boss)
            if (b == this) b = nullptr;
    }
    if (g_sprtCtrl != nullptr) {
        for (int32_t& id : m_sprites) g_sprtCtrl->deleteSprtByHandle(&id);
        if (m_markerSprite != 0) g_sprtCtrl->deleteSprtByHandle(&m_markerSprite);
    }
    forgetAsTarget();
    releaseAura();
    delete m_shooters;
}

void EnemyInf::releaseAura() {
    if (m_bossRMesh != nullptr) {
        RMeshInf::destroy(m_bossRMesh);
        m_bossRMesh = nullptr;
    }
}

void EnemyInf::prefetch() const {
    SptInf::prefetch();
    // Covers the members from m_flags to the end of m_interrupts, so it depends on their order in
    // the struct: m_flags must be declared before m_interrupts.
    prefetchBytes(&m_flags, &m_interrupts[kInterrupts]);
}

Vec3 EnemyInf::screenPosition() const {
    if (m_flags & ENEMY_FOLLOW_SCROLL) return m_final.m_pos;
    return {m_final.m_pos.x + kScreenX, m_final.m_pos.y + kScreenY, m_final.m_pos.z};
}

EnemyShooterSetInf* EnemyInf::shooters() {
    if (m_shooters == nullptr) m_shooters = new (std::nothrow) EnemyShooterSetInf();
    return m_shooters;
}

void EnemyInf::applyDamage(int32_t amount) {
    EnemyLifeInf& l = m_lifeInf;
    // m_scaledLife holds seven times the life. With threshold 1000 and scaled life 14000 (life
    // 2000), a hit of 70 leaves 13930, so life becomes 1000 + 6930 / 7 = 1990. Hits smaller than 7
    // are not lost, as they add up in the scaled value.
    if (l.m_flags & EnemyLifeInf::kCardMode) {
        // During a card life falls in sevenths of a hit. The sums are taken
        // wide so that huge hits (area cancels) cannot overflow.
        const int64_t scaled = int64_t{l.m_scaledLife} - amount;
        l.m_scaledLife = static_cast<int32_t>(scaled < INT32_MIN ? INT32_MIN : scaled);
        l.m_life = static_cast<int32_t>(int64_t{l.m_threshold} + (int64_t{l.m_scaledLife} - 7 * int64_t{l.m_threshold}) / 7);
    } else {
        const int64_t life = int64_t{l.m_life} - amount;
        l.m_life = static_cast<int32_t>(life < INT32_MIN ? INT32_MIN : life);
    }
}

// Walks the slots in order. The first with a life of 0 or more is the current phase and gives the
// threshold; for the life test later slots wait until it is spent. Returns the sub to go on with,
// or null. The caller must restart the script with that sub, because its slot is already used up.
const char* EnemyInf::checkInterrupts() {
    EnemyLifeInf& l = m_lifeInf;
    l.m_phaseLife = l.m_life;
    l.m_threshold = 0;
    int32_t first = 0;
    for (; first < kInterrupts; ++first) {
        EnemyInterruptInf& it = m_interrupts[first];
        if (it.m_life < 0) continue;
        // Lives and thresholds come from scripts: the difference is taken
        // wide and kept in range.
        const int64_t phase = int64_t{l.m_life} - it.m_life;
        l.m_phaseLife = static_cast<int32_t>(phase < INT32_MIN ? INT32_MIN : phase > INT32_MAX ? INT32_MAX : phase);
        l.m_threshold = it.m_life;
        if (l.m_life <= it.m_life) {
            // Excess damage is not carried into the next phase: life 950 at a threshold of 1000
            // goes back to 1000. The -1 marks the slot as used.
            l.m_life = it.m_life;
            it.m_life = -1;
            m_timer.set(0);
            m_flags &= ~ENEMY_TIMED_OUT;
            return it.m_lifeSub;
        }
        break;
    }
    // The timed one is the first set one with a time; none lies before the
    // first set one, and with none set there is none.
    EnemyInterruptInf* timed = nullptr;
    for (int32_t k = first; k < kInterrupts; ++k) {
        EnemyInterruptInf& it = m_interrupts[k];
        if (it.m_life >= 0 && it.m_time >= 1) {
            timed = &it;
            break;
        }
    }
    if (timed == nullptr) return nullptr;
    const int32_t remaining = timed->m_time - m_timer.current();
    if (g_frontInf != nullptr) {
        // With a time of 3600 and the timer at 90, 3510 frames are left: 58 seconds and 30 * 100 /
        // 60 = 50 hundredths. From 100 seconds up both fields show 99.
        int32_t seconds = remaining / 60;
        if (seconds > 99) seconds = 99;
        g_frontInf->m_bossCountdown = seconds;
        g_frontInf->m_bossCountdownHundredths = remaining / 60 > 99 ? 99 : (remaining % 60) * 100 / 60;
    }
    if (m_timer.current() < timed->m_time) return nullptr;

    l.m_life = timed->m_life;
    timed->m_life = -1;
    m_timer.set(0);
    m_flags |= ENEMY_TIMED_OUT;
    // Running out the clock costs the capture, except on a card with a frozen bonus. In the card's
    // first 60 frames just a bomb in effect is noted; from frame 60 on the bonus drops to 0 and
    // the card stops being capturable.
    if (runningCard() >= 0 && (g_cardInf->m_cardFlags & CARD_BONUS_FROZEN) == 0) {
        CardInf* card = g_cardInf;
        if (card->m_cardTimer.current() < 60) {
            if (bombInEffect()) card->m_cardFlags |= CARD_BOMB_USED;
        } else {
            card->m_bonus = 0;
            card->m_cardFlags &= ~(CARD_CAPTURABLE | CARD_BOMB_USED);
        }
    }
    if ((runningCardFlags() & CARD_BONUS_FROZEN) == 0 && g_enemyCtrlInf != nullptr) g_enemyCtrlInf->m_global[2] = 0;
    return timed->m_timeSub;
}

// Plays out the death but deletes nothing: takeDamage and update pass a 1 on to onCalc, which
// does. The callback comes last, when the drops have been made and cleared.
int32_t EnemyInf::die() {
    const Vec3& p = m_final.m_pos;
    if (m_deathSound >= 0) g_soundCtrl.playSEPan(m_deathSound, p.x);
    if (m_deathEffect >= 0 && g_sprtCtrl != nullptr && g_enemyCtrlInf != nullptr) {
        const Vec3 at = screenPosition();
        if (SprtGroupInf* file = g_enemyCtrlInf->anim(m_deathEffectAnim))
            g_sprtCtrl->createSprt(kDeathEffectLayer, &at, file, nullptr, m_deathEffect, 0);
    }
    if (m_drop.m_mainKind != 0) spawnItem(m_drop.m_mainKind, p, kDropAngle, kDropSpeed);
    dropItemBurst();
    m_drop.m_mainKind = 0;
    if (m_deathCallback != nullptr) m_deathCallback(this);
    return 1;
}

void EnemyInf::dropItemBurst() {
    float angle = randomAngle();
    const Vec3& p = m_final.m_pos;
    // Counts come from scripts: a burst never places more items than the
    // item manager has regular and special slots for.
    int32_t placed = 0;
    constexpr int32_t kMaxBurst = ItemInf::kRegularCount + ItemInf::kSpecialCount;
    for (int32_t kind = 1; kind <= EnemyDropInf::kKinds; ++kind) {
        for (int32_t n = 0; n < m_drop.m_count[kind] && placed < kMaxBurst; ++n, ++placed) {
            // Items lie between half and the full burst size from the centre. The angle then moves
            // on by 90 degrees, give or take up to 45, which puts items that follow one another on
            // different sides.
            const float r = 0.5f + 0.5f * g_rand.getFloat();
            const Vec3 at = {p.x + cosFloat(angle) * m_drop.m_burstWidth * r, p.y + sinFloat(angle) * m_drop.m_burstHeight * r,
                             p.z};
            spawnItem(kind, at, kDropAngle, kDropSpeed);
            angle = normalizeAngle(angle + kPi / 2.0f + g_rand.getFloatSigned() * kPi / 4.0f);
        }
    }
    for (int32_t& c : m_drop.m_count) c = 0;
}

void EnemyInf::dropItems() {
    if (m_drop.m_mainKind != 0) spawnItem(m_drop.m_mainKind, m_final.m_pos, kDropAngle, kDropSpeed);
    dropItemBurst();
    m_drop.m_mainKind = 0;
}

void EnemyInf::updatePosition() {
    const Vec3 sum = vec3Add(m_abs.m_pos, m_rel.m_pos);
    // The velocity becomes the way from the last final position to the new sum, so it holds the
    // real movement whatever mix of motions made it; stepMoveAnim takes its direction from it.
    m_final.m_vel = vec3Sub(sum, m_final.m_pos);
    m_final.step();
    if (m_flags & ENEMY_LIMITED) {
        Vec3& p = m_final.m_pos;
        const float x0 = m_limitCentre.x - m_limitSize.x / 2.0f, x1 = m_limitCentre.x + m_limitSize.x / 2.0f;
        const float y0 = m_limitCentre.y - m_limitSize.y / 2.0f, y1 = m_limitCentre.y + m_limitSize.y / 2.0f;
        if (p.x < x0) p.x = x0;
        if (p.x > x1) p.x = x1;
        if (p.y < y0) p.y = y0;
        if (p.y > y1) p.y = y1;
        // Carries the clamp back into m_abs so that the two parts still add up to the final
        // position. Otherwise m_abs would run on beyond the limit and the enemy would stick to the
        // edge until it came back.
        m_abs.m_pos = vec3Sub(m_final.m_pos, m_rel.m_pos);
    }
}

void EnemyInf::stepInterps() {
    // Most enemies fly without interpolators: their checks would each read
    // a cache line of their own for nothing.
    if (m_interpsIdle) {
        m_abs.calcVelocity();
        m_rel.calcVelocity();
        return;
    }
    struct Pair {
        MoveInf* move;
        InterpInf<Vec2>* angle;
        InterpInf<Vec2>* radius;
    };
    for (const Pair& m : {Pair{&m_abs, &m_absAngleInterp, &m_absRadiusInterp}, Pair{&m_rel, &m_relAngleInterp, &m_relRadiusInterp}}) {
        if (m.angle->isRunning()) {
            const Vec2 v = m.angle->step();
            if ((m.move->m_flags & (MOVE_POLAR | MOVE_ELLIPSE)) == 0) m.move->setAngle(v.x);
            m.move->m_speed = v.y;
        }
        if (m.radius->isRunning()) {
            const Vec2 v = m.radius->step();
            m.move->m_radius = v.x;
            m.move->m_radiusSpeed = v.y;
        }
    }
    // A running position interpolator gives a place, not a speed: the difference becomes the
    // velocity, and the step in update then goes there.
    if (m_absPosInterp.isRunning()) m_abs.m_vel = vec3Sub(m_absPosInterp.step(), m_abs.m_pos);
    else m_abs.calcVelocity();
    if (m_relPosInterp.isRunning()) m_rel.m_vel = vec3Sub(m_relPosInterp.step(), m_rel.m_pos);
    else m_rel.calcVelocity();
    // Whoever starts one of the six must clear m_interpsIdle, or the early return above keeps it
    // from running.
    m_interpsIdle = !m_absPosInterp.isRunning() && !m_relPosInterp.isRunning() && !m_absAngleInterp.isRunning() &&
                    !m_absRadiusInterp.isRunning() && !m_relAngleInterp.isRunning() && !m_relRadiusInterp.isRunning();
}

// Drops the running script state and enters the sub. Nothing of the sub is executed here:
// takeDamage runs it at once, update leaves it to the next frame.
void EnemyInf::restartAt(const char* sub) {
    m_timer.set(0);
    initContext();
    setMainSub(sub);
}

void EnemyInf::stepBossMarker() {
    if ((m_flags & ENEMY_BOSS) == 0 || (m_flags & ENEMY_INTANGIBLE) != 0 || g_sprtCtrl == nullptr) return;
    const int32_t card = runningCard();
    // On cards 103 to 112 a bomb puts a marker on the boss and widens its hit box to 192, while
    // takeDamage lets it lose no life. When that ends, the marker gets interrupt 1 and its id is
    // forgotten, so that the next bomb makes a new one. The box then becomes 48, whatever it was
    // before.
    if (card >= 103 && card <= 112 && bombInEffect() && !playerEnemyFlag()) {
        if (m_markerSprite == 0 && g_enemyCtrlInf != nullptr)
            m_markerSprite = createSprtForEnemy(g_enemyCtrlInf->anim(2), 50, 10);
        g_sprtCtrl->setSprtPosById(m_markerSprite, screenPosition());
        m_hitBox = {192.0f, 192.0f};
    } else if (m_markerSprite != 0) {
        g_sprtCtrl->interruptSprt(m_markerSprite, 1);
        m_markerSprite = 0;
        m_hitBox = {48.0f, 48.0f};
    }
}

// Gathers this frame's hits, scales them down and applies them. Returns 0 when the enemy lives on,
// 1 when it died and -1 when its script ended. The divisions are whole and follow one another: 100
// with the player dying gives 20, and on card 95 with a bomb in effect that becomes 4.
int32_t EnemyInf::takeDamage() {
    int32_t damage = m_damageCallback != nullptr ? m_damageCallback(this)
                     : g_playerInf != nullptr   ? collidePlayerShots(m_final.m_pos, m_hitBox.x, m_hitBox.y)
                                                : 0;
    if (g_playerInf != nullptr && (g_playerInf->m_state == PLAYER_APPEAR || g_playerInf->m_state == PLAYER_DYING))
        damage /= 5;
    if (dialogueRuns()) damage = 0;
    const int32_t card = runningCard();
    if (card >= 93 && card <= 99 && bombInEffect() && !playerEnemyFlag()) damage /= 5;
    if (card >= 103 && card <= 112 && bombInEffect() && isBoss() && !playerEnemyFlag()) return 0;
    if (damage == 0) return 0;
    // Comes after the test for 0, so a hit may be worth nothing and still count as one: 25 / 30 =
    // 0 takes no life, yet ENEMY_HIT is set and the enemy can flash. The same holds while the
    // immunity timer runs.
    if (runningCardFlags() & CARD_BOMB_USED) damage /= 30;
    if ((m_flags & ENEMY_HITS_NO_LIFE) == 0 && m_immunityTimer.current() <= 0) applyDamage(damage);
    // The new phase's sub runs in the same frame. As checkInterrupts has raised life to the
    // threshold, a huge hit stops at the next set phase instead of killing through it.
    if (const char* sub = checkInterrupts()) {
        restartAt(sub);
        if (run(g_gameSpeed.m_speed) != 0) return -1;
    }
    // Death is decided here, on a frame with damage: life brought to 0
    // otherwise (an area cancel) ends the enemy at its next hit.
    if (m_lifeInf.m_life <= 0 && (m_flags & ENEMY_UNDYING) == 0) {
        die();
        return 1;
    }
    m_flags |= ENEMY_HIT;
    return 0;
}

void EnemyInf::collidePlayer() {
    if ((m_flags & (ENEMY_NO_COLLISION | ENEMY_INTANGIBLE | ENEMY_FOLLOW_SCROLL)) != 0) return;
    if (m_noCollisionTimer.current() > 0) return;
    if (m_collisionCallback != nullptr) {
        m_collisionCallback(this);
        return;
    }
    if (g_playerInf == nullptr) return;
    // Half the width serves as the radius; the height plays no part. Result 2 counts as a graze,
    // and the timer test lets it through on one count in three.
    const int32_t r = hitTestPlayerCircle(m_final.m_pos, m_collisionSize.x / 2.0f);
    if ((m_flags & ENEMY_GRAZE) != 0 && r == 2 && m_timer.current() % 3 == 0) addGraze(&g_playerInf->m_pos);
}

void EnemyInf::stepMoveAnim() {
    const float vx = m_final.m_vel.x;
    // The band of 0.03 keeps tiny drifts from switching the picture. The offset is added to the
    // main script: 1 to the left, 2 to the right, 3 back from the left, 4 back from the right.
    // With main script 10, stopping after a move to the left plays 13.
    const int32_t dir = vx < -0.03f ? -1 : vx > 0.03f ? 1 : 0;
    if (dir == m_moveDir) return;
    int32_t offset = 0;
    if (dir == -1) offset = 1;
    else if (dir == 1) offset = 2;
    else offset = m_moveDir == -1 ? 3 : 4;
    m_moveDir = dir;
    if (g_sprtCtrl == nullptr || g_enemyCtrlInf == nullptr) return;
    SprtInf* main = g_sprtCtrl->findSprt(m_sprites[0]);
    if (main == nullptr) return;
    SprtGroupInf* file = main->m_file;
    const Vec3 base = main->m_basePos;
    g_sprtCtrl->deleteSprtByHandle(&m_sprites[0]);
    g_sprtCtrl->createSprt(8, &base, file, &m_sprites[0], wrapAdd(m_mainScript, offset), 0);
}

SprtInf* EnemyInf::placeSprites() {
    if (g_sprtCtrl == nullptr) return nullptr;
    SprtInf* main = nullptr;
    for (int32_t k = 0; k < kSprites - 2; ++k) {
        if (m_sprites[k] == 0) continue;
        SprtInf* s = g_sprtCtrl->findSprt(m_sprites[k]);
        if (s == nullptr) {
            m_sprites[k] = 0;
            continue;
        }
        if (k == 0) main = s;
        Vec3 p = vec3Add(m_final.m_pos, m_sprtOffsets[k]);
        // -1 means no parent. A sprite must not be its own parent, or its position would be added
        // to itself frame after frame.
        const int32_t parent = m_sprtParents[k];
        if (parent >= 0 && parent < kSprites && parent != k) {
            if (SprtInf* ps = g_sprtCtrl->findSprt(m_sprites[parent])) p = vec3Add(p, ps->m_pos);
        }
        if ((m_flags & ENEMY_FOLLOW_SCROLL) == 0) p = {p.x + kScreenX, p.y + kScreenY, p.z};
        s->m_basePos = p;
        if (s->m_flags & SPRT_TURN_WITH_OWNER) s->setRotationZ(m_final.m_angle);
    }
    return main;
}

// The player's homing target: of the enemies it sees, the one farthest
// from the player across the field.
void EnemyInf::offerAsTarget() {
    if ((m_flags & (ENEMY_NO_DAMAGE | ENEMY_INTANGIBLE | ENEMY_FOLLOW_SCROLL | ENEMY_NOT_TARGET)) != 0) return;
    PlayerInf* pl = g_playerInf;
    if (pl == nullptr || pl->m_targetLocked != 0) return;
    // This may be a target from an earlier frame, which relies on ~EnemyInf calling
    // forgetAsTarget. With 40 and 100 as the distances across, the enemy at 100 wins; on a tie the
    // present target stays.
    const EnemyInf* cur = pl->m_target;
    if (cur == nullptr || std::fabs(position().x - pl->m_pos.x) > std::fabs(cur->position().x - pl->m_pos.x))
        pl->m_target = this;
    pl->m_targetSeen = 1;
}

void EnemyInf::forgetAsTarget() {
    if (g_playerInf != nullptr) g_playerInf->forgetEnemy(this);
}

void EnemyInf::stepFlash(SprtInf* main) {
    if (main == nullptr) return;
    const bool every4 = m_timer.current() % 4 == 0;
    // For four calls after a hit flash the tint is off and new hits are passed over, so under
    // steady fire the flash and its sound come once in five frames.
    if (m_flashCount > 0) {
        main->m_flags &= ~SPRT_USE_COLOR2;
        if (isBoss() && g_frontInf != nullptr) g_frontInf->m_bossFlash = 0;
        --m_flashCount;
        return;
    }
    if (m_flags & ENEMY_BLINK) {
        if (every4) {
            main->m_flags |= SPRT_USE_COLOR2;
            main->m_color2 = 0xffff00ffu;
        } else {
            main->m_flags &= ~SPRT_USE_COLOR2;
        }
    }
    const uint32_t cardFlags = runningCardFlags();
    const bool cardRuns = runningCard() >= 0;
    // Decides whether low life is signalled, by sound 36 on a hit and a tint on every fourth
    // count. The limits for the phase's life are 200 and 100 during a card, 900 and 500 otherwise.
    const bool heavy = (isBoss() || (m_flags & ENEMY_BIG_LIFE) != 0) && (cardFlags & CARD_BONUS_FROZEN) == 0;
    if (m_flags & ENEMY_HIT) {
        main->m_flags |= SPRT_USE_COLOR2;
        main->m_color2 = 0xff0000ffu;
        if (isBoss() && g_frontInf != nullptr) g_frontInf->m_bossFlash = 1;
        m_flashCount = 4;
        int32_t sound = 35;
        if (m_hitSound >= 0) sound = m_hitSound;
        else if (heavy && m_lifeInf.m_phaseLife < (cardRuns ? 200 : 900)) sound = 36;
        g_soundCtrl.playSEPan(sound, m_final.m_pos.x);
    } else if (!every4) {
        main->m_flags &= ~SPRT_USE_COLOR2;
    } else if (heavy && m_lifeInf.m_phaseLife < (cardRuns ? 100 : 500)) {
        main->m_flags |= SPRT_USE_COLOR2;
        main->m_color2 = 0xff0000ffu;
    }
}

void EnemyInf::stepAura() {
    RMeshInf* mesh = m_bossRMesh;
    if (mesh == nullptr) return;
    if (m_auraRadius < m_auraTarget) {
        m_auraRadius += 2.0f;
        if (m_auraRadius > m_auraTarget) m_auraRadius = m_auraTarget;
    }
    // Without the render target the mesh has no grid to lay.
    if (mesh->isEmpty()) return;
    const float r = m_auraRadius;
    // Invisible below radius 32 and full from 64, linear in between: r = 48 gives 16 * 255 / 32 =
    // 127.
    const int32_t opacity = r < 32.0f ? 0 : r >= 64.0f ? 255 : static_cast<int32_t>((r - 32.0f) * 255.0f / 32.0f);
    const float side = 2.0f * r + 40.0f;
    const Vec3& p = m_final.m_pos;
    RMeshInf::placeGrid(mesh, p.x - side / 2.0f, p.y - side / 2.0f, side, side);
    const Vec3 centre = screenPosition();
    const bool card111 = runningCard() == 111;
    float ph0 = m_auraPhase[0];
    float ph1 = m_auraPhase[1];
    const uint32_t tint = m_auraColor;
    for (int32_t i = 0; i < mesh->m_columns; ++i) {
        for (int32_t j = 0; j < mesh->m_rows; ++j) {
            sprtVERTEXC* v = mesh->vertex(i, j);
            if (v == nullptr) continue;
            const float dx = v->x - centre.x;
            const float dy = v->y - centre.y;
            const float d = sqrtFloat(dx * dx + dy * dy);
            // The phases move on before the distance test, also for vertices that are then
            // skipped, so the wave depends on the place in the grid and not on the radius.
            ph0 = normalizeAngle(ph0 + kPi / 32.0f);
            ph1 = normalizeAngle(ph1 - kPi / 64.0f);
            if (r <= 0.0f || d >= r) {
                v->color &= 0x00ffffffu;
                continue;
            }
            const float near = 1.0f - d / r;
            // Each channel moves from white toward the tint by the nearness.
            uint32_t c = 0;
            for (int k = 0; k < 3; ++k) {
                const float t = static_cast<float>((tint >> (8 * k)) & 0xff);
                const float ch = 255.0f + (t - 255.0f) * near;
                c |= static_cast<uint32_t>(ch) << (8 * k);
            }
            const uint32_t alpha = card111 ? static_cast<uint32_t>(near * static_cast<float>(opacity))
                                           : static_cast<uint32_t>(opacity);
            v->color = c | (alpha << 24);
            v->x += cosFloat(ph0) * 4.0f * near;
            v->y += sinFloat(ph1) * 4.0f * near;
        }
    }
    m_auraPhase[0] = normalizeAngle(m_auraPhase[0] + kPi / 16.0f);
    m_auraPhase[1] = normalizeAngle(m_auraPhase[1] + kPi / 32.0f);
    RMeshInf::updateStrips(mesh);
}

// Runs one frame of the enemy. 0 keeps it; 1 (died) or -1 (left the field or its script ended)
// makes onCalc delete it, which update does not do itself. ENEMY_UPDATED makes a second call in
// the same frame do nothing.
int32_t EnemyInf::update() {
    if (m_flags & ENEMY_UPDATED) return 0;
    m_flags |= ENEMY_UPDATED;
    m_previous = m_final;

    stepInterps();
    m_abs.step();
    if (m_flags & ENEMY_FOLLOW_SCROLL) vec3AddTo(&m_rel.m_pos, g_mother.m_cameras[2].m_drift);
    m_rel.step();
    updatePosition();

    if (m_sprites[0] != 0 && g_sprtCtrl != nullptr) {
        if (SprtInf* main = g_sprtCtrl->findSprt(m_sprites[0])) {
            m_drawnSize.y = std::fabs(main->m_height * main->m_scale.y);
            m_drawnSize.x = std::fabs(main->m_width * main->m_scale.x);
        } else {
            m_sprites[0] = 0;
        }
    }

    // The field test uses half the drawn height across and half the drawn
    // width down, as the stage scripts were tuned with.
    if ((m_flags & ENEMY_FOLLOW_SCROLL) == 0) {
        const Vec3& p = m_final.m_pos;
        const float h = m_drawnSize.y / 2.0f;
        const float w = m_drawnSize.x / 2.0f;
        // Leaving counts only after the enemy was inside once, so it may be created beyond the
        // edge and fly in. An enemy out at the side is not tested against top and bottom in that
        // frame.
        if (p.x + h < -192.0f || p.x - h > 192.0f) {
            if ((m_flags & ENEMY_WAS_INSIDE) && (m_flags & ENEMY_LEAVE_SIDES) == 0) return -1;
        } else if (p.y + w < 0.0f || p.y - w > 448.0f) {
            if ((m_flags & ENEMY_WAS_INSIDE) && (m_flags & ENEMY_LEAVE_TOP_BOTTOM) == 0) return -1;
        } else {
            m_flags |= ENEMY_WAS_INSIDE;
        }
    }

    if (m_flags & ENEMY_BOMB_SWAP) {
        const bool bomb = bombInEffect();
        // ENEMY_BOMB_SWAPPED remembers the swap; without it the sprite's script would start again
        // on every frame of the bomb. ENEMY_NO_DAMAGE goes on and off together with it.
        if (bomb && (m_flags & ENEMY_BOMB_SWAPPED) == 0) {
            m_mainScript = m_bombScript;
            if (g_sprtCtrl != nullptr) g_sprtCtrl->restartScriptById(&m_sprites[0], m_mainScript);
            m_flags |= ENEMY_BOMB_SWAPPED | ENEMY_NO_DAMAGE;
        } else if (!bomb && (m_flags & ENEMY_BOMB_SWAPPED) != 0) {
            m_mainScript = m_savedScript;
            if (g_sprtCtrl != nullptr) g_sprtCtrl->restartScriptById(&m_sprites[0], m_mainScript);
            m_flags &= ~(ENEMY_BOMB_SWAPPED | ENEMY_NO_DAMAGE);
        }
    }

    if (run(g_gameSpeed.m_speed) != 0) return -1;
    if (m_afterScript != nullptr && m_afterScript(this) != 0) return -1;

    stepBossMarker();

    // The hit mark is this frame's alone, also when the enemy takes no damage.
    m_flags &= ~ENEMY_HIT;
    if ((m_flags & (ENEMY_NO_DAMAGE | ENEMY_INTANGIBLE)) == 0) {
        const int32_t r = takeDamage();
        if (r != 0) return r;
    }
    // Stands outside the damage block, so it also ends an enemy that takes no damage.
    if (m_lifeInf.m_flags & EnemyLifeInf::kDieNow) {
        die();
        return 1;
    }
    // Catches what takeDamage did not see: timeouts, and life changed on a frame without a hit.
    // The sub begins with the next frame's run.
    if (const char* sub = checkInterrupts()) restartAt(sub);

    collidePlayer();
    if (m_flags & ENEMY_MOVE_ANIM) stepMoveAnim();
    // Placing the sprites finds the main one, which nothing between here
    // and the flash deletes.
    SprtInf* main = placeSprites();
    offerAsTarget();
    stepFlash(main);
    stepAura();

    if (m_immunityTimer.current() > 0) m_immunityTimer.add(-1.0f);
    if (m_noCollisionTimer.current() > 0) m_noCollisionTimer.add(-1.0f);
    m_timer.step();
    return 0;
}
