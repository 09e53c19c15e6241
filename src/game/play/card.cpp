/*
 * Runs one timed card at a time, with its sprites, its shrinking bonus, its attempt and capture
 * counts and the real time it took. startCard sets up sprites, flags and bonus; while CARD_RUNNING
 * is set, onCalc moves the aura and lowers the bonus, and onDraw prints bonus and counts. endCard
 * clears that flag and pays the bonus if CARD_CAPTURABLE still stands. To get a time,
 * recordCardTime must be called while the card runs and again after endCard, before the next
 * startCard. Sprites are held as ids, with 0 meaning none.
 */
#include "game/play/card.hpp"

#include <cmath>
#include <cstring>

#include "core/frame.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "game/play/bomb.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/player.hpp"
#include "game/play/stage.hpp"

CardInf* g_cardInf = nullptr;

namespace {

constexpr int32_t kTextSlot = 0;     // text.anm
constexpr int32_t kAsciiSlot = AsciiInf::kAnimSlot;
constexpr int32_t kBulletSlot = 6;   // bullet.anm
constexpr int32_t kBannerScript = 1;
constexpr int32_t kBanner2Script = 2;
constexpr int32_t kNamePlateScript = 74;
constexpr int32_t kAuraScript = 127;
// These two are looked up as children of the aura sprite, and startCard hands each the card's
// duration.
constexpr int32_t kAuraTimerScripts[2] = {125, 126};
constexpr int32_t kFlashScript = 137;
constexpr int kRecordNameMax = 127;  // characters kept in the score data

// The encoded card time: check x 100,000 + shifted seconds x 100 + shifted
// hundredths, each shift modulo its group's size.
constexpr int32_t kSecondsAddend = 417;
constexpr int32_t kHundredthsAddend = 29;
int32_t cardTimeCheck(int32_t seconds, int32_t hundredths) { return (seconds * 7 + hundredths * 3 + 5) % 1000; }

// The stage's card sprite and its one-shot companion, from the enemy
// scripts' animation entries.
struct CardSpriteInf {
    int32_t entry;  // 0: none
    int32_t cardScript;
    int32_t flashScript;
};
// Stages 5 and 7 switch to another animation entry from section 24 on. A stage outside 1 to 7 gets
// entry 0, and startCard then creates no card sprite.
CardSpriteInf cardSpriteOf(int32_t stage, int32_t section) {
    switch (stage) {
    case 1: return {2, 14, 21};
    case 2: return {2, 17, 25};
    case 3: return {2, 11, 18};
    case 4: return {2, 20, 27};
    case 5: return section >= 24 ? CardSpriteInf{2, 11, 18} : CardSpriteInf{3, 11, 14};
    case 6: return {2, 13, 20};
    case 7: return section >= 24 ? CardSpriteInf{2, 12, 20} : CardSpriteInf{3, 14, 18};
    default: return {0, 0, 0};
    }
}

SprtGroupInf* slotAnim(int32_t slot) { return g_sprtCtrl ? g_sprtCtrl->anim(slot) : nullptr; }

// The id starts at 0, so a missing sprite controller or animation file gives the "no sprite" value
// that the other helpers skip.
int32_t newSprite(SprtGroupInf* file, int32_t script) {
    int32_t id = 0;
    if (g_sprtCtrl && file) g_sprtCtrl->createSprt(CardInf::kSpriteLayer, nullptr, file, &id, script, 0);
    return id;
}

// Clearing the id makes a second call harmless and keeps a stale id from being used later.
void deleteById(int32_t* id) {
    if (g_sprtCtrl && *id) g_sprtCtrl->deleteSprtById(*id);
    *id = 0;
}

void interruptById(int32_t id, int32_t n) {
    if (g_sprtCtrl && id) g_sprtCtrl->interruptSprt(id, n);
}

bool bombInEffect() { return g_bombInf && g_bombInf->isActive(); }
bool isPlayingBack() { return g_replayInf && g_replayInf->m_mode == REPLAY_PLAYBACK; }

// The card's record in the player type's chunk and in the totals chunk;
// none for a card number outside the table.
ScoreCardInf* cardRecord(int32_t chunk, int32_t number) {
    if (!g_scoreInf || number < 0 || number >= kScoreCardCount || chunk < 0 || chunk >= kScoreCrCount) return nullptr;
    return &g_scoreInf->m_cr[chunk].m_cards[number];
}

// Touches the draw bit alone, so the background's other state bits survive.
void setBackgroundDrawn(bool on) {
    if (!g_backGroundInf) return;
    if (on)
        g_backGroundInf->m_state |= BackGroundInf::kStateDraw;
    else
        g_backGroundInf->m_state &= ~BackGroundInf::kStateDraw;
}

// Shifts a field position to where the aura is placed: (0, 96) becomes (224, 112), with z
// unchanged.
platform::Vec3 auraPos(const platform::Vec3& field) { return {field.x + 224.0f, field.y + 16.0f, field.z}; }

}  // namespace

