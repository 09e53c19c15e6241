/*
 * Carries a token summon from start to end. onCalc waits for the token state to ask, summon
 * creates the enemy and its sprites, collectItem counts items and raises the gauge, and the
 * enemy's death runs onSaucerDeath, which turns counts and gauge into drops, a reward and a
 * message. These steps share VogInf's fields, where a nonzero m_enemyId makes onCalc follow the
 * saucer and zero makes it wait. The death hook leaves the tidying to onCalc, which does it on
 * finding the enemy gone. Counts and gauge keep their values until the next summon zeroes them.
 */
#include "game/play/vog.hpp"

#include <algorithm>
#include <cmath>

#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/play/effect.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/item.hpp"

VogInf* g_vogInf = nullptr;

namespace {

using platform::Vec3;

constexpr int32_t kBulletAnimSlot = 6;
constexpr int32_t kLayer = 23;
constexpr int32_t kGaugeScript = 207;
constexpr int32_t kGaugeNeedleTag = 206;
constexpr int32_t kBreakScript = 208;
constexpr int32_t kPanelSummonScript = 82;
constexpr int32_t kPanelTimeScript = 134;
constexpr int32_t kPanelLifeBarScript = 136;
constexpr int32_t kBreakLife = 3000;
constexpr int32_t kLeaveNow = 999;
constexpr int32_t kStay = -999;
constexpr int32_t kLeaveBefore = 300;  // frames before its time runs out

constexpr int kSeBreak = 6;
constexpr int kSeGaugeFull = 48;
constexpr int kSeSummon = 52;
constexpr int kSeHum = 54;  // looping while the saucer flies

constexpr float kGaugeSlack = 1e-5f;
constexpr float kDropAngle = -1.5707964f;
constexpr float kDropSpeed = 2.2f;

// The saucer script reads this integer variable (I3) to know when to leave.
int32_t& leaveVariable(EnemyInf* e) { return e->m_i[3]; }

SprtGroupInf* bulletAnim() { return g_sprtCtrl ? g_sprtCtrl->anim(kBulletAnimSlot) : nullptr; }
SprtGroupInf* panelAnim() { return g_frontInf ? g_frontInf->m_frontAnm : nullptr; }

// Returns 0 when the controller, the file or the script is absent; the users of these ids test for
// 0 or look the sprite up before touching it.
int32_t createSprite(SprtGroupInf* file, int32_t script, const Vec3* screenPos) {
    int32_t id = 0;
    if (g_sprtCtrl && file && file->hasScript(script)) g_sprtCtrl->createSprt(kLayer, screenPos, file, &id, script, 0);
    return id;
}

bool dialogueRunning() { return g_frontInf && g_frontInf->isMsgRunning(); }

void setHumPan(float x) {
    // Field x of -192 to 192 becomes a pan of -1000 to 1000, so x = 96 gives 500.
    platform::SoundBuffer* buffer = g_soundCtrl.m_se[kSeHum].m_buffer;
    if (buffer) buffer->setPan(truncToInt32(x * 1000.0f / 192.0f));
}

// Colour 0 and other stray values fail here, and then collectItem leaves the gauge where it is.
bool validColour(int32_t c) { return (c >= VOG_RED && c <= VOG_GREEN) || c == VOG_RAINBOW; }

// The token kind (13..15) of the colour in the third token slot.
int32_t thirdSlotToken() {
    // A slot value of 2 gives ITEM_TOKEN_CYCLE_RED + 1. A value outside 1 to 3 gives 0, which
    // dropItem takes as nothing to drop.
    const int32_t c = g_gameStateInf.m_tokens.m_slots[2];
    return c >= 1 && c <= 3 ? ITEM_TOKEN_CYCLE_RED + c - 1 : 0;
}

void dropItem(int32_t kind, const Vec3& pos, float speed) {
    if (g_itemInf && kind != 0) g_itemInf->spawn(kind, pos, kDropAngle, speed);
}

}  // namespace

int32_t VogInf::saucerLifeOf(int32_t powerLevel) {
    static constexpr int32_t kLife[5] = {1600, 1900, 2100, 2300, 2500};
    // The clamp keeps the index inside the table whatever the power: level 2 gives 2100, level 7
    // gives 2500.
    return kLife[std::clamp(powerLevel, 0, 4)];
}

