/*
 * Runs the items dropped during a stage from a fixed pool of slots. A spawn picks a slot range by
 * kind and sets the starting state; the calc task then walks the busy slots and moves each item
 * from state to state until the player, the Vog or the edge of the field ends it. The busy bits,
 * the in-use count and the slot states must agree, so slots are taken through takeSlot and given
 * back through freeItem or clearAll. Score, power, pieces and rank go to the global game state,
 * while glows and reward bodies are world sprites known only by id.
 */
#include "game/play/item.hpp"

#include <algorithm>
#include <bit>

#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/player.hpp"
#include "game/play/smollscore.hpp"
#include "game/play/vog.hpp"

ItemInf* g_itemInf = nullptr;

namespace {

using platform::Vec3;

constexpr int32_t kAnimSlot = 6;  // bullet.anm holds every item sprite
constexpr int32_t kWorldLayer = 23;
// The item kind is added to this base and to the indicator base, so the order of the kinds must
// match the order of the scripts in the animation file.
constexpr int32_t kMainScriptBase = 165;
constexpr int32_t kIndicatorScriptBase = 185;
constexpr int32_t kSparkleScript = 100;
// Takes a colour counted from 0, so the three colours use scripts 201 to 203.
constexpr int32_t kTokenFlyScriptBase = 201;
constexpr int32_t kTokenGlowScript = 211;

// Sound effects.
constexpr int kSePickup = 38;
constexpr int kSeReward = 39;
constexpr int kSeSparkle = 50;
constexpr int kSeLevel = 13;
constexpr int kSeTokenColour = 53;
constexpr int kSeToken = 55;

// Pop-up colours (ARGB).
constexpr uint32_t kPopWhite = 0xFFFFFFFF;
constexpr uint32_t kPopYellow = 0xFFFFFF00;
constexpr uint32_t kPopGreen = 0xFF40FF40;
constexpr uint32_t kPopLevel = 0xFFFFFF40;
constexpr uint32_t kPopToken = 0xFF80FF80;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Above this line the player collects every falling item.
constexpr float kCollectLineY = 128.0f;
constexpr float kLostY = 472.0f;

SprtGroupInf* bulletAnim() { return g_sprtCtrl ? g_sprtCtrl->anim(kAnimSlot) : nullptr; }

float gameSpeed() { return g_gameSpeed.m_speed; }

bool dialogueRunning() { return g_frontInf && g_frontInf->isMsgRunning(); }

// The game object's flags that stop the stage managers: 0x1, 0x4 (loading)
// and 0x400.
bool managersHalted() { return g_gameInf && (g_gameInf->m_flags & 0x405u) != 0; }
bool drawHalted() { return g_gameInf && (g_gameInf->m_flags & GameInf::kFlagLoading) != 0; }

// All four edges are compared: items lie on every side of the player's
// boxes, and a branch per edge would be a guess missed half the time.
bool insideBox(const Vec3& p, const PlayerBoxInf& b) {
    // The edges count as inside and z is ignored. The single & evaluates all four comparisons
    // without a short-circuit branch.
    return (int{p.x >= b.m_min.x} & int{p.x <= b.m_max.x} & int{p.y >= b.m_min.y} & int{p.y <= b.m_max.y}) != 0;
}

void popUp(int32_t value, const Vec3& pos, uint32_t colour) {
    if (g_smollScoreInf) g_smollScoreInf->add(value, pos, colour);
}

void panSE(int id, float x) { g_soundCtrl.playSEPan(id, x); }

// The point value is kept in hundredths, so 100000 here is worth 1000 points. Only the upper limit
// is applied.
void addPointValue(int32_t hundredths) {
    GameStateInf& gs = g_gameStateInf;
    gs.m_pointValue = std::min(gs.m_pointValue + hundredths, gs.m_pointValueMax);
}

float pullSpeed() { return g_playerInf ? g_playerInf->itemPullSpeed() : 0.0f; }

// Velocities are in pixels per frame at game speed 1; at speed 0.5 the same velocity covers half
// the distance.
void moveItem(ItemDataInf* item) {
    const float gs = gameSpeed();
    item->m_pos.x += item->m_vel.x * gs;
    item->m_pos.y += item->m_vel.y * gs;
    item->m_pos.z += item->m_vel.z * gs;
}

void setVelocity(ItemDataInf* item, float angle, float speed) {
    const platform::Vec2 v = polarToXY(angle, speed);
    item->m_vel = {v.x, v.y, 0.0f};
}

// Clearing the id makes a second call harmless, and it is cleared even when there is no sprite
// controller left to delete from.
void deleteGlow(ItemDataInf* item) {
    if (g_sprtCtrl && item->m_glowId != 0) g_sprtCtrl->deleteSprtById(item->m_glowId);
    item->m_glowId = 0;
}

// Returns 0 when the controller, the animation or the script is absent. Id 0 means "no sprite"
// throughout, so callers can store the result unchecked.
int32_t createWorldSprite(const Vec3& fieldPos, int32_t script) {
    int32_t id = 0;
    SprtGroupInf* anim = bulletAnim();
    if (g_sprtCtrl && anim && anim->hasScript(script)) {
        g_sprtCtrl->createSprt(kWorldLayer, &fieldPos, anim, &id, script, SPRTCREATE_FIELD);
    }
    return id;
}

// The colour 1..3 of a token kind.
int32_t tokenColour(int32_t kind) { return kind >= ITEM_TOKEN_CYCLE_RED ? kind - 12 : kind - 9; }

}  // namespace