// ---------------------------------------------------------------------------
// Encoded card times

int32_t CardInf::encodeCardTime(int32_t seconds, int32_t hundredths) {
    // The clamps keep each value within its digit group, three digits for seconds and two for
    // hundredths; without them decoding could not give the same values back.
    if (seconds < 0) seconds = 0;
    if (seconds > 999) seconds = 999;
    if (hundredths < 0) hundredths = 0;
    if (hundredths > 99) hundredths = 99;
    // For 12 seconds and 34 hundredths the check is 84 + 102 + 5 = 191, the shifted groups are 429
    // and 63, and the result is 19,142,963. The largest possible result has eight digits and fits
    // an int32_t.
    return cardTimeCheck(seconds, hundredths) * 100000 + (seconds + kSecondsAddend) % 1000 * 100 +
           (hundredths + kHundredthsAddend) % 100;
}

void CardInf::decodeCardTimeParts(int32_t encoded, int32_t* seconds, int32_t* hundredths) {
    // The arithmetic is unsigned, so a full group size is added before the shift is taken off;
    // otherwise a small group would wrap below zero. A seconds group of 429 gives 1012 % 1000 =
    // 12, and one of 5 gives 588.
    const uint32_t v = static_cast<uint32_t>(encoded);
    *seconds = static_cast<int32_t>((v / 100 % 1000 + 1000 - kSecondsAddend) % 1000);
    *hundredths = static_cast<int32_t>((v % 100 + 100 - kHundredthsAddend) % 100);
}