int32_t VogInf::initialize() {
    m_flags = 0x2;
    if (!addCalcTask(&VogInf::onCalc, kCalcPriority) || !addDrawTask(&VogInf::onDrawCounters, kCounterDrawPriority) ||
        !addDrawTask(&VogInf::onDrawOverlay, kOverlayDrawPriority))
        return -1;
    m_age.reset();
    return 0;
}

VogInf::~VogInf() {
    if (g_sprtCtrl && m_gaugeSprite != 0) g_sprtCtrl->deleteSprtById(m_gaugeSprite);
    m_gaugeSprite = 0;
}

// Looks the enemy up by id each time instead of trusting m_enemy, because the enemy can leave the
// list between frames and the stored pointer would then be stale.
EnemyInf* VogInf::saucer() {
    if (m_enemyId == 0 || !g_enemyCtrlInf) return nullptr;
    return g_enemyCtrlInf->findById(m_enemyId);
}

Vec3 VogInf::position() {
    EnemyInf* e = saucer();
    return e ? e->position() : Vec3{0.0f, 0.0f, 0.0f};
}

float VogInf::angleToVog(const Vec3& point) {
    EnemyInf* e = saucer();
    if (!e) return 0.0f;
    const Vec3& p = e->position();
    if (p.x == point.x && p.y == point.y) return kPi / 2.0f;
    // The vector runs from the point to the saucer. With the saucer at (0, 128) and the point at
    // (0, 228) it is atan2(-100, 0), or -pi/2.
    return atan2Float(p.y - point.y, p.x - point.x);
}

void VogInf::summon(int32_t colour) {
    // Token state may go on asking while a saucer flies, so a repeated call must not create a
    // second one. onCalc clears m_active once the saucer has gone.
    if (m_active) return;
    m_active = 1;
    const char* sub = colour == VOG_RED     ? "VOG_Red"
                      : colour == VOG_BLUE  ? "VOG_Blue"
                      : colour == VOG_GREEN ? "VOG_Green"
                                            : "VOG_Rainbow";
    const GameStateInf& gs = g_gameStateInf;
    // Keeps the division below from dividing by zero. With 100 power to a level, a power of 230
    // gives level 2 and a saucer life of 2100.
    const int32_t perLevel = gs.m_powerPerLevel > 0 ? gs.m_powerPerLevel : 1;
    EnemyParamInf params{};
    params.x = 0.0f;
    params.y = 128.0f;
    params.life = saucerLifeOf(gs.m_power / perLevel);
    EnemyInf* e = g_enemyCtrlInf ? g_enemyCtrlInf->addEnemy(sub, params) : nullptr;
    m_enemy = e;
    m_enemyId = e ? e->id() : 0;
    m_colour = colour;
    // Without an enemy the effects still need a place, so the spawn point from params stands in.
    const Vec3 pos = e ? e->position() : Vec3{0.0f, 128.0f, 0.0f};
    if (e) e->m_deathCallback = &VogInf::onSaucerDeath;

    if (g_frontInf) g_frontInf->showTokens(-1);
    EffectPointArg ring{pos};
    int32_t effectId = 0;
    EffectInf::spawn(&effectId, EFFECT_RING, &ring);
    const Vec3 screen = fieldToScreen(pos);
    // The summon flash plays out by itself; the panel keeps the two below.
    const int32_t flash = createSprite(panelAnim(), kPanelSummonScript, &screen);
    // Colours 1 to 3 select interrupts 7 to 9. Rainbow is -1, which the sum would turn into 5, so
    // it gets 10 by its own case.
    if (g_sprtCtrl && flash != 0) g_sprtCtrl->interruptSprt(flash, colour == VOG_RAINBOW ? 10 : colour + 6);

    m_age.reset();
    g_soundCtrl.playSE(kSeSummon);
    g_soundCtrl.playSEPan(kSeHum, pos.x);

    m_gaugeSprite = createSprite(bulletAnim(), kGaugeScript, &screen);
    // Gauge and counts are reset here and not when the saucer goes, since the death hook still has
    // to read them.
    m_gauge = 0.0f;
    m_powerCount = 0;
    m_pointCount = 0;

    m_panelSprite = createSprite(panelAnim(), kPanelTimeScript, nullptr);
    m_lifeBarSprite = createSprite(panelAnim(), kPanelLifeBarScript, nullptr);
    m_life = kLifeFrames;
}

