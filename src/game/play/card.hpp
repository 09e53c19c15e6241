#pragma once
// Boss cards: a boss's timed attack phase with a name, a number and a
// capture bonus. CardInf runs the card an enemy script declares: the name
// plate and banners, the aura at the boss and the stage's card sprite, the
// attempt counted in the score data's card history, the bonus falling with
// time and paid out on capture, and the card's real duration measured after
// every presented picture.
//
// One instance (g_cardInf) per loaded stage, created by the game object with
// the stage objects. Enemy scripts start and end cards; the player's hit and
// death and every bomb apply the card rule to m_flags and m_bonus; enemies
// read the number and flags; the side panel shows the times.

#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"
#include "platform/gfx/math.hpp"

struct CardInf;
extern CardInf* g_cardInf;

// Bits of CardInf::m_cardFlags.
enum CardFlag : uint32_t {
    CARD_RUNNING = 0x1,
    CARD_CAPTURABLE = 0x2,
    CARD_DIMMED = 0x4,        // name plate and banners dimmed (player near the top)
    CARD_BONUS_FROZEN = 0x8,  // enemy instruction 442
    CARD_AURA_REMOVED = 0x10, // enemy instruction 443
    CARD_BOMB_USED = 0x20,    // a bomb was in effect at the start or in the first 60 frames
    CARD_TIMING = 0x40,       // the real-time measurement runs
};

struct CardInf : ManagerInf<CardInf, g_cardInf> {
    static constexpr int32_t kCalcPriority = 23;
    static constexpr int32_t kDrawPriority = 10;
    static constexpr int32_t kSpriteLayer = 23;
    static constexpr int kNameSize = 64;
    static constexpr int32_t kCardCount = 113;      // card numbers 0-112
    static constexpr int32_t kMaxInitialBonus = 99999999;
    static constexpr int32_t kFallStart = 300;      // card-timer frames before the bonus falls
    static constexpr int32_t kCaptureGrace = 60;    // frames in which a bomb only marks the card

    // --- Life cycle (create() and deleteGlobal() come from ManagerInf)
    int32_t initialize();  // the two tasks, inactive; 0
    ~CardInf();
    void enableTasks();

    // A card starts (enemy instructions 422, 428, 437-439).
    void startCard(const char* name, int32_t number, int32_t duration);
    // The running card ends (enemy instruction 423); nothing without one.
    void endCard();
    // The aura goes (enemy instruction 443).
    void removeAura();
    // After every presented picture: measures the real time of a card.
    void recordCardTime();

    // The encoded form of a card time (seconds 0-999, hundredths 0-99).
    static int32_t encodeCardTime(int32_t seconds, int32_t hundredths);
    // 1 when the encoded time's check value does not match, else 0.
    static int32_t checkCardTime(int32_t encoded);
    // The seconds and hundredths an encoded time holds, unchecked.
    static void decodeCardTimeParts(int32_t encoded, int32_t* seconds, int32_t* hundredths);

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    bool isRunning() const { return (m_cardFlags & CARD_RUNNING) != 0; }

    // --- State (in this order)
    uint32_t m_flagWord;        // 2 from construction
    funcChainInf* m_calcTask;
    funcChainInf* m_drawTask;
    int32_t m_cardSprite;       // the stage's card sprite
    int32_t m_bannerSprite;
    int32_t m_namePlateSprite;
    int32_t m_banner2Sprite;
    int32_t m_auraSprite;
    TimerInf m_cardTimer;
    char m_name[kNameSize];
    int32_t m_cardNumber;       // 0-112
    uint32_t m_cardFlags;       // CardFlag bits
    int32_t m_bonus;            // points
    int32_t m_initialBonus;
    int32_t m_duration;         // frames
    int32_t m_cardsTimed;       // this stage's next card-time slot
    int32_t m_framesSinceStart;
    int32_t m_lastCardFrames;
    double m_realStart;
    double m_realElapsed;
    int32_t m_encodedTime;
    platform::Vec3 m_bossPos;   // tracked, play field
};

// The number of cards of difficulty n in the card-difficulty table.
int32_t countCardsOfDifficulty(int32_t n);