// Returns 0 for a good value and 1 for a bad one. Negative values and values of more than eight
// digits fail at once; the rest must carry the check number that their decoded time yields.
int32_t CardInf::checkCardTime(int32_t encoded) {
    if (encoded < 0 || encoded / 100000 >= 1000) return 1;
    int32_t s, h;
    decodeCardTimeParts(encoded, &s, &h);
    return encoded / 100000 != cardTimeCheck(s, h) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Life cycle

int32_t CardInf::initialize() {
    m_flagWord = 2;
    m_calcTask = addCalcTask(onCalc, kCalcPriority);
    m_drawTask = addDrawTask(onDraw, kDrawPriority);
    m_cardTimer.reset();
    return 0;
}

CardInf::~CardInf() {
    deleteById(&m_bannerSprite);
    deleteById(&m_namePlateSprite);
    deleteById(&m_banner2Sprite);
}

void CardInf::enableTasks() { setTasksActive(true); }

// ---------------------------------------------------------------------------
// Cards

void CardInf::startCard(const char* name, int32_t number, int32_t duration) {
    const GameStateInf& gs = g_gameStateInf;
    m_cardTimer.reset();
    m_cardNumber = number;
    if (!name) name = "";
    // strncpy leaves a name that fills the buffer without an end mark, so the last byte is set by
    // hand.
    std::strncpy(m_name, name, kNameSize - 1);
    m_name[kNameSize - 1] = '\0';
    // Drops what the previous card left behind: a frozen bonus or a removed aura must not carry
    // over.
    m_cardFlags = (m_cardFlags & ~(CARD_BONUS_FROZEN | CARD_AURA_REMOVED)) | CARD_RUNNING | CARD_CAPTURABLE;

    // Watching a replay must not count as an attempt. Otherwise the card is counted twice, once
    // for the player type and once in the totals; a number without a record is passed over.
    if (!isPlayingBack()) {
        for (int32_t chunk : {gs.playerType(), int32_t{kScoreTotalsChunk}}) {
            ScoreCardInf* rec = cardRecord(chunk, number);
            if (!rec) continue;
            std::strncpy(rec->m_name, name, kRecordNameMax);
            rec->m_name[kRecordNameMax] = '\0';
            addCapped(rec->m_attempts, 1, kScoreMaxCount);
        }
    }

    // A bomb may already be running when the card begins, so the flag is set from its present
    // state instead of just being cleared.
    if (bombInEffect())
        m_cardFlags |= CARD_BOMB_USED;
    else
        m_cardFlags &= ~CARD_BOMB_USED;
    // With this flag down, the next recordCardTime call takes a fresh start time, even if the
    // previous card's timing was never finished.
    m_cardFlags &= ~CARD_TIMING;
    m_framesSinceStart = 1;

    // endCard only interrupts these three and keeps their ids, so they may still exist here. They
    // have to go before the new ids overwrite the fields, or nothing could reach them any more.
    deleteById(&m_bannerSprite);
    deleteById(&m_namePlateSprite);
    deleteById(&m_banner2Sprite);
    m_bannerSprite = newSprite(slotAnim(kAsciiSlot), kBannerScript);
    m_namePlateSprite = newSprite(slotAnim(kTextSlot), kNamePlateScript);
    m_banner2Sprite = newSprite(slotAnim(kAsciiSlot), kBanner2Script);
    if (SprtInf* plate = g_sprtCtrl && m_namePlateSprite ? g_sprtCtrl->findSprt(m_namePlateSprite) : nullptr)
        // Centred, not right-aligned: placement reckons (16 - 3) / 2 pixels
        // a character, narrower than the fixed-pitch faces here (about 8),
        // and a right-aligned name longer than a few characters runs past
        // the plate's edge and loses its end; centred, the same surplus
        // fits into the margin the printing keeps right of the text.
        plate->printTextCenter(0xFFFFFF, 0, 0, 0, "%s", m_name);
    else
        m_namePlateSprite = 0;

    g_soundCtrl.playSE(34);

    deleteById(&m_auraSprite);
    m_auraSprite = newSprite(slotAnim(kBulletSlot), kAuraScript);
    // The position jumps to the boss here, so the aura starts on it; onCalc later only eases
    // towards it. Without a boss the old position stays.
    if (const EnemyInf* boss = g_enemyCtrlInf ? g_enemyCtrlInf->boss(0) : nullptr) m_bossPos = boss->position();
    if (m_auraSprite && g_sprtCtrl) {
        g_sprtCtrl->setSprtPosById(m_auraSprite, auraPos(m_bossPos));
        for (int32_t script : kAuraTimerScripts) {
            // The lookup takes a pointer to the id, so it gets a copy and m_auraSprite keeps its
            // value whatever the call writes.
            int32_t handle = m_auraSprite;
            const int32_t child = g_sprtCtrl->findChildById(&handle, script);
            if (SprtInf* s = child ? g_sprtCtrl->findSprt(child) : nullptr) s->m_i2 = duration;
        }
    }

    m_duration = duration;
    // The sum is taken in 64 bits so that it can be capped before it is narrowed. Difficulty 3 on
    // stage 5 gives 8 x 2,000,000 = 16,000,000.
    const int64_t bonus = (int64_t{gs.m_difficulty} + gs.m_stage) * 2000000;
    m_bonus = bonus > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bonus);
    // onCalc works out the fall per call from this value, not from the current bonus, which keeps
    // the fall even.
    m_initialBonus = m_bonus >= 100000000 ? kMaxInitialBonus : m_bonus;

    // The id is dropped, so this sprite cannot be interrupted or deleted from here later.
    newSprite(slotAnim(kBulletSlot), kFlashScript);

    deleteById(&m_cardSprite);
    const CardSpriteInf card = cardSpriteOf(gs.m_stage, gs.m_sectionId);
    if (card.entry && g_enemyCtrlInf) {
        m_cardSprite = newSprite(g_enemyCtrlInf->anim(card.entry), card.cardScript);
        newSprite(g_enemyCtrlInf->anim(card.entry), card.flashScript);
    }
}

void CardInf::endCard() {
    // Only a running card can end, so a second call neither pays the bonus nor counts the capture
    // again.
    if (!(m_cardFlags & CARD_RUNNING)) return;
    // Undoes the hiding that onCalc does once the timer reaches 60.
    setBackgroundDrawn(true);
    // The number picks the reaction in the sprite's script: 1 at the end of a card, 3 and 2 when
    // onCalc dims and restores the texts.
    interruptById(m_bannerSprite, 1);
    interruptById(m_namePlateSprite, 1);
    interruptById(m_banner2Sprite, 1);
    m_cardFlags &= ~CARD_RUNNING;
    deleteById(&m_cardSprite);
    deleteById(&m_auraSprite);
    m_cardFlags &= ~CARD_BOMB_USED;
    // The score gets whatever is left of the bonus, in a replay too; only the capture counts in
    // the score data are left alone there.
    if (m_cardFlags & CARD_CAPTURABLE) {
        g_gameStateInf.addScore(m_bonus);
        if (g_frontInf) g_frontInf->showNotice(FRONT_NOTICE_BONUS, m_bonus);
        if (!isPlayingBack()) {
            for (int32_t chunk : {g_gameStateInf.playerType(), int32_t{kScoreTotalsChunk}})
                if (ScoreCardInf* rec = cardRecord(chunk, m_cardNumber)) addCapped(rec->m_captures, 1, kScoreMaxCount);
        }
        g_soundCtrl.playSE(48);
    } else if (g_frontInf) {
        g_frontInf->showNotice(FRONT_NOTICE_NO_BONUS, 0);
    }
}