// Counts every power or point item, even after the gauge is full, because the reward depends on
// the counts. Tokens raise the gauge only. The release happens once per saucer, on the call that
// fills the gauge; wasFull stops later calls.
void VogInf::collectItem(int32_t kind) {
    const bool rainbow = m_colour == VOG_RAINBOW;
    const bool wasFull = m_gauge >= 1.0f - kGaugeSlack;
    if (kind == ITEM_POWER || kind == ITEM_POINT) {
        // A rainbow saucer counts the two kinds the other way round.
        if ((kind == ITEM_POWER) != rainbow) ++m_powerCount;
        else ++m_pointCount;
        // The step shrinks with the stage: 0.030 in stage 1, so 34 items fill the gauge, and 0.020
        // in stage 6, so 50 do.
        if (!wasFull && validColour(m_colour)) m_gauge += 0.032f - 0.002f * float(g_gameStateInf.m_stage);
    } else if (kind >= ITEM_TOKEN_RED && kind <= ITEM_TOKEN_GREEN) {
        if (!wasFull && validColour(m_colour)) m_gauge += 0.1f;
    }
    // Fifty steps of 0.02 must fill it: float sums fall short of 1 by a few
    // units in the last place.
    if (wasFull || m_gauge < 1.0f - kGaugeSlack) return;
    // Set to exactly 1 so that the plain comparisons with 1.0f in onSaucerDeath see a full gauge
    // and the counter shows 100%.
    m_gauge = 1.0f;
    const Vec3 pos = position();
    g_soundCtrl.playSEPan(kSeGaugeFull, pos.x);
    if (g_sprtCtrl && m_gaugeSprite != 0) g_sprtCtrl->interruptSprt(m_gaugeSprite, 2);
    switch (m_colour) {
    case VOG_RED: dropItem(ITEM_LIFE_PIECE, pos, kDropSpeed); break;
    case VOG_GREEN: dropItem(ITEM_BOMB, pos, kDropSpeed); break;
    case VOG_RAINBOW: dropItem(thirdSlotToken(), pos, kDropSpeed); break;
    default: break;  // blue releases nothing
    }
}

// Runs from the enemy's own death with no owner argument, so it finds the manager through
// g_vogInf. It leaves m_enemyId and the tokens alone: onCalc clears them afterwards, and
// thirdSlotToken still needs the third slot here.
int32_t VogInf::onSaucerDeath(EnemyInf* enemy) {
    VogInf* self = g_vogInf;
    if (!self || !enemy) return 0;
    const Vec3 pos = enemy->position();
    const Vec3 screen = fieldToScreen(pos);

    if (g_enemyCtrlInf) {
        EnemyParamInf params{};
        params.x = pos.x;
        params.y = pos.y;
        params.z = pos.z;
        params.life = kBreakLife;
        g_enemyCtrlInf->addEnemy("VOG_EtBreak2", params);
    }
    g_soundCtrl.playSEPan(kSeBreak, pos.x);
    createSprite(bulletAnim(), kBreakScript, &screen);
    for (int i = 0; i < 10; ++i) {
        EffectPointArg line{screen};
        int32_t id = 0;
        EffectInf::spawn(&id, EFFECT_LINE, &line);
    }

    const int32_t power = self->m_powerCount, points = self->m_pointCount;
    const int32_t kind = power > 0 && points > 0 ? ITEM_REWARD_BOTH
                         : power > 0             ? ITEM_REWARD_POWER
                         : points > 0            ? ITEM_REWARD_POINT
                                                 : 0;
    ItemDataInf* reward = nullptr;
    if (kind != 0 && g_itemInf) reward = g_itemInf->item(g_itemInf->spawn(kind, pos, kDropAngle, 0.0f));
    if (reward && reward->m_state != ITEMST_REWARD) reward = nullptr;  // the special range was full
    if (reward) {
        // The reward item carries its own copies, so a later summon that zeroes the counts does
        // not change what this one is worth.
        reward->m_rewardPowerCount = power;
        reward->m_rewardIntFactor = points;
        reward->m_rewardScoreMode = self->m_colour;
    }

    const int32_t pv = itemPointValue();
    const float gauge = self->m_gauge;
    float factor = 0.0f;
    int32_t value = 0;
    bool message = reward != nullptr;
    switch (self->m_colour) {
    case VOG_RED: {
        const GameStateInf& gs = g_gameStateInf;
        // Red pays for both kinds, with the power part doubled at full power. With pv 10000, 5
        // power items, 3 point items and full power, that is 100000 + 30000 = 130000. The second
        // product is taken in 64 bits so that it cannot overflow.
        factor = gs.m_power >= gs.m_maxPower ? 2.0f : 1.0f;
        value = saturatedSum(truncToInt32(float(power) * float(pv) * factor), int64_t{pv} * points);
        dropItem(ITEM_LIFE_PIECE, pos, kDropSpeed);
        dropItem(ITEM_TOKEN_CYCLE_RED, pos, kDropSpeed);
        break;
    }
    case VOG_BLUE:
        // The factor climbs from 2 to 6 at half a gauge, stays at 6 above that and jumps to 8 when
        // full; a gauge of 0.25 gives 4.
        factor = gauge >= 1.0f ? 8.0f : gauge >= 0.5f ? 6.0f : 2.0f + 8.0f * gauge;
        value = truncToInt32(float(pv) * float(points) * factor);
        dropItem(ITEM_TOKEN_CYCLE_BLUE, pos, kDropSpeed);
        break;
    case VOG_GREEN:
        factor = 2.0f;
        value = truncToInt32(float(pv) * float(points) * 2.0f);
        dropItem(ITEM_BOMB_PIECE, pos, kDropSpeed);
        dropItem(ITEM_TOKEN_CYCLE_GREEN, pos, kDropSpeed);
        break;
    case VOG_RAINBOW:
        dropItem(thirdSlotToken(), pos, kDropSpeed);
        // The same shape as blue with smaller numbers: 2 rising to 3 at half, then 4 when full.
        // For this colour points holds the swallowed power items, since collectItem swaps the two
        // counts.
        factor = gauge >= 1.0f ? 4.0f : gauge >= 0.5f ? 3.0f : 2.0f + 2.0f * gauge;
        // With no points the value would be 0, so the message is dropped although a reward item
        // may exist.
        message = message && points != 0;
        value = truncToInt32(float(points) * float(pv) * factor);
        break;
    default:
        message = false;
        break;
    }
    // Stored only now because the switch above works the factor out.
    if (reward) reward->m_rewardFloatFactor = factor;
    if (message) {
        self->m_msgMultiplier = factor;
        self->m_msgValue = value;
        self->m_msgPos = screen;
        self->m_msgTime = 120;
    }
    return 0;
}

