#pragma once
// Items: the pickups enemies drop and cancelled bullets and lasers leave.
//
// ItemInf (one instance during a game, g_itemInf) keeps every item in one
// array of fixed slot ranges: regular items first-free in 0..599, the Vog's
// tokens and rewards first-free in 600..615, and the cancel items in a ring
// of 2,048 slots (616..2663) walked by a cursor, so a burst of bullet
// cancels never searches and never pushes out anything else. Its calc task
// (priority 22) moves the items, flies them to the player or the Vog, tests
// the player's pickup and attraction boxes and applies their effect on the
// game state; its draw task (priority 27) draws them, or their indicator
// while they are above the field. Sprites come from the bullet animation
// file (slot 6).

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "core/sprtanim.hpp"
#include "platform/gfx/math.hpp"

// Item kinds. A kind outside 1..18 (from enemy data) creates nothing.
enum ItemKind : int32_t {
    ITEM_POWER = 1,
    ITEM_POINT = 2,
    ITEM_BIG_POWER = 3,
    ITEM_LIFE_PIECE = 4,
    ITEM_BOMB_PIECE = 5,
    ITEM_LIFE = 6,
    ITEM_BOMB = 7,
    ITEM_FULL_POWER = 8,
    ITEM_CANCEL = 9,
    ITEM_TOKEN_RED = 10,      // 10..12 tokens of a fixed colour
    ITEM_TOKEN_BLUE = 11,
    ITEM_TOKEN_GREEN = 12,
    ITEM_TOKEN_CYCLE_RED = 13,  // 13..15 tokens that change colour while they blink
    ITEM_TOKEN_CYCLE_BLUE = 14,
    ITEM_TOKEN_CYCLE_GREEN = 15,
    ITEM_REWARD_POWER = 16,   // the Vog's rewards
    ITEM_REWARD_POINT = 17,
    ITEM_REWARD_BOTH = 18,
};

// Item states.
enum ItemState : int32_t {
    ITEMST_FREE = 0,
    ITEMST_FALLING = 1,
    ITEMST_THROWN = 2,     // a cancel item after its delay
    ITEMST_COLLECTED = 3,  // flying to the player
    ITEMST_ATTRACTED = 4,  // flying to the player, slower start
    ITEMST_DELAYED = 5,    // a cancel item not yet visible
    ITEMST_TOKEN = 6,
    ITEMST_VOG = 7,        // pulled to the Vog
    ITEMST_REWARD = 8,
};

// A cancelled bullet or laser segment leaves a cancel item launched this way.
constexpr float kCancelItemAngle = -1.5707964f;  // straight up
constexpr float kCancelItemSpeed = 0.6f;

// The point value in points (the stored hundredths / 100), rounded down to a
// multiple of 10: what point items and rewards are worth.
int32_t itemPointValue();
// a + b held within 32 bits (reward values).
int32_t saturatedSum(int64_t a, int64_t b);

struct ItemDataInf {
    SprtInf m_sprite;          // main sprite
    SprtInf m_indicator;       // shown at the top while the item is above the field
    int32_t m_glowId;          // token glow, reward body or sparkle (a world sprite); 0 none
    platform::Vec3 m_pos;
    platform::Vec3 m_vel;
    float m_rewardSpeed;       // homing speed of a reward
    TimerInf m_age;
    TimerInf m_blink;          // tokens
    int32_t m_state;           // ItemState
    int32_t m_kind;            // ItemKind
    int32_t m_variant;         // 9 for cancel items, else 0
    int32_t m_shownAsIndicator;
    float m_collectSpeed;      // states 3, 4 and 7
    int32_t m_delay;           // frames before a cancel item shows
    int32_t m_near;            // a token with the player within 60 pixels
    int32_t m_rewardScoreMode; // -1, 0 .. 3 (the Vog's colour)
    int32_t m_rewardPowerCount;
    int32_t m_rewardIntFactor;
    float m_rewardFloatFactor;
};

struct ItemInf;
extern ItemInf* g_itemInf;

struct ItemInf : ManagerInf<ItemInf, g_itemInf> {
    static constexpr int32_t kCalcPriority = 22;
    static constexpr int32_t kDrawPriority = 27;

    static constexpr int32_t kRegularFirst = 0;
    static constexpr int32_t kRegularCount = 600;
    static constexpr int32_t kSpecialFirst = 600;
    static constexpr int32_t kSpecialCount = 16;
    static constexpr int32_t kCancelFirst = 616;
    static constexpr int32_t kCancelCount = 2048;
    static constexpr int32_t kSlotCount = kCancelFirst + kCancelCount;  // 2664

    // Registers both tasks inactive; 0.
    int32_t initialize();
    // Releases every item's sprites and its glow.
    ~ItemInf();

    // Creates an item of `kind` at a play-field position, launched by polar
    // (angle, speed). Returns the slot used, the end of the searched range
    // when it is full (a busy ring slot for a cancel item), or -1 for a kind
    // outside 1..18 (nothing is created).
    int32_t spawn(int32_t kind, const platform::Vec3& pos, float angle, float speed);
    // Frees every item (stage start).
    void clearAll();

    // Pickup effects (also used by the rewards).
    void collectPower(ItemDataInf* item);
    void collectVogToken(int32_t colour, ItemDataInf* item);  // colour 0..2

    // Items of a state now (tests, the benchmark).
    int32_t countLive() const;
    ItemDataInf* item(int32_t slot) { return slot >= 0 && slot < kSlotCount ? &m_items[slot] : nullptr; }

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    uint32_t m_flags;
    ItemDataInf m_items[kSlotCount];
    int32_t m_liveCount;             // counted by the last calc
    int32_t m_inUse = 0;             // slots not free: kept by spawn, freeItem and clearAll
    // One bit a slot, set while it is not free (kept by the same three):
    // the calc and the first-free searches read it instead of the states
    // of records a few kilobytes apart, most of them free.
    static constexpr int32_t kBusyWords = (kSlotCount + 63) / 64;
    uint64_t m_busy[kBusyWords] = {};
    int32_t m_cancelCursor;          // 0..2047
    int32_t m_cancelSpawnedThisFrame;
    int32_t m_tokensSpawned;         // its parity picks a token's direction

private:
    // The first slot from `from` on whose bit is set; kSlotCount when none.
    int32_t nextBusy(int32_t from) const;
    // The first slot of first..first+count-1 whose bit is clear; first+count
    // when all are set.
    int32_t firstFree(int32_t first, int32_t count) const;
    ItemDataInf* takeSlot(int32_t slot);
    void freeItem(ItemDataInf* item);
    void pickUp(ItemDataInf* item);
    void calcItem(ItemDataInf* item);
};