// The card itself goes on running. With the id at 0, onCalc stops placing the aura, and the next
// startCard creates a new one.
void CardInf::removeAura() {
    m_cardFlags |= CARD_AURA_REMOVED;
    deleteById(&m_auraSprite);
}

// ---------------------------------------------------------------------------
// Tasks

int32_t CardInf::onCalc(void* owner) {
    CardInf& c = *static_cast<CardInf*>(owner);
    if (!(c.m_cardFlags & CARD_RUNNING)) return 1;
    ++c.m_framesSinceStart;
    // This repeats on each call from 60 on, so a background switched on elsewhere during the card
    // is hidden again.
    if (c.m_cardTimer.current() >= 60) setBackgroundDrawn(false);
    // The bonus falls by three quarters of its start over the rest of the
    // duration, in whole tens; a card of 300 frames or less has no rest to
    // fall over and keeps its bonus.
    if (c.m_cardTimer.current() >= kFallStart && !(c.m_cardFlags & CARD_BONUS_FROZEN) && c.m_duration > kFallStart) {
        // With a start of 16,000,000, a duration of 2,000 and kFallStart at 300, the step is
        // 12,000,000 / 1,700 = 7,058. The bonus goes to 15,992,942, and the next line cuts it to
        // 15,992,940. The duration test above also keeps the divisor from being zero.
        c.m_bonus -= (c.m_initialBonus - c.m_initialBonus / 4) / (c.m_duration - kFallStart);
        c.m_bonus -= c.m_bonus % 10;
    }
    // The checks above see the timer before this step, the one below sees it after.
    c.m_cardTimer.step();
    if (c.m_cardTimer.current() >= 120 && g_playerInf) {
        const float y = g_playerInf->m_pos.y;
        // The two limits differ so that the texts do not flicker when the player hovers near one:
        // they dim above y = 96 and return only below 128. At y = 110 they stay as they are.
        if (!(c.m_cardFlags & CARD_DIMMED)) {
            if (y < 96.0f) {
                interruptById(c.m_bannerSprite, 3);
                interruptById(c.m_namePlateSprite, 3);
                interruptById(c.m_banner2Sprite, 3);
                c.m_cardFlags |= CARD_DIMMED;
            }
        } else if (y > 128.0f) {
            interruptById(c.m_bannerSprite, 2);
            interruptById(c.m_namePlateSprite, 2);
            interruptById(c.m_banner2Sprite, 2);
            c.m_cardFlags &= ~CARD_DIMMED;
        }
    }
    if (const EnemyInf* boss = g_enemyCtrlInf ? g_enemyCtrlInf->boss(0) : nullptr) {
        const platform::Vec3 p = boss->position();
        // Each call covers a twentieth of the remaining way: at a distance of 100 the aura moves
        // 5, then 4.75. If the boss is gone, it stays at the last position.
        c.m_bossPos.x += (p.x - c.m_bossPos.x) * 0.05f;
        c.m_bossPos.y += (p.y - c.m_bossPos.y) * 0.05f;
        c.m_bossPos.z += (p.z - c.m_bossPos.z) * 0.05f;
    }
    if (c.m_auraSprite && g_sprtCtrl) g_sprtCtrl->setSprtPosById(c.m_auraSprite, auraPos(c.m_bossPos));
    if ((c.m_cardFlags & CARD_BOMB_USED) && !bombInEffect()) c.m_cardFlags &= ~CARD_BOMB_USED;
    return 1;
}