int32_t VogInf::onCalc(void* owner) {
    VogInf* self = static_cast<VogInf*>(owner);
    VogTokenInf& tokens = g_gameStateInf.m_tokens;
    if (self->m_enemyId != 0) {
        const int32_t age = self->m_age.current();
        if (g_frontInf) {
            // The blink turns on at ages 1, 17, 33 and off at 9, 25, 41, which makes eight frames
            // of each.
            if (age % 16 == 1) g_frontInf->blinkTokens(true);
            else if (age % 16 == 9) g_frontInf->blinkTokens(false);
        }
        EnemyInf* e = self->saucer();
        if (e) {
            self->m_enemy = e;
            if (dialogueRunning()) e->m_lifeInf.m_flags |= EnemyLifeInf::kDieNow;
            const bool boss = g_enemyCtrlInf && g_enemyCtrlInf->hasBoss();
            // With a life of 720, I3 is rewritten to kStay each frame before age 420 and set to
            // kLeaveNow at 420. After that it is left alone. A boss forces kLeaveNow at whatever
            // age.
            if (age == self->m_life - kLeaveBefore || boss) leaveVariable(e) = kLeaveNow;
            else if (age < self->m_life - kLeaveBefore) leaveVariable(e) = kStay;
            const Vec3 pos = e->position();
            setHumPan(pos.x);
            if (g_sprtCtrl && self->m_gaugeSprite != 0) {
                g_sprtCtrl->setSprtPosById(self->m_gaugeSprite, fieldToScreen(pos));
                // A full gauge is one whole turn of the needle, so 0.25 stands at a quarter turn.
                if (SprtInf* needle = g_sprtCtrl->findChildByHandle(&self->m_gaugeSprite, kGaugeNeedleTag))
                    needle->setRotationZ(self->m_gauge * kTwoPi);
            }
        } else {
            // The saucer has gone: killed (its death hook ran) or ended by its script.
            self->m_enemyId = 0;
            self->m_enemy = nullptr;
            // The tokens are kept for the whole flight and cleared only now, after the death hook
            // has had its chance to read the third slot.
            tokens.clear();
            self->m_active = 0;
            g_soundCtrl.stopSE(kSeHum);
            if (g_frontInf) g_frontInf->showTokens(-1);
            if (g_sprtCtrl) {
                if (self->m_gaugeSprite != 0) g_sprtCtrl->deleteSprtByHandle(&self->m_gaugeSprite);
                // The panel sprites get an interrupt instead of a deletion, so their own scripts
                // decide how they end.
                g_sprtCtrl->interruptSprtByHandle(&self->m_panelSprite, 1);
                g_sprtCtrl->interruptSprtByHandle(&self->m_lifeBarSprite, 1);
            }
            self->m_gaugeSprite = 0;
            // This branch returns before the common end of the function, so it has to step the
            // timer itself.
            self->m_age.step();
            return 1;
        }
    } else if (tokens.m_displayState == 3 && tokens.m_framesSincePush >= 0) {
        self->summon(tokens.m_summoned);
    }
    // Runs without a saucer too, since the message outlives the one that caused it.
    if (self->m_msgTime > 0) --self->m_msgTime;
    self->m_age.step();
    return 1;
}