// Adds in 64 bits and clamps to the int32 range. The reward pay-out passes an int32 and a product
// of two int32 values, whose sum cannot overflow 64 bits.
int32_t saturatedSum(int64_t a, int64_t b) {
    const int64_t v = a + b;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

namespace {

bool isToken(int32_t kind) { return kind >= ITEM_TOKEN_RED && kind <= ITEM_TOKEN_CYCLE_GREEN; }
bool isReward(int32_t kind) { return kind >= ITEM_REWARD_POWER && kind <= ITEM_REWARD_BOTH; }

// The script of a kind's sprite. A kind outside the table may name a script
// the file does not have (the bind leaves that sprite hidden); one whose
// number would pass the int32 range names none.
int32_t kindScript(int32_t kind, int32_t base) {
    // The addition is done in 64 bits because kind can be any int32; adding in 32 bits could
    // overflow.
    const int64_t n = int64_t{kind} + base;
    return n > INT32_MAX ? -1 : static_cast<int32_t>(n);
}

}  // namespace

// Turns hundredths into points and rounds down to a multiple of ten: 123456 becomes 1234, then
// 1230.
int32_t itemPointValue() { return g_gameStateInf.m_pointValue / 100 / 10 * 10; }

int32_t ItemInf::initialize() {
    m_flags = 0x2;
    addCalcTask(&ItemInf::onCalc, kCalcPriority);
    addDrawTask(&ItemInf::onDraw, kDrawPriority);
    return 0;
}

// Walks all slots, not just the busy ones, because freeItem leaves a slot's vertex blocks and glow
// id as they were.
ItemInf::~ItemInf() {
    for (ItemDataInf& item : m_items) {
        item.m_sprite.freeVertexBlock();
        item.m_indicator.freeVertexBlock();
        deleteGlow(&item);
    }
}

// Gives the first busy slot at or after from, or kSlotCount when there is none, which is what ends
// the walks in onCalc and onDraw.
int32_t ItemInf::nextBusy(int32_t from) const { return std::min(nextSetBit(m_busy, from), kSlotCount); }

// Searches the busy bits a word at a time for a free slot in [first, first + count) and returns
// the end of that range when it is full.
int32_t ItemInf::firstFree(int32_t first, int32_t count) const {
    const int32_t end = first + count;
    for (int32_t w = first / 64; w * 64 < end; ++w) {
        uint64_t free = ~m_busy[w];
        // Hides the slots below the range in its first word. With first = 70 the search starts in
        // word 1 and the mask clears bits 0 to 5, so slots 64 to 69 are not offered.
        if (w == first / 64) free &= ~uint64_t{0} << (first % 64);
        if (free == 0) continue;
        const int32_t slot = w * 64 + std::countr_zero(free);
        // The last word may reach past the range, so a free bit found there can belong to the next
        // range and must count as full.
        return slot < end ? slot : end;
    }
    return end;
}

// Marks the slot busy but leaves its state alone. The caller must set a state other than
// ITEMST_FREE, or freeItem would not count the slot back.
ItemDataInf* ItemInf::takeSlot(int32_t slot) {
    ++m_inUse;
    m_busy[slot / 64] |= uint64_t{1} << (slot % 64);
    return &m_items[slot];
}

void ItemInf::freeItem(ItemDataInf* item) {
    // The state is tested before it is overwritten, so freeing a slot that is already free does
    // not lower the count twice.
    if (item->m_state != ITEMST_FREE) --m_inUse;
    const auto slot = item - m_items;
    m_busy[slot / 64] &= ~(uint64_t{1} << (slot % 64));
    // Position, kind and glow id are left in place; callers still read them after this call for
    // the sound and the glow.
    item->m_state = ITEMST_FREE;
    item->m_age.reset();
}

void ItemInf::clearAll() {
    for (ItemDataInf& item : m_items) {
        item.m_sprite.zeroFill();
        item.m_indicator.zeroFill();
        // A reward's body and a token's glow are world sprites of their own:
        // forgotten here, they would stay where their item was for good.
        deleteGlow(&item);
        item.m_state = ITEMST_FREE;
        item.m_kind = 0;
    }
    m_liveCount = 0;
    m_inUse = 0;
    for (uint64_t& w : m_busy) w = 0;
    m_cancelCursor = 0;
    m_cancelSpawnedThisFrame = 0;
    m_tokensSpawned = 0;
}

// Counts every occupied slot afresh. m_liveCount differs: it holds only the items that reached the
// end of calcItem in the last walk, so delayed ones are missing from it.
int32_t ItemInf::countLive() const {
    int32_t n = 0;
    for (const ItemDataInf& item : m_items) n += item.m_state != ITEMST_FREE ? 1 : 0;
    return n;
}

// Returns the slot used. When nothing could be spawned the result depends on the kind: kSlotCount
// for a cancel item, otherwise the end of the slot range that was searched.
int32_t ItemInf::spawn(int32_t kind, const Vec3& pos, float angle, float speed) {
    // Kinds come from enemy scripts and drop tables: one outside the table
    // is a regular item with no effect of its own (below).
    SprtGroupInf* anim = bulletAnim();

    if (kind == ITEM_CANCEL) {
        const int32_t slot = kCancelFirst + m_cancelCursor;
        // The cursor moves on even if this slot turns out to be busy, so the next cancel item
        // tries another slot instead of meeting the same one again.
        m_cancelCursor = (m_cancelCursor + 1) % kCancelCount;
        ItemDataInf* item = &m_items[slot];
        // A ring slot still in use keeps its item: the new one is dropped.
        if (item->m_state != ITEMST_FREE) return kSlotCount;
        const int32_t cursor = slot - kCancelFirst;
        // Large bursts appear over more frames, so they do not all show at once.
        if (m_cancelSpawnedThisFrame < 256) {
            // The low bits of the cursor spread neighbours over different frames. The first 256 of
            // a frame get delays of 0 to 3; the 300th, with 299 spawned before it, gets 4 to 11.
            item->m_delay = cursor & 3;
        } else if (m_cancelSpawnedThisFrame < 512) {
            item->m_delay = (cursor & 7) + 4;
        } else if (m_cancelSpawnedThisFrame < 1024) {
            item->m_delay = (cursor & 15) + 8;
        } else {
            item->m_delay = (cursor & 31) + 16;
        }
        ++m_cancelSpawnedThisFrame;
        takeSlot(slot);
        item->m_state = ITEMST_DELAYED;
        item->m_kind = ITEM_CANCEL;
        item->m_variant = ITEM_CANCEL;
        item->m_pos = pos;
        setVelocity(item, angle, speed);
        item->m_age.reset();
        item->m_glowId = 0;
        item->m_collectSpeed = 0;
        item->m_shownAsIndicator = 0;
        // Not drawn until its delay has run out.
        item->m_sprite.zeroFill();
        item->m_indicator.zeroFill();
        return slot;
    }

    if (isToken(kind)) {
        // Counted before a slot is looked for, so the sound plays and the left-right alternation
        // advances even when the token range is full.
        ++m_tokensSpawned;
        panSE(kSeToken, pos.x);
        const int32_t slot = firstFree(kSpecialFirst, kSpecialCount);
        if (slot == kSpecialFirst + kSpecialCount) return slot;
        ItemDataInf* item = takeSlot(slot);
        item->m_state = ITEMST_TOKEN;
        item->m_kind = kind;
        item->m_variant = 0;
        item->m_pos = {std::clamp(pos.x, -192.0f, 192.0f), pos.y, pos.z};
        // Tokens alternate between down-right and down-left.
        setVelocity(item, (m_tokensSpawned % 2 == 0) ? kPi / 4.0f : 3.0f * kPi / 4.0f, 1.5f);
        item->m_age.reset();
        item->m_blink.reset();
        item->m_near = 0;
        item->m_glowId = 0;
        item->m_shownAsIndicator = 0;
        item->m_sprite.setupScript(anim, kind + kMainScriptBase);
        item->m_sprite.setColor(kOpaqueWhite);
        item->m_indicator.zeroFill();
        return slot;
    }

    if (isReward(kind)) {
        const int32_t slot = firstFree(kSpecialFirst, kSpecialCount);
        if (slot == kSpecialFirst + kSpecialCount) return slot;
        ItemDataInf* item = takeSlot(slot);
        item->m_state = ITEMST_REWARD;
        item->m_kind = kind;
        item->m_variant = 0;
        // Unlike the other kinds, a reward is also kept from starting above the top of the field.
        item->m_pos = {std::clamp(pos.x, -192.0f, 192.0f), std::max(pos.y, 0.0f), pos.z};
        item->m_vel = {};
        item->m_rewardSpeed = 0;
        item->m_age.reset();
        item->m_shownAsIndicator = 0;
        // Slots are reused, so an earlier reward's values must not remain. While the mode stays 0,
        // picking the reward up plays its sound but pays nothing; the pay-out has to be filled in
        // after the spawn.
        item->m_rewardScoreMode = 0;
        item->m_rewardPowerCount = 0;
        item->m_rewardIntFactor = 0;
        item->m_rewardFloatFactor = 0;
        // The body is a world sprite of its own; the item's sprites stay hidden.
        item->m_sprite.zeroFill();
        item->m_indicator.zeroFill();
        item->m_glowId = createWorldSprite(item->m_pos, kind + kMainScriptBase);
        return slot;
    }

    const int32_t slot = firstFree(kRegularFirst, kRegularCount);
    if (slot == kRegularFirst + kRegularCount) return slot;
    ItemDataInf* item = takeSlot(slot);
    item->m_state = ITEMST_FALLING;
    item->m_kind = kind;
    item->m_variant = 0;
    item->m_pos = {std::clamp(pos.x, -192.0f, 192.0f), pos.y, pos.z};
    setVelocity(item, angle, speed);
    item->m_age.reset();
    item->m_collectSpeed = 0;
    item->m_shownAsIndicator = 0;
    item->m_glowId = 0;
    // Tests a range, so the life and bomb kinds must stay next to each other in the enumeration.
    if (kind >= ITEM_LIFE_PIECE && kind <= ITEM_BOMB) {
        item->m_glowId = createWorldSprite(item->m_pos, kSparkleScript);
        panSE(kSeSparkle, item->m_pos.x);
    }
    item->m_sprite.setupScript(anim, kindScript(kind, kMainScriptBase));
    item->m_indicator.setupScript(anim, kindScript(kind, kIndicatorScriptBase));
    item->m_sprite.setColor(kOpaqueWhite);
    return slot;
}

// Also called once per unit by the reward pay-out, so each unit is tested against the maximum
// separately: some may raise the power and the rest turn into score.
void ItemInf::collectPower(ItemDataInf* item) {
    GameStateInf& gs = g_gameStateInf;
    if (gs.m_power >= gs.m_maxPower) {
        gs.addScore(10);
        popUp(100, item->m_pos, kPopWhite);
        return;
    }
    if (gs.addPower(1) != 0) {
        if (g_playerInf) g_playerInf->updateOptions();
        popUp(-1, item->m_pos, kPopLevel);
        panSE(kSeLevel, item->m_pos.x);
        gs.addRank(12);
    }
}

// Colour counts from 0 here because it selects a script, while the token slots hold 1 to 3 with 0
// for empty; hence the + 1 on the push.
void ItemInf::collectVogToken(int32_t colour, ItemDataInf* item) {
    GameStateInf& gs = g_gameStateInf;
    VogTokenInf& tokens = gs.m_tokens;
    if (tokens.m_count >= 3) {
        // With three tokens already held, the new one is turned into 1000 points of point value.
        addPointValue(100000);
        popUp(1000, item->m_pos, kPopToken);
        return;
    }
    item->m_sprite.m_flags &= ~SPRT_VISIBLE;
    item->m_indicator.m_flags &= ~SPRT_VISIBLE;
    const int32_t id = createWorldSprite(item->m_pos, kTokenFlyScriptBase + colour);
    // Read before the push, so it is the index the new token will take.
    int32_t slot = tokens.m_count;
    tokens.push(colour + 1);
    if (tokens.m_displayState == 4) --slot;
    if (g_sprtCtrl && id != 0) {
        if (SprtInf* s = g_sprtCtrl->findSprt(id)) {
            // The sprite sits at the item (its base position); its own
            // position carries it to the panel's token slot.
            const Vec3 to{52.0f + 21.0f * float(slot) - s->m_basePos.x, 440.0f - s->m_basePos.y, 0.0f};
            s->startMoveInterp(15, 4, Vec3{0.0f, 0.0f, 0.0f}, to);
        }
    }
    // The slot may have been lowered to -1 above, when no token was held before the push, so it is
    // clamped to the three panel places.
    if (g_frontInf) g_frontInf->showTokens(std::clamp(slot, 0, 2));
}

// Applies the effect of the item's kind, then frees the slot. A kind without a case here is still
// freed and still makes the pick-up sound.
void ItemInf::pickUp(ItemDataInf* item) {
    GameStateInf& gs = g_gameStateInf;
    const int32_t kind = item->m_kind;
    switch (kind) {
    case ITEM_POWER:
        collectPower(item);
        break;
    case ITEM_POINT: {
        const int32_t pv = itemPointValue();
        int32_t value;
        uint32_t colour;
        const float py = g_playerInf ? g_playerInf->m_pos.y : 0.0f;
        // Full value is paid above the line, and also to an item in the collected state wherever
        // the player is. An attracted item caught below the line gets the reduced value.
        if (py < kCollectLineY || item->m_state == ITEMST_COLLECTED) {
            value = pv == 0 ? 10 : pv;
            colour = kPopYellow;
        } else {
            // Worth less the lower the player caught it.
            const int32_t a = 3 * pv / 4;
            const int32_t below = static_cast<int32_t>(py) - 128;
            // With a point value of 10000 and the player at y = 353, a is 7500 and below is 225,
            // so half of it is lost and 3750 is paid. Just at the line the value is three
            // quarters, and it is not less than 10 anywhere.
            value = std::max((a - a * below / 450) / 10 * 10, 10);
            colour = kPopWhite;
        }
        gs.addScore(value);
        popUp(value, item->m_pos, colour);
        break;
    }
    case ITEM_BIG_POWER:
    case ITEM_FULL_POWER: {
        const bool big = kind == ITEM_BIG_POWER;
        if (gs.m_power >= gs.m_maxPower) {
            addPointValue(big ? 20000 : 10000);
            popUp(big ? 200 : 100, item->m_pos, kPopGreen);
            panSE(kSeLevel, item->m_pos.x);
        }
        if (gs.addPower(big ? gs.m_powerPerLevel : gs.m_maxPower) != 0) {
            if (g_playerInf) g_playerInf->updateOptions();
            popUp(-1, item->m_pos, kPopLevel);
            panSE(kSeLevel, item->m_pos.x);
            gs.addRank(big ? 24 : 12);
        }
        break;
    }
    case ITEM_LIFE_PIECE:
        // A life piece taken while none are held counts as two.
        gs.addLifePiece(gs.m_lifePieces == 0 ? 2 : 1);
        gs.addRank(256);
        break;
    case ITEM_BOMB_PIECE:
        gs.addBombPiece();
        gs.addRank(256);
        break;
    case ITEM_LIFE:
        gs.addLife();
        gs.addRank(256);
        break;
    case ITEM_BOMB:
        gs.addBomb();
        gs.addRank(256);
        break;
    case ITEM_CANCEL:
        // A tenth of a point each. As the shown point value is rounded down to tens, it takes 100
        // cancel items to raise it by one step of 10.
        addPointValue(10);
        gs.addScore(10);
        break;
    case ITEM_TOKEN_RED:
    case ITEM_TOKEN_BLUE:
    case ITEM_TOKEN_GREEN:
    case ITEM_TOKEN_CYCLE_RED:
    case ITEM_TOKEN_CYCLE_BLUE:
    case ITEM_TOKEN_CYCLE_GREEN:
        collectVogToken(tokenColour(kind) - 1, item);
        break;
    case ITEM_REWARD_POWER:
    case ITEM_REWARD_POINT:
    case ITEM_REWARD_BOTH: {
        panSE(kSeReward, item->m_pos.x);
        const int32_t mode = item->m_rewardScoreMode;
        if (mode == 0) break;
        for (int32_t i = 0; i < item->m_rewardPowerCount; ++i) collectPower(item);
        const int32_t pv = itemPointValue();
        int32_t value;
        // The counts and factors come from the Vog: the sums saturate.
        if (mode == 1) {
            value = saturatedSum(truncToInt32(float(pv) * float(item->m_rewardPowerCount) * item->m_rewardFloatFactor),
                                 int64_t{pv} * item->m_rewardIntFactor);
        } else {
            value = truncToInt32(float(pv) * float(item->m_rewardIntFactor) * item->m_rewardFloatFactor) / 10 * 10;
        }
        value = std::max(value, 10);
        popUp(value, item->m_pos, kPopYellow);
        gs.addScore(value);
        break;
    }
    default:
        break;
    }
    // Freeing comes first, but the position and glow id survive it and are used just below. The
    // glow gets an interrupt instead of being deleted, leaving its reaction to its script.
    freeItem(item);
    panSE(kSePickup, item->m_pos.x);
    if (g_sprtCtrl && item->m_glowId != 0) g_sprtCtrl->interruptSprt(item->m_glowId, 1);
}

// Runs one frame of one item. A case that breaks goes on to the shared end, where the player may
// collect or attract it and its sprites are stepped; a case that returns skips all of that, as for
// a freed or still delayed item.
void ItemInf::calcItem(ItemDataInf* item) {
    const int32_t startState = item->m_state;
    if (startState == ITEMST_FREE) return;
    PlayerInf* player = g_playerInf;
    const float gs = gameSpeed();
    const Vec3 playerPos = player ? player->m_pos : Vec3{0.0f, 400.0f, 0.0f};
    const int32_t playerState = player ? player->m_state : PLAYER_NORMAL;
    VogInf* vog = g_vogInf;
    // The Vog draws in only power and point items, and only from its 60th frame on.
    const bool vogPulls = vog && vog->m_active && vog->m_enemyId != 0 && vog->m_age.current() >= 60 &&
                          ((vog->m_colour >= VOG_RED && vog->m_colour <= VOG_GREEN) || vog->m_colour == VOG_RAINBOW) &&
                          (item->m_kind == ITEM_POWER || item->m_kind == ITEM_POINT);
    // The speed starts again from 0, so an item already racing towards the player stops before it
    // turns to the Vog.
    auto startPull = [&] {
        item->m_state = ITEMST_VOG;
        item->m_vel = {};
        item->m_collectSpeed = 0;
    };
    auto collectedStep = [&] {
        // Aims afresh each frame, so the item follows a moving player. The speed is raised after
        // the move and takes effect on the next one.
        setVelocity(item, angleToPlayer(item->m_pos), item->m_collectSpeed);
        moveItem(item);
        // Up to 12 pixels a frame: the steps of 0.2 would pass it by float drift.
        if (item->m_collectSpeed < 12.0f) item->m_collectSpeed = std::min(item->m_collectSpeed + 0.2f, 12.0f);
        // A hit player loses the items on their way: they stop and fall from where they are.
        if (playerState == PLAYER_HIT) {
            item->m_vel = {};
            item->m_state = ITEMST_FALLING;
        }
    };
    bool held = false;  // a token near the player keeps its timers

    switch (startState) {
    case ITEMST_DELAYED:
        // A delay of 0 is over at the first calc, and a delay of 3 at the fourth. The body sprite
        // is set up only now, which is what makes the item visible.
        if (--item->m_delay < 0) {
            item->m_state = ITEMST_THROWN;
            item->m_sprite.setupScript(bulletAnim(), item->m_kind + kMainScriptBase);
        }
        return;
    case ITEMST_FALLING:
        // Tested before the collect line, so the Vog wins over the player's automatic collection.
        if (vogPulls) {
            startPull();
            break;
        }
        if ((playerState != PLAYER_DYING && playerState != PLAYER_HIT && playerPos.y < kCollectLineY) ||
            dialogueRunning()) {
            item->m_collectSpeed = pullSpeed();
            item->m_state = ITEMST_COLLECTED;
            break;
        }
        moveItem(item);
        item->m_vel.y += 0.03f * gs;
        // Once falling it drops straight down.
        if (item->m_vel.y >= 0.0f) item->m_vel.x = 0.0f;
        if (item->m_vel.y > 2.0f) item->m_vel.y = 2.0f;
        if (item->m_pos.y > kLostY) {
            freeItem(item);
            return;
        }
        break;
    // A cancel item flies with its starting velocity until gravity has used up its upward speed,
    // then homes in on the player. Thrown up at 1.5 pixels a frame, that takes about 50 frames at
    // game speed 1.
    case ITEMST_THROWN:
        moveItem(item);
        item->m_vel.y += 0.03f * gs;
        if (item->m_vel.y >= 0.0f) {
            item->m_collectSpeed = pullSpeed();
            item->m_state = ITEMST_COLLECTED;
            // Called at once, so the item moves a second time in the frame of the change.
            collectedStep();
        } else if (item->m_pos.y > kLostY) {
            freeItem(item);
            g_gameStateInf.addRank(-4);
            return;
        }
        break;
    case ITEMST_COLLECTED:
    case ITEMST_ATTRACTED:
        if (vogPulls) {
            startPull();
            break;
        }
        collectedStep();
        break;
    case ITEMST_VOG:
        if (vog && vog->m_active) {
            const Vec3 target = vog->position();
            setVelocity(item, vog->angleToVog(item->m_pos), item->m_collectSpeed);
            moveItem(item);
            if (item->m_collectSpeed < 6.0f)
                item->m_collectSpeed += 0.02f + 0.05f * float(vog->m_age.current()) / 600.0f;
            const float dx = target.x - item->m_pos.x, dy = target.y - item->m_pos.y;
            // 324 is 18 squared: the Vog takes the item once it is within 18 pixels.
            if (dx * dx + dy * dy < 324.0f) {
                const int32_t kind = item->m_kind;
                freeItem(item);
                panSE(kSePickup, item->m_pos.x);
                vog->collectItem(kind);
                return;
            }
        } else {
            item->m_vel = {};
            item->m_state = ITEMST_FALLING;
        }
        break;
    case ITEMST_TOKEN: {
        // Pushes the age past the 1200-frame limit below, so during dialogue tokens stop bouncing
        // and drift off the field.
        if (dialogueRunning()) item->m_age.set(10000);
        if (item->m_kind >= ITEM_TOKEN_CYCLE_RED) {
            const float dx = playerPos.x - item->m_pos.x, dy = playerPos.y - item->m_pos.y;
            // 3600 is 60 squared. Within 60 pixels of the player a colour-changing token keeps its
            // colour, and its age stands still too, so it does not time out.
            if (dx * dx + dy * dy <= 3600.0f) {
                held = true;
                // Steps back by one so that the timer reaches 90 again once the player leaves, and
                // the interrupt tied to that frame is sent again.
                if (item->m_blink.current() == 90) item->m_blink.set(89);
                if (!item->m_near) {
                    item->m_sprite.m_pendingInterrupt = 7;
                    item->m_near = 1;
                }
            } else if (item->m_near) {
                item->m_sprite.m_pendingInterrupt = static_cast<int16_t>(item->m_blink.current() < 90 ? 3 : 2);
                item->m_near = 0;
            }
            if (!held) {
                if (item->m_blink.current() == 90 && item->m_blink.changed()) item->m_sprite.m_pendingInterrupt = 2;
                if (item->m_blink.current() > 149) {
                    item->m_blink.reset();
                    // The next colour comes after 150 frames, with green going back to red. The
                    // glow is deleted because it was chosen for the old colour; the choice is made
                    // again further down in this same frame.
                    item->m_kind = item->m_kind == ITEM_TOKEN_CYCLE_GREEN ? ITEM_TOKEN_CYCLE_RED : item->m_kind + 1;
                    SprtGroupInf::setScriptKeepState(&item->m_sprite, item->m_kind + kMainScriptBase, bulletAnim());
                    panSE(kSeTokenColour, item->m_pos.x);
                    deleteGlow(item);
                }
                item->m_blink.step();
            }
        }
        moveItem(item);
        if (item->m_age.current() < 1200) {
            // Turns round only when moving outwards. A token may spawn at x = 192, beyond the
            // bounce line; without the velocity test it would flip back and forth there.
            if ((item->m_pos.x <= -176.0f && item->m_vel.x < 0) || (item->m_pos.x >= 176.0f && item->m_vel.x > 0))
                item->m_vel.x = -item->m_vel.x;
            if ((item->m_pos.y <= 160.0f && item->m_vel.y < 0) || (item->m_pos.y >= 370.0f && item->m_vel.y > 0))
                item->m_vel.y = -item->m_vel.y;
        } else if (item->m_pos.x <= -208.0f || item->m_pos.x >= 208.0f || item->m_pos.y <= -16.0f ||
                   item->m_pos.y >= 464.0f) {
            freeItem(item);
            g_gameStateInf.addRank(-4);
            deleteGlow(item);
            return;
        }
        // A glow shows which token would complete a summon.
        const VogTokenInf& tokens = g_gameStateInf.m_tokens;
        int32_t glow = 0;
        if (tokens.m_count < 3) {
            const int32_t c = tokenColour(item->m_kind);
            const int32_t s1 = tokens.m_slots[0], s2 = tokens.m_slots[1];
            // With red held twice, a red token (colour 1) gets interrupt 7. With colours 1 and 3
            // held, a token of colour 2 completes three different ones and gets 10.
            if (s1 == c && s2 == c) {
                glow = 6 + c;
            } else if (s1 != 0 && s2 != 0 && s1 != s2 && c != s1 && c != s2) {
                glow = 10;
            }
        }
        if (glow == 0) {
            deleteGlow(item);
        } else if (item->m_glowId == 0 || !g_sprtCtrl || !g_sprtCtrl->findSprt(item->m_glowId)) {
            item->m_glowId = createWorldSprite(item->m_pos, kTokenGlowScript);
            if (g_sprtCtrl && item->m_glowId != 0) g_sprtCtrl->interruptSprt(item->m_glowId, glow);
        }
        break;
    }
    case ITEMST_REWARD:
        // The speed is 0 for the first 60 frames, so the reward waits in place, then needs about
        // 60 more to reach the limit of 12.
        setVelocity(item, angleToPlayer(item->m_pos), item->m_rewardSpeed);
        moveItem(item);
        if (item->m_age.current() >= 60 && item->m_rewardSpeed < 12.0f)
            item->m_rewardSpeed = std::min(item->m_rewardSpeed + 0.2f, 12.0f);
        if (playerState == PLAYER_HIT) {
            item->m_vel = {};
            item->m_state = ITEMST_FALLING;
        }
        break;
    default:
        return;
    }
    if (item->m_state == ITEMST_FREE) return;

    if (player && playerState != PLAYER_DYING) {
        // Holds for all states that get this far, so the player can still catch an item that the
        // Vog is drawing in.
        if (insideBox(item->m_pos, player->m_itemCollectBox)) {
            pickUp(item);
            return;
        }
        const int32_t st = item->m_state;
        if (st != ITEMST_COLLECTED && st != ITEMST_ATTRACTED && st != ITEMST_TOKEN && st != ITEMST_VOG &&
            st != ITEMST_REWARD) {
            const PlayerBoxInf& box = player->isFocused() ? player->m_itemAttractFocusBox : player->m_itemAttractBox;
            if (insideBox(item->m_pos, box)) {
                item->m_state = ITEMST_ATTRACTED;
                // Attraction begins at a third of the pull speed and builds up in collectedStep,
                // so it is gentler than collection from above the line.
                item->m_collectSpeed = pullSpeed() / 3.0f;
            }
        }
    }
    if (item->m_sprite.m_flags & SPRT_VISIBLE) item->m_sprite.runScript();
    if (item->m_indicator.m_flags & SPRT_VISIBLE) item->m_indicator.runScript();
    if (item->m_glowId != 0 && g_sprtCtrl) g_sprtCtrl->setSprtFieldPosById(item->m_glowId, item->m_pos);
    if (!held) item->m_age.step();
    ++m_liveCount;
}

int32_t ItemInf::onCalc(void* owner) {
    ItemInf* self = static_cast<ItemInf*>(owner);
    // Reset before the halt test, so the burst count starts at 0 each frame even while the
    // managers are stopped. The live count below keeps its last value then.
    self->m_cancelSpawnedThisFrame = 0;
    if (managersHalted()) return 1;
    self->m_liveCount = 0;
    // Most slots are free (the cancel ring alone has 2,048): the walk goes
    // by the busy bits, not at all while no slot is in use. The bits are
    // read afresh at each step, so an item spawned further on during the
    // walk is met this frame as it would be by a walk over every slot.
    if (self->m_inUse == 0) return 1;
    // The slots in use lie apart, too far for the cache to guess the next:
    // the lines the calc of the next one reads first (its state and motion,
    // and both sprites' step lines) are asked for while this one runs.
    for (int32_t slot = self->nextBusy(0); slot < kSlotCount; slot = self->nextBusy(slot + 1)) {
        if (const int32_t ahead = self->nextBusy(slot + 1); ahead < kSlotCount) {
            const ItemDataInf& next = self->m_items[ahead];
            __builtin_prefetch(&next.m_state, 1);
            __builtin_prefetch(&next.m_pos, 1);
            prefetchSprtForStep(&next.m_sprite);
            prefetchSprtForStep(&next.m_indicator);
        }
        ItemDataInf& item = self->m_items[slot];
        if (item.m_state != ITEMST_FREE) self->calcItem(&item);
    }
    return 1;
}

int32_t ItemInf::onDraw(void* owner) {
    ItemInf* self = static_cast<ItemInf*>(owner);
    if (drawHalted() || !g_sprtCtrl) return 1;
    // Only the slots in use are looked at, in slot order as ever. Each is
    // read in two lines (its state and its sprite's flags) that are rarely in
    // the cache: those of the next slot in use are asked for while this one
    // is drawn, so that the fetches overlap. Drawing takes and frees no slot.
    for (int32_t i = self->nextBusy(0), next = 0; i < kSlotCount; i = next) {
        next = self->nextBusy(i + 1);
        if (next < kSlotCount) {
            __builtin_prefetch(&self->m_items[next].m_state);
            __builtin_prefetch(&self->m_items[next].m_sprite.m_flags);
        }
        ItemDataInf& item = self->m_items[i];
        // Items whose body sprite is hidden are skipped, among them rewards and cancel items still
        // waiting out their delay.
        if (item.m_state == ITEMST_FREE || !(item.m_sprite.m_flags & SPRT_VISIBLE)) continue;
        const Vec3 screen = fieldToScreen(item.m_pos);
        item.m_sprite.m_pos = screen;
        item.m_indicator.m_pos = screen;
        if (screen.y < 8.0f) {
            // Above the field only the indicator shows, at the top, fading in.
            item.m_indicator.m_pos.y = 24.0f;
            // The fade starts at screen y = 8 and is complete at -24. At y = -8 it gives 16 / 32 =
            // 0.5, an alpha of 127.
            const float a = std::min(1.0f, (8.0f - screen.y) / 32.0f);
            item.m_indicator.setAlpha(static_cast<uint8_t>(255.0f * a));
            g_sprtCtrl->drawSprt(&item.m_indicator);
            item.m_shownAsIndicator = 1;
        } else {
            g_sprtCtrl->drawSprt(&item.m_sprite);
            item.m_shownAsIndicator = 0;
        }
    }
    return 1;
}