int32_t CardInf::onDraw(void* owner) {
    CardInf& c = *static_cast<CardInf*>(owner);
    if (!(c.m_cardFlags & CARD_RUNNING)) return 1;
    SprtInf* banner = g_sprtCtrl && c.m_banner2Sprite ? g_sprtCtrl->findSprt(c.m_banner2Sprite) : nullptr;
    // The text takes its alpha from this sprite, so once the sprite is gone nothing is printed and
    // the id is forgotten.
    if (!banner) {
        c.m_banner2Sprite = 0;
        return 1;
    }
    AsciiInf* text = g_asciiInf;
    if (!text) return 1;
    text->setPass(1);
    text->setFont(2);
    // The top byte of the sprite's colour is its alpha, so the numbers fade together with the
    // banner.
    text->setAlpha(banner->m_color >> 24);
    if (c.m_cardFlags & CARD_CAPTURABLE)
        text->addFormatText({261.0f, 51.0f, 0.0f}, "%8d", c.m_bonus);
    else
        text->addFormatText({275.0f, 51.0f, 0.0f}, "$");
    // Shows the counts of the current player type, not the totals. A card without a record prints
    // 00/00.
    const ScoreCardInf* rec = cardRecord(g_gameStateInf.playerType(), c.m_cardNumber);
    text->addFormatText({356.0f, 51.0f, 0.0f}, "%.2u/%.2u", rec ? rec->m_captures : 0u, rec ? rec->m_attempts : 0u);
    // The text object is shared, so pass, font and alpha go back to 0, 0 and 255 for whoever
    // prints next.
    text->setPass(0);
    text->setFont(0);
    text->setAlpha(255);
    return 1;
}

// ---------------------------------------------------------------------------
// Real time of a card

void CardInf::recordCardTime() {
    // Two calls make one measurement. The first one during a running card stores the start; the
    // first one after the card has ended computes the time. Calls in between, or with no timing
    // open, return without effect.
    const bool running = (m_cardFlags & CARD_RUNNING) != 0;
    if (running && !(m_cardFlags & CARD_TIMING)) {
        m_realStart = getCurrentTime();
        m_cardFlags |= CARD_TIMING;
        return;
    }
    if (running || !(m_cardFlags & CARD_TIMING)) return;

    m_lastCardFrames = m_framesSinceStart;
    double e = getCurrentTime() - m_realStart;
    // Rounds the time to the nearest multiple of 0.0167 seconds. For 12.350 the remainder is about
    // 0.0087, at least half a step, so the time goes up to 12.358 and is kept as 12 seconds and 35
    // hundredths.
    const double r = std::fmod(e, 0.0167);
    e -= r;
    if (r >= 0.00835) e += 0.0167;
    int32_t seconds = static_cast<int32_t>(std::floor(e));
    if (e >= 1000.0) seconds = 999;
    const int32_t hundredths = static_cast<int32_t>((e - std::floor(e)) * 100.0);
    m_realElapsed = 0.0;
    m_cardFlags &= ~CARD_TIMING;
    m_encodedTime = encodeCardTime(seconds, hundredths);

    // The stage header keeps 20 card times; later cards of the stage are
    // neither stored nor read back.
    const int32_t stage = g_gameStateInf.m_stage;
    const int32_t k = m_cardsTimed;
    ReplayStageDataHeaderInf* header =
        g_replayInf && stage >= 0 && stage < kReplayStageCount ? g_replayInf->m_stageHeaders[stage] : nullptr;
    // The slot is the card's running number within m_cardsTimed. Without a header, or from the
    // 21st card on, there is none.
    const bool slot = header && k >= 0 && k < kReplayCardTimeSlots;
    if (g_gameInf && g_gameInf->m_replayMode == REPLAY_RECORD) {
        if (slot) header->m_cardTime[k] = static_cast<uint32_t>(m_encodedTime);
    } else if (isPlayingBack() || (g_gameInf && g_gameInf->m_replayMode == REPLAY_PLAYBACK)) {
        // A replay reports the recorded time instead of the one just measured. If no slot exists
        // or the stored value fails its check, 999.99 takes its place.
        m_encodedTime = slot ? static_cast<int32_t>(header->m_cardTime[k]) : encodeCardTime(999, 99);
        if (checkCardTime(m_encodedTime) != 0) m_encodedTime = encodeCardTime(999, 99);
    }
    // The count goes up in every mode and also past the last slot, so playback reads the slots in
    // the order in which recording filled them.
    if (m_cardsTimed < INT32_MAX) ++m_cardsTimed;
}

// Goes through every card number of the score data and adds one for each match; a difficulty that
// no card has gives 0.
int32_t countCardsOfDifficulty(int32_t n) {
    int32_t count = 0;
    for (int c = 0; c < kScoreCardCount; ++c) count += scoreCardDifficulty(c) == n;
    return count;
}