int32_t VogInf::onDrawCounters(void* owner) {
    VogInf* self = static_cast<VogInf*>(owner);
    AsciiInf* text = g_asciiInf;
    if (!text || self->m_enemyId == 0 || self->m_age.current() < 20) return 1;
    text->setFont(3);
    text->drawFormatText(Vec3{512.0f, 260.0f, 0.0f}, "%3d", self->m_powerCount);
    text->drawFormatText(Vec3{512.0f, 280.0f, 0.0f}, "%3d", self->m_pointCount);
    text->setFont(2);
    // The cast cuts the fraction off, so 0.999 shows as 99%.
    text->drawFormatText(Vec3{512.0f, 310.0f, 0.0f}, "%3d%%", static_cast<int32_t>(self->m_gauge * 100.0f));
    text->setFont(0);
    return 1;
}

int32_t VogInf::onDrawOverlay(void* owner) {
    VogInf* self = static_cast<VogInf*>(owner);
    AsciiInf* text = g_asciiInf;
    if (!text) return 1;
    // Both parts below change the shared text settings, so these are saved first and put back at
    // the end for whoever draws next.
    const uint32_t savedColour = text->m_color;
    const platform::Vec2 savedScale = text->m_scale;
    const int32_t savedFont = text->m_font;
    if (self->m_msgTime >= 1) {
        text->m_scale = {2.0f, 2.0f};
        text->setFont(4);
        // Switches between two colours every five frames during the 120 frames of the message.
        text->m_color = self->m_msgTime % 10 < 5 ? 0xFFFFFF00u : 0xFF808080u;
        text->drawFormatText(self->m_msgPos, "*%1.1f", double(self->m_msgMultiplier));
        text->m_scale = {1.0f, 1.0f};
        text->m_color = 0xFFFFFFFFu;
        if (self->m_msgValue >= 1) {
            const Vec3 below{self->m_msgPos.x, self->m_msgPos.y + 32.0f, self->m_msgPos.z};
            text->drawCommaNumber(self->m_msgValue, below);
        }
    }
    if (self->m_enemyId != 0 && self->m_age.current() >= 60) {
        if (EnemyInf* e = self->saucer()) {
            const Vec3 screen = fieldToScreen(e->position());
            // Seconds left at 60 frames a second, printed as seconds and hundredths: at age 630 of
            // 720, 90 frames remain, t is 1.5 and the text reads 1:50.
            const float t = float(self->m_life - self->m_age.current()) / 60.0f;
            text->setFont(2);
            text->m_color = 0xC080FFC0u;
            text->drawFormatText(Vec3{screen.x - 12.0f, screen.y + 20.0f, screen.z}, "%2d:%.2d",
                                 static_cast<int32_t>(t), static_cast<int32_t>(t * 100.0f) % 100);
            text->m_color = 0xFFFFFFFFu;
            if (g_sprtCtrl) {
                if (SprtInf* bar = g_sprtCtrl->findSprt(self->m_lifeBarSprite)) {
                    const EnemyLifeInf& life = e->m_lifeInf;
                    // Only the width follows the remaining life, and the height is passed back
                    // unchanged. A maximum life of 0 gives an empty bar instead of a division by
                    // zero.
                    bar->setScale(life.m_maxLife > 0 ? float(life.m_life) / float(life.m_maxLife) : 0.0f,
                                  bar->m_scale.y);
                    bar->m_basePos = screen;
                }
            }
        }
    }
    text->m_color = savedColour;
    text->m_scale = savedScale;
    text->m_font = savedFont;
    return 1;
}
