// The player: life cycle, states, movement, hits, death and respawn, the
// collision tests others call, grazes, damage areas and the damage the
// player deals to enemies. Firing, shots and options are in player_shot.cpp.

#include "game/play/player.hpp"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "core/fileio.hpp"
#include "core/input_words.hpp"
#include "core/sound.hpp"
#include "game/gamestate.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/item.hpp"
#include "game/play/laser.hpp"
#include "game/menu/pause.hpp"

using platform::Vec3;
using namespace sht;

// Steps the player once a frame: calc() lets the state machine move, kill or bring back the
// player, then steps the damage areas, rebuilds the boxes and finally fires and moves the shots.
// The hit tests reach the player through g_playerInf; a hit only switches the state to PLAYER_HIT,
// and later calls of calc() turn it into a bomb or a lost life. The position is held twice, and
// the integer pair in 1/128 pixel leads while moving, with m_pos derived from it. Enemies ask
// collideShots() for their damage, which shares one gathered list of flying shots until the shots
// move again.
PlayerInf* g_playerInf = nullptr;

namespace {

constexpr const char* kAnimNames[3] = {"pl00.anm", "pl01.anm", "pl02.anm"};
// Two names for each sprite file, in the same order, so player type / 2 gives the character, as
// loadSht() assumes: type 5 is the second file of character 2.
constexpr const char* kShtNames[kPlayerTypeCount] = {"pl00a.sht", "pl00b.sht", "pl01a.sht",
                                                      "pl01b.sht", "pl02a.sht", "pl02b.sht"};

// Shot data of a player destroyed by a same-stage reload, for the next one.
ShtDataInf g_keptShotData = {};

constexpr int32_t kFocusScript = 77;
constexpr int32_t kFocusLayer = 12;
constexpr int32_t kHitScript = 79;
constexpr int32_t kHitSparkScript = 80;
constexpr int32_t kGrazeScript = 144;
constexpr int32_t kSparkLayer = 23;
constexpr int32_t kSeHit = 2;
constexpr int32_t kSeGraze = 44;
constexpr uint32_t kFlashColor = 0xFF0000FFu;  // opaque blue

// False when there is no side panel. While it is true the player can neither be hit nor bomb, and
// the shot timer is held at -1.
bool dialogueRuns() { return g_frontInf && g_frontInf->isMsgRunning(); }

// The enemy scripts' play flag. No enemy instruction or variable writes
// one, so play is always on.
bool playFlagSet() { return true; }

SprtGroupInf* bulletAnim() { return g_sprtCtrl ? g_sprtCtrl->anim(kBulletSpriteSlot) : nullptr; }

// Makes two passes over bullets and lasers, the second over a quarter of the radius and with a
// different last argument: a radius of 320 is followed by one of 80.
void cancelAroundDeath(const Vec3& pos, float radius) {
    if (g_bulletInf) {
        g_bulletInf->cancelInCircle(pos, radius, 0, 1);
        g_bulletInf->cancelInCircle(pos, radius / 4.0f, 0, 0);
    }
    if (g_laserInf) {
        g_laserInf->cancelInCircle(pos, radius, 0, 1);
        g_laserInf->cancelInCircle(pos, radius / 4.0f, 0, 0);
    }
}

void cancelEverything() {
    if (g_bulletInf) g_bulletInf->cancelAll(1);
    if (g_laserInf) g_laserInf->cancelAllWith(0, 1);
}

// The unit step of a direction index.
constexpr int32_t kUnitX[9] = {0, 0, 0, -1, 1, -1, 1, -1, 1};
constexpr int32_t kUnitY[9] = {0, -1, 1, 0, 0, -1, -1, 1, 1};

// Indices 1 to 4 are straight and 5 to 8 diagonal, which move() relies on when it picks a speed.
// Diagonals are tested first, and opposite keys resolve by the order of the tests: up and down
// together give down, left and right together give left, and up, down and left together give
// up-left.
int32_t directionOf(uint32_t input) {
    const bool up = input & INPUT_UP, down = input & INPUT_DOWN, left = input & INPUT_LEFT,
               right = input & INPUT_RIGHT;
    if (up && left) return 5;
    if (down && left) return 7;
    if (up && right) return 6;
    if (down && right) return 8;
    if (down) return 2;
    if (up) return 1;
    if (left) return 3;
    if (right) return 4;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

int32_t PlayerInf::initialize() {
    GameStateInf& gs = g_gameStateInf;
    // Both values index fixed tables below, so a number outside its range falls back to 0.
    m_character = gs.m_character >= 0 && gs.m_character < kCharacterCount ? gs.m_character : 0;
    m_playerType = gs.playerType() >= 0 && gs.playerType() < kPlayerTypeCount ? gs.playerType() : 0;

    m_anim = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kPlayerSpriteSlot, kAnimNames[m_character]) : nullptr;
    int32_t loaded = -1;
    if (m_anim) {
        // Shot data left behind by the previous player is taken over without reading the file. The
        // global is emptied at once so that the image has a single owner and is not freed twice.
        if (g_keptShotData.m_image) {
            m_shotData = g_keptShotData;
            g_keptShotData = {};
            loaded = 0;
        } else {
            loaded = loadSht(kShtNames[m_playerType], m_playerType);
        }
    }
    // Leaves before any task is added, so a player whose data failed to load is not run.
    if (loaded != 0) {
        g_log.printError("Player data not found. Data is corrupt.\r\n");
        return -1;
    }

    m_calcTask = addCalcTask(&PlayerInf::onCalc, kCalcPriority);
    addDrawTask(&PlayerInf::onDraw, kDrawPriority);
    m_sprite.setupScript(m_anim, 0);

    m_pos = {0.0f, 400.0f, 0.0f};
    // The integer position counts 1/128 pixel: 400 x 128 = 51200. Both forms must be set together.
    m_ix = 0;
    m_iy = 51200;
    // Speeds from the file are bounded (8192 pixels a frame), so that the
    // integer position cannot overflow before the field edges hold it.
    for (int i = 0; i < 4; ++i)
        m_speed[i] = std::clamp(truncToInt32(m_shotData.m_header.m_speed[i] * 128.0f), -kMaxFileStep, kMaxFileStep);
    // Replaces what the shot file holds, so that the maximum power follows from the level count
    // alone: 4 levels give 400.
    m_shotData.m_header.m_powerPerLevel = 100;
    gs.m_maxPower = m_shotData.m_header.m_levels * 100;
    gs.m_powerPerLevel = 100;
    m_shotTimer.set(-1);

    m_shotData.m_header.m_hitBoxSize = kPlayerHitSize[m_character];
    m_shotData.m_header.m_itemPullSpeed = kPlayerItemPullSpeed[m_character];
    m_shotData.m_header.m_itemBoxSize = kPlayerItemSize[m_character];
    // The tables hold full sizes while the boxes are built from halves around the position.
    const float hit = kPlayerHitSize[m_character] * 0.5f;
    const float item = kPlayerItemSize[m_character] * 0.5f;
    const float focus = kPlayerFocusItemSize[m_character] * 0.5f;
    m_hitHalf = {hit, hit, 5.0f};
    m_itemHalf = {item, item, 5.0f};
    m_focusItemHalf = {focus, focus, 5.0f};
    updateBoxes();

    m_timer.set(0);
    m_invulnerableTimer.set(120);
    m_optionCount = 0;
    m_speedMultiplier = 1.0f;
    m_optionFollowPercent = 30;
    return 0;
}

// Parses into a local first, so a missing or malformed file leaves the current shot data
// untouched. The image is freed here only when parsing fails; on success the parsed data takes it
// over, and the old data is freed just before it is replaced.
int32_t PlayerInf::loadSht(const char* name, int32_t playerType) {
    uint32_t size = 0;
    uint8_t* image = loadFile(name, &size, false);
    if (!image) return -1;
    ShtDataInf data = {};
    if (parseShtImage(image, size, &data) != 0) {
        std::free(image);
        return -1;
    }
    const int32_t character = playerType >= 0 && playerType < kPlayerTypeCount ? playerType / 2 : 0;
    data.m_header.m_hitBoxSize = kPlayerHitSize[character];
    data.m_header.m_itemPullSpeed = kPlayerItemPullSpeed[character];
    data.m_header.m_itemBoxSize = kPlayerItemSize[character];
    data.m_header.m_powerPerLevel = 100;
    freeShtData(&m_shotData);
    m_shotData = data;
    return 0;
}

// On a reload of the same stage the sprite file stays loaded and only its sprites are deleted,
// while the shot data moves to g_keptShotData for the next initialize(). Otherwise both are
// released.
PlayerInf::~PlayerInf() {
    removeTasks();
    if (g_playerInf == this) g_playerInf = nullptr;
    if (g_gameStateInf.m_flags & GAME_SAME_STAGE_RELOAD) {
        if (g_sprtCtrl) {
            if (SprtGroupInf* file = g_sprtCtrl->anim(kPlayerSpriteSlot)) g_sprtCtrl->deleteSprtsOfAnim(file);
        }
        freeShtData(&g_keptShotData);
        g_keptShotData = m_shotData;
        // Emptied without freeing, because the kept copy now owns the same image.
        m_shotData = {};
    } else {
        if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kPlayerSpriteSlot);
        freeShtData(&m_shotData);
    }
    if (g_sprtCtrl) g_sprtCtrl->deleteSprtById(m_focusSprite);
}

void PlayerInf::resetForStage() {
    m_state = PLAYER_NORMAL;
    m_timer.set(0);
    m_focusTimer.set(0);
    m_shotTimer.set(-1);
    // Clears the three lowest flag bits and leaves the others as they are.
    m_playerFlags &= ~0x7u;
    if (g_sprtCtrl) g_sprtCtrl->deleteSprtByHandle(&m_focusSprite);
    m_focusSprite = 0;
    if (g_gameStatePanel && g_gameStatePanel->setLifeIcons)
        g_gameStatePanel->setLifeIcons(g_gameStateInf.m_lives, g_gameStateInf.m_lifePieces);
    retireOptions();
    updateOptions();
    m_speedMultiplier = 1.0f;
}

void PlayerInf::activate() {
    setTasksActive(true);
    m_optionCount = -1;  // forces the rebuild
    updateOptions();
}

// Takes the 1/128 pixel form, so 51200 becomes 400.0; z is kept. The options are marked before
// moveOptions() because the player has jumped here and not travelled.
void PlayerInf::restorePosition(int32_t x, int32_t y) {
    m_ix = x;
    m_iy = y;
    m_pos = {static_cast<float>(x) / 128.0f, static_cast<float>(y) / 128.0f, m_pos.z};
    for (OptionInf& o : m_options) o.m_snap = 1;
    moveOptions();
}

// ---------------------------------------------------------------------------
// One frame

int32_t PlayerInf::onCalc(void* owner) { return static_cast<PlayerInf*>(owner)->calc(); }

int32_t PlayerInf::onDraw(void* owner) {
    PlayerInf* self = static_cast<PlayerInf*>(owner);
    if (g_sprtCtrl && self->m_sprite.m_file) {
        self->m_sprite.setFieldPos(self->m_pos);
        g_sprtCtrl->drawSprt(&self->m_sprite);
    }
    return 1;
}

// Has to run after each change of m_pos, which is why calc() calls it after the state step.
// m_itemHalf is already a half size and is halved again for collecting: an item size of 48 gives
// an attract box 48 wide and a collect box 24 wide.
void PlayerInf::updateBoxes() {
    m_hitBox = {m_pos - m_hitHalf, m_pos + m_hitHalf};
    const Vec3 collect = m_itemHalf * 0.5f;
    m_itemCollectBox = {m_pos - collect, m_pos + collect};
    m_itemAttractFocusBox = {m_pos - m_focusItemHalf, m_pos + m_focusItemHalf};
    m_itemAttractBox = {m_pos - m_itemHalf, m_pos + m_itemHalf};
}

// The bomb is paid for only after start() has accepted, so a refusal costs nothing. The result
// tells the PLAYER_HIT state whether the player was saved.
bool PlayerInf::tryBomb() {
    if (!g_bombInf || g_bombInf->isActive() || g_gameStateInf.m_bombs <= 0) return false;
    if (g_bombInf->start() != 0) return false;
    g_gameStateInf.useBomb();
    updateOptions();
    return true;
}

void PlayerInf::stepState() {
    const uint32_t input = g_input.m_game;
    // Two cases fall through on purpose: a finished entry plays its first normal frame in the same
    // call, and an expired hit goes straight on to dying.
    switch (m_state) {
    case PLAYER_APPEAR: {
        const int32_t t = m_timer.current();
        // Rises from y 480 to 400 in 60 frames: at t = 30, 61440 - 5120 = 56320, which is 440
        // pixels; at t = 60 it is 51200, the height at which a stage starts.
        m_iy = 61440 - t * 10240 / 60;
        m_pos.y = static_cast<float>(m_iy) / 128.0f;
        for (OptionInf& o : m_options) o.m_snap = 1;
        // The cleared circle around the place of death grows from 64 pixels, reaching 320 at t =
        // 15. From t = 30 on the whole field is cleared.
        if (t < 30) cancelAroundDeath(m_deathPos, static_cast<float>(t) * 512.0f / 30.0f + 64.0f);
        else cancelEverything();
        if (t < 60) break;
        m_state = PLAYER_NORMAL;
        m_timer.set(0);
        [[fallthrough]];
    }
    case PLAYER_NORMAL:
        if (g_frontInf && !dialogueRuns() && playFlagSet() && (input & INPUT_BOMB)) tryBomb();
        // The timer restarts at 0 when the entry ends, so the field stays clear for another 30
        // frames after control returns.
        if (m_timer.current() < 30) cancelEverything();
        move();
        break;
    case PLAYER_HIT:
        // hit() zeroed the timer, so counts 0 to 7 are the time left to answer a hit with a bomb.
        // Nothing is lost until it has run out.
        if (m_timer.current() < 8) {
            // The counter-bomb takes a bomb like any other, so it needs one.
            if ((input & INPUT_BOMB) && tryBomb()) {
                // Starting at 60 and not 0 skips the clearing that PLAYER_NORMAL does while its
                // timer is below 30.
                m_timer.set(60);
                m_state = PLAYER_NORMAL;
            }
            break;
        }
        // Sets PLAYER_DYING and zeroes the timer, so the stepDying() call reached by the
        // fall-through sees t = 0 and returns early.
        die();
        countMiss();
        [[fallthrough]];
    case PLAYER_DYING:
        stepDying();
        break;
    default:
        break;
    }
}

void PlayerInf::stepDying() {
    GameStateInf& gs = g_gameStateInf;
    const int32_t t = m_timer.current();
    // The timer may rest on one count for several calls when the game is slowed; changed() keeps
    // the power loss and the dropped items to a single time.
    if (t == 3 && m_timer.changed()) {
        losePower(gs.m_powerPerLevel);
        // Aims at a point 224 pixels above the player on the centre line, so items thrown near a
        // side wall head back inward. From x = 224 the direction is up-left at 45 degrees.
        const float a = angleFrom({0.0f, m_pos.y - 224.0f, 0.0f});
        if (g_itemInf) {
            for (int32_t i = 0; i < 7; ++i)
                g_itemInf->spawn(ITEM_POWER, m_pos, a + static_cast<float>(i) * kPi / 28.0f - kPi / 8.0f, 3.0f);
        }
        updateOptions();
    }
    if (t < 30) return;
    // die() has already taken the life, so 0 still means one more try and only -1 ends the game.
    // The state stays PLAYER_DYING with the timer past 30, so once the lives are no longer
    // negative the next call goes on to the respawn.
    if (gs.m_lives < 0) {
        // The menu halts play; while it does not (no menu object) it is
        // asked for once.
        if (!m_endMenuOpened) {
            m_endMenuOpened = 1;
            if (g_gameInf && g_gameInf->m_replayMode == 1) PauseInf::openReplayEndMenu();
            else PauseInf::openGameOverMenu();
        }
        return;
    }
    m_state = PLAYER_APPEAR;
    g_gameSpeed.setSpeed(1.0f);
    // The damage area and m_deathPos both need the place of death, so they come before m_pos is
    // moved to the bottom of the field.
    addDamageArea(m_pos, 32.0f, 16.0f, 30, 150);
    // A stock of two or more bombs is kept; only a smaller one is reset.
    if (gs.m_bombs < 2) gs.resetBombs();
    m_deathPos = m_pos;
    m_pos = {0.0f, 480.0f, 0.0f};
    m_ix = 0;
    m_iy = 61440;
    // Counts down during the 60 frames of entry as well, so about 220 frames remain once the
    // player has control.
    m_invulnerableTimer.set(280);
    m_timer.set(0);
}

void PlayerInf::countMiss() {
    if (!g_enemyCtrlInf) return;
    ++g_enemyCtrlInf->m_missCount;
    g_enemyCtrlInf->m_framesSinceMiss = 0;
}

void PlayerInf::stepDamageAreas() {
    for (int32_t slot = 0; slot < kDamageAreaSlots; ++slot) {
        DamageAreaInf& a = m_damageAreas[slot];
        const uint64_t bit = uint64_t{1} << (slot % 64);
        // The bit map mirrors the active flags for the walk in collideShots(). Each bit is cleared
        // first and set again only for an area that outlives this step, which also drops areas
        // whose flag was cleared elsewhere. Slot 70 is bit 6 of word 1.
        m_damageAreaBits[slot / 64] &= ~bit;
        if (!(a.m_flags & DAMAGE_AREA_ACTIVE)) continue;
        a.m_move.calcVelocity();
        a.m_move.step();
        a.m_radius += a.m_radiusGrowth;
        a.m_rotation += a.m_rotationSpeed;
        a.m_lifetime.sub(1.0f);
        if (a.m_lifetime.current() <= 0) a.m_flags &= ~DAMAGE_AREA_ACTIVE;
        else m_damageAreaBits[slot / 64] |= bit;
    }
}

int32_t PlayerInf::calc() {
    GameStateInf& gs = g_gameStateInf;
    stepState();

    // Reset after move() has used it, so whatever slows the player must set it anew before each
    // frame's move.
    m_speedMultiplier = 1.0f;
    stepDamageAreas();

    if (m_invulnerableTimer.current() > 0) {
        m_invulnerableTimer.sub(1.0f);
        // Shows the flash colour on one count in three while the player is invulnerable.
        if (m_timer.changed() && m_timer.current() % 3 == 0) {
            m_sprite.m_flags |= SPRT_USE_COLOR2;
            m_sprite.m_color2 = kFlashColor;
        } else {
            m_sprite.m_flags &= ~SPRT_USE_COLOR2;
        }
    } else {
        m_sprite.m_flags &= ~SPRT_USE_COLOR2;
    }
    if (m_sprite.m_ip) m_sprite.runScript();
    updateBoxes();

    m_timer.step();
    m_focusTimer.step();
    if (!dialogueRuns() && playFlagSet() && m_timer.changed() && m_timer.current() % 60 == 0) gs.addRank(1);

    const bool stageClear = g_frontInf && (g_frontInf->m_panelFlags & FRONT_ALL_CLEAR);
    // Only firing stops here; updateShots() below still moves the shots already in flight.
    if (dialogueRuns() || !playFlagSet() || stageClear) m_shotTimer.set(-1);
    else fire();
    updateShots();
    m_flyingGathered = 0;  // the shots have moved
    return 1;
}

// ---------------------------------------------------------------------------
// Movement

void PlayerInf::move() {
    const uint32_t input = g_input.m_game;
    m_direction = directionOf(input);

    // The key alone is not enough: for the first counts after resetForStage() zeroes m_focusTimer,
    // focus stays off.
    const bool focus = (input & INPUT_FOCUS) && playFlagSet() && m_focusTimer.current() >= 4;
    m_focused = focus ? 1 : 0;
    if (!focus) m_optionFollowPercent = 30;
    if (g_sprtCtrl) {
        if (focus) {
            // Looks the sprite up as well as testing the id, so it is made again if it was deleted
            // while the key was held.
            if (!m_focusSprite || !g_sprtCtrl->findSprt(m_focusSprite))
                g_sprtCtrl->createSprt(kFocusLayer, &m_pos, bulletAnim(), &m_focusSprite, kFocusScript,
                                       SPRTCREATE_FIELD);
        } else if (m_focusSprite) {
            g_sprtCtrl->interruptSprt(m_focusSprite, 1);
            // The id is dropped at once, so the fading sprite no longer follows the player and the
            // next focus creates a fresh one.
            m_focusSprite = 0;
        }
    }

    // The four speeds are straight, straight focused, diagonal and diagonal focused. Diagonal ones
    // apply to each axis, so no further scaling is done: up-right with focus uses entry 2 + 1 = 3
    // for both x and y.
    const int32_t speed = m_direction == 0 ? 0 : m_speed[(m_direction >= 5 ? 2 : 0) + (focus ? 1 : 0)];
    const int32_t stepX = truncToInt32(static_cast<float>(kUnitX[m_direction] * speed) * m_speedMultiplier);
    const int32_t stepY = truncToInt32(static_cast<float>(kUnitY[m_direction] * speed) * m_speedMultiplier);

    if (m_anim) {
        // Scripts change only when the horizontal direction does, so holding a key does not
        // restart the animation. Going directly from left to right starts script 3 without passing
        // through 2. The comparison needs the previous step, which is why it is stored only
        // afterwards.
        if (stepX < 0 && m_prevStepX >= 0) m_sprite.setupScript(m_anim, 1);
        else if (stepX == 0 && m_prevStepX < 0) m_sprite.setupScript(m_anim, 2);
        else if (stepX > 0 && m_prevStepX <= 0) m_sprite.setupScript(m_anim, 3);
        else if (stepX == 0 && m_prevStepX > 0) m_sprite.setupScript(m_anim, 4);
    }
    m_prevStepX = stepX;
    m_prevStepY = stepY;
    m_stepX = stepX;
    m_stepY = stepY;

    const float gameSpeed = g_gameSpeed.m_speed;
    // The steps stay unscaled and only the velocity takes the game speed: 4.5 pixels is a step of
    // 576, and at half speed the player moves 288 units, or 2.25 pixels.
    m_velocity = {static_cast<float>(stepX) * gameSpeed, static_cast<float>(stepY) * gameSpeed, 0.0f};
    if (stepX != 0 || stepY != 0) m_lastVelocity = m_velocity;
    m_ix += truncToInt32(m_velocity.x);
    m_iy += truncToInt32(m_velocity.y);
    // Held to the field in integers before m_pos is derived, so the two forms agree at the edges.
    if (m_ix < kPlayerMinX) m_ix = kPlayerMinX;
    if (m_ix > kPlayerMaxX) m_ix = kPlayerMaxX;
    if (m_iy < kPlayerMinY) m_iy = kPlayerMinY;
    if (m_iy > kPlayerMaxY) m_iy = kPlayerMaxY;
    m_pos.x = static_cast<float>(m_ix) / 128.0f;
    m_pos.y = static_cast<float>(m_iy) / 128.0f;
    if (g_sprtCtrl && m_focusSprite) g_sprtCtrl->setSprtFieldPosById(m_focusSprite, m_pos);

    moveOptions();
}

// ---------------------------------------------------------------------------
// Hit and death

void PlayerInf::hit() {
    m_state = PLAYER_HIT;
    if (g_sprtCtrl) {
        SprtGroupInf* file = bulletAnim();
        g_sprtCtrl->createSprt(kSparkLayer, &m_pos, file, nullptr, kHitScript, SPRTCREATE_FIELD);
        for (int i = 0; i < 32; ++i)
            g_sprtCtrl->createSprt(kSparkLayer, &m_pos, file, nullptr, kHitSparkScript, SPRTCREATE_FIELD);
    }
    // Starts the 8-count wait in stepState(). The life is not taken here.
    m_timer.set(0);
    if (!(g_gameInf && (g_gameInf->m_flags & GameInf::kFlagMuteHitSound))) g_soundCtrl.playSE(kSeHit);
    // Shorter than the wait for a bomb, but canBeHit() refuses in PLAYER_HIT anyway, so no second
    // hit can land during it.
    m_invulnerableTimer.set(6);
    if (m_anim) m_sprite.setupScript(m_anim, 0);
    applyCardBombRule();
}

void PlayerInf::die() {
    GameStateInf& gs = g_gameStateInf;
    --gs.m_lives;
    // At -1 the icons are left as they were, since there is no such count to show.
    if (gs.m_lives >= 0 && g_gameStatePanel && g_gameStatePanel->setLifeIcons)
        g_gameStatePanel->setLifeIcons(gs.m_lives, gs.m_lifePieces);
    m_state = PLAYER_DYING;
    m_timer.set(0);
    m_endMenuOpened = 0;
    m_invulnerableTimer.set(180);
    if (m_anim) m_sprite.setupScript(m_anim, 0);
    for (OptionInf& o : m_options) {
        o.m_state = OPTION_OFF;
        if (g_sprtCtrl) {
            g_sprtCtrl->interruptSprt(o.m_sprite, 1);
            g_sprtCtrl->interruptSprt(o.m_fullPowerSprite, 1);
        }
    }
    m_optionCount = 0;
    applyCardBombRule();
    gs.addRank(-1024);
}

void PlayerInf::losePower(int32_t n) {
    GameStateInf& gs = g_gameStateInf;
    gs.m_power -= n;
    // One full level is the floor: with 100 per level, 250 falls to 150, but 150 falls to 100 and
    // not to 50.
    if (gs.m_power < gs.m_powerPerLevel) gs.m_power = gs.m_powerPerLevel;
}

// Leaves out the invulnerability timer, which callers check themselves because they answer it
// differently.
bool PlayerInf::canBeHit() const {
    if (dialogueRuns()) return false;
    if (m_state == PLAYER_DYING || m_state == PLAYER_HIT) return false;
    return (m_playerFlags & PLAYER_UNTOUCHABLE) == 0;
}

// The angle from the player towards the point, the reverse of angleToPlayer(). Coinciding points
// give straight down, as y grows downwards.
float PlayerInf::angleFrom(const Vec3& point) const {
    if (point.x == m_pos.x && point.y == m_pos.y) return kPi / 2.0f;
    return atan2Float(point.y - m_pos.y, point.x - m_pos.x);
}

// Whole levels only, held between 0 and the level count of the shot file: 350 at 100 per level is
// level 3. A level size of zero or less is replaced by 100 to avoid dividing by it.
int32_t PlayerInf::powerLevel() const {
    const int32_t perLevel = g_gameStateInf.m_powerPerLevel > 0 ? g_gameStateInf.m_powerPerLevel : 100;
    int32_t level = g_gameStateInf.m_power / perLevel;
    if (level < 0) level = 0;
    if (level > m_shotData.m_header.m_levels) level = m_shotData.m_header.m_levels;
    return level;
}

// ---------------------------------------------------------------------------
// Collision tests

int32_t PlayerInf::takeHit() {
    if (!canBeHit()) return 0;
    // An invulnerable player still counts as touched: the result is 1 although nothing happens to
    // the player. 0 means that contact is ignored altogether.
    if (m_invulnerableTimer.current() <= 0) hit();
    return 1;
}

namespace {

int32_t beamGeometry(const PlayerInf* p, const Vec3& origin, float angle, float width, float length) {
    const float dx = p->m_pos.x - origin.x, dy = p->m_pos.y - origin.y;
    const float c = cosFloat(-angle), s = sinFloat(-angle);
    const float u = dx * c - dy * s;
    const float v = dx * s + dy * c;
    const float hx = p->m_hitHalf.x, hy = p->m_hitHalf.y;
    const float gx = 16.0f * hx, gy = 16.0f * hy;
    const float half = width / 2.0f;
    if (u - gx > length || v - gy > half || u + gx < 0.0f || v + gy < -half) return 0;
    if (u - hx > length || v - hy > half || u + hx < 0.0f || v + hy < -half) return 2;
    return 1;
}

}  // namespace

int32_t hitTestPlayerCircle(const Vec3& centre, float radius) {
    PlayerInf* p = g_playerInf;
    if (!p) return 0;
    const float dx = p->m_pos.x - centre.x, dy = p->m_pos.y - centre.y;
    const float d2 = dx * dx + dy * dy;
    const float s = p->m_shotData.m_header.m_hitBoxSize;
    if (d2 < radius * radius + s * s) return p->takeHit();
    // The graze margin grows with the circle but is at least 40 pixels: radius 150 gives 60,
    // radius 10 gives 40. The result 2 leaves the graze itself to the caller.
    float g = radius / 2.5f;
    if (g < 40.0f) g = 40.0f;
    if (d2 < radius * radius + (s + g) * (s + g)) return 2;
    return 0;
}

int32_t testPlayerBeam(const Vec3& origin, float angle, float width, float length) {
    return g_playerInf ? beamGeometry(g_playerInf, origin, angle, width, length) : 0;
}

int32_t hitTestPlayerBeam(const Vec3& origin, float angle, float width, float length) {
    PlayerInf* p = g_playerInf;
    if (!p) return 0;
    const int32_t r = beamGeometry(p, origin, angle, width, length);
    if (r != 1) return r;
    // Unlike takeHit(), reports 0 while the player is invulnerable, so the beam counts as not
    // touching.
    if (!p->canBeHit() || p->m_invulnerableTimer.current() > 0) return 0;
    p->hit();
    return 1;
}

int32_t hitTestPlayerRotatedRect(const Vec3& centre, float angle, float width, float height) {
    PlayerInf* p = g_playerInf;
    if (!p) return 0;
    // The rectangle's own frame: a beam from its left edge along its width.
    const Vec3 origin = {centre.x - cosFloat(angle) * width / 2.0f, centre.y - sinFloat(angle) * width / 2.0f, 0.0f};
    // Width and height swap roles, as the beam runs along the rectangle's width. Centre x 100,
    // width 40 and angle 0 give an origin at x 80 and a length of 40, ending at 120.
    const int32_t r = beamGeometry(p, origin, angle, height, width);
    if (r != 1) return r;
    return p->takeHit();
}

void addGraze(const Vec3* pos) {
    GameStateInf& gs = g_gameStateInf;
    // Only the count stops at its limit; the point value, the spark and the sound go on for
    // further grazes.
    if (gs.m_graze < kMaxGraze) ++gs.m_graze;
    gs.m_pointValue += 100;
    if (gs.m_pointValue > gs.m_pointValueMax) gs.m_pointValue = gs.m_pointValueMax;
    const Vec3 at = pos ? *pos : Vec3{};
    if (g_sprtCtrl)
        g_sprtCtrl->createSprt(kSparkLayer, &at, bulletAnim(), nullptr, kGrazeScript, SPRTCREATE_FIELD);
    g_soundCtrl.playSEPan(kSeGraze, at.x);
}

float angleToPlayer(const Vec3& point) {
    const PlayerInf* p = g_playerInf;
    if (!p) return kPi / 2.0f;
    if (point.x == p->m_pos.x && point.y == p->m_pos.y) return kPi / 2.0f;
    return atan2Float(p->m_pos.y - point.y, p->m_pos.x - point.x);
}

// ---------------------------------------------------------------------------
// Damage areas and the damage dealt to enemies

DamageAreaInf* PlayerInf::addDamageArea(const Vec3& pos, float radius, float growth, int32_t lifetime,
                                        int32_t damage) {
    for (int32_t slot = 0; slot < kDamageAreaSlots; ++slot) {
        DamageAreaInf& a = m_damageAreas[slot];
        if (a.m_flags & DAMAGE_AREA_ACTIVE) continue;
        // Set at once, so that collideShots() can find the area before stepDamageAreas() next
        // runs.
        m_damageAreaBits[slot / 64] |= uint64_t{1} << (slot % 64);
        a = DamageAreaInf{};
        a.m_flags = DAMAGE_AREA_ACTIVE | DAMAGE_AREA_CIRCLE;
        a.m_move.m_pos = pos;
        a.m_radius = radius;
        a.m_radiusGrowth = growth;
        a.m_lifetime.set(lifetime);
        a.m_damage = damage;
        a.m_dealt = 0;
        a.m_cap = 999999;
        a.m_interval = 4;
        return &a;
    }
    // With every slot taken the caller still gets an area it may fill in, so it needs no null
    // check. This one lies outside the array and is neither stepped nor tested, and the next
    // overflow resets it.
    m_spareDamageArea = DamageAreaInf{};
    return &m_spareDamageArea;
}

namespace {

// The field's columns and rows for the shots' bands. The band of a value is
// monotonic in it (what lies outside, NaN too, goes to an end band), so two
// ranges that overlap always share a band; a box given inverted is taken
// from its lower band to its higher.
constexpr float kBandLeft = -192.0f, kBandWidth = 24.0f;
constexpr float kBandTop = 0.0f, kBandHeight = 28.0f;

// The negated comparisons send NaN to the first band and keep the cast to values that fit. For x =
// -150, (-150 + 192) / 24 = 1.75, which is band 1.
int32_t bandOf(float v, float origin, float size) {
    const float t = (v - origin) / size;
    if (!(t >= 1.0f)) return 0;
    if (!(t < static_cast<float>(PlayerInf::kFlyingBands))) return PlayerInf::kFlyingBands - 1;
    return static_cast<int32_t>(t);
}

struct BandRange {
    int32_t first, last;
};

BandRange bandsOf(float a, float b, float origin, float size) {
    const int32_t x = bandOf(a, origin, size), y = bandOf(b, origin, size);
    return x <= y ? BandRange{x, y} : BandRange{y, x};
}

}  // namespace

void PlayerInf::gatherFlyingShots() {
    m_flyingCount = 0;
    std::memset(m_flyingColumns, 0, sizeof m_flyingColumns);
    std::memset(m_flyingRows, 0, sizeof m_flyingRows);
    for (int32_t slot = 0; slot < kShotSlots; ++slot) {
        const ShotInf& shot = m_shots[slot];
        if (shot.m_state != SHOT_FLYING || !shot.m_entry) continue;
        Vec3 c = shot.m_move.m_pos;
        // An exclusive shot reaches upward from its position and is not centred on it: y 400 with
        // a height of 200 covers 200 to 400.
        if (shot.m_entry->m_data.m_kind == SHT_KIND_EXCLUSIVE) c.y -= shot.m_hitHeight / 2.0f;
        const Vec3 sh = {shot.m_hitWidth / 2.0f, shot.m_hitHeight / 2.0f, 0.0f};
        // Entries are packed in rising slot order, and the band bits number these entries and not
        // the slots. collideShots() depends on that order when it resumes its walk.
        const int32_t k = m_flyingCount++;
        FlyingShotInf& f = m_flying[k];
        f = {c - sh, c + sh, slot};
        const uint64_t bit = uint64_t{1} << (k % 64);
        const BandRange cols = bandsOf(f.m_min.x, f.m_max.x, kBandLeft, kBandWidth);
        for (int32_t i = cols.first; i <= cols.last; ++i) m_flyingColumns[i][k / 64] |= bit;
        const BandRange rows = bandsOf(f.m_min.y, f.m_max.y, kBandTop, kBandHeight);
        for (int32_t i = rows.first; i <= rows.last; ++i) m_flyingRows[i][k / 64] |= bit;
    }
    m_flyingGathered = 1;
}

void PlayerInf::flyingNear(const Vec3& lo, const Vec3& hi, uint64_t (&near)[kFlyingWords]) const {
    uint64_t cols[kFlyingWords] = {}, rows[kFlyingWords] = {};
    const BandRange c = bandsOf(lo.x, hi.x, kBandLeft, kBandWidth);
    for (int32_t i = c.first; i <= c.last; ++i)
        for (int32_t w = 0; w < kFlyingWords; ++w) cols[w] |= m_flyingColumns[i][w];
    const BandRange r = bandsOf(lo.y, hi.y, kBandTop, kBandHeight);
    for (int32_t i = r.first; i <= r.last; ++i)
        for (int32_t w = 0; w < kFlyingWords; ++w) rows[w] |= m_flyingRows[i][w];
    // A shot must share a column and a row with the box. This can let through shots that miss, so
    // the caller still makes the exact test, but it drops none that overlap.
    for (int32_t w = 0; w < kFlyingWords; ++w) near[w] = cols[w] & rows[w];
}

platform::Vec2 PlayerInf::areaTurn(int32_t slot, float angle) {
    // Turning (1, 0) gives the cosine and sine themselves: c x 1 - s x 0 is
    // c, and s x 1 + c x 0 is s, since neither is zero at a float angle
    // other than 0, which rotated areas never have.
    AreaTurnInf& t = m_areaTurns[slot];
    const uint32_t bits = std::bit_cast<uint32_t>(angle);
    // The kept pair is tied to the angle's bits, so a turning area or a reused slot with another
    // angle is computed afresh, while several enemies tested against one area share the result.
    if (!t.m_known || t.m_angleBits != bits) t = {bits, true, rotate2D({1.0f, 0.0f}, angle)};
    return t.m_unit;
}

int32_t PlayerInf::collideShots(const Vec3& centre, float width, float height) {
    // Without this a slowed game would deal the same count's damage in more than one call.
    if (!m_timer.changed()) return 0;
    const Vec3 half = {width / 2.0f, height / 2.0f, 0.0f};
    const Vec3 eMin = centre - half, eMax = centre + half;
    int32_t total = 0;
    const bool bombActive = g_bombInf && g_bombInf->isActive();

    // An enemy wholly above the field is spared by the shots only; the bomb and the damage areas
    // below still reach it.
    if (eMax.y >= 0.0f) {
        // The first enemy to ask builds the list and the following ones reuse it until
        // updateShots() has run.
        if (!m_flyingGathered) gatherFlyingShots();
        // The walk goes by slot as one over all 256 would: a shot that hit
        // (and left flight) is passed over by the enemies after, and one
        // that a hit callback launches is met by this enemy too when its
        // slot lies further on.
        // The shots no band of this enemy's holds are ones the box test
        // below would pass over.
        uint64_t near[kFlyingWords];
        flyingNear(eMin, eMax, near);
        for (int32_t k = nextSetBit(near, 0); k < m_flyingCount; k = nextSetBit(near, k + 1)) {
            const FlyingShotInf& flying = m_flying[k];
            if (!boxesOverlap(flying.m_min, flying.m_max, eMin, eMax)) continue;
            const int32_t slot = flying.m_slot;
            ShotInf& shot = m_shots[slot];
            if (shot.m_state != SHOT_FLYING || !shot.m_entry) continue;
            const int8_t kind = shot.m_entry->m_data.m_kind;
            if (shot.m_entry->m_hit) {
                // A nonzero result means the callback declined the hit: the shot flies on and adds
                // no damage here.
                const bool declined = shot.m_entry->m_hit(this, &shot, shot.m_move.m_pos) != 0;
                // The callback may have invalidated the list, and the rebuilt one numbers its
                // entries anew. The loop sets k to the last entry at or before the current slot,
                // so the walk resumes beyond it: after slot 12, with new entries for slots 3, 12
                // and 20, k becomes 1 and slot 20 is next. The slot was copied beforehand because
                // the entry itself is overwritten.
                if (!m_flyingGathered) {
                    gatherFlyingShots();
                    flyingNear(eMin, eMax, near);
                    k = -1;
                    while (k + 1 < m_flyingCount && m_flying[k + 1].m_slot <= slot) ++k;
                }
                if (declined) continue;
            }
            shot.m_hitting = 1;
            if (kind == SHT_KIND_EXCLUSIVE) {
                // Sends the interrupt on first contact only. The shot stays in flight and deals
                // its damage on every fourth count of its own timer.
                if (!shot.m_touching) {
                    shot.m_touching = 1;
                    if (g_sprtCtrl) g_sprtCtrl->interruptSprt(shot.m_sprite, 2);
                }
                if (shot.m_timer.current() % 4 == 0) total += shot.m_damage;
            } else if (kind == SHT_KIND_PERIODIC) {
                if (shot.m_timer.current() % 4 == 0) total += shot.m_damage;
            } else {
                total += shot.m_damage;
                int32_t script = shot.m_entry->m_data.m_hitSprite + 5;
                // An active bomb adds a third in whole numbers, so 30 becomes 40, and selects the
                // following effect script.
                if (kind == SHT_KIND_BOMB_BOOSTED && bombActive) {
                    script += 1;
                    total += shot.m_damage / 3;
                }
                // Takes the shot out of flight, so this kind deals its damage to one enemy once.
                turnIntoHitEffect(&shot, script);
            }
        }
    }

    if (g_bombInf) total += g_bombInf->hitTest(centre, width, height);

    for (int32_t slot = nextSetBit(m_damageAreaBits, 0); slot < kDamageAreaSlots;
         slot = nextSetBit(m_damageAreaBits, slot + 1)) {
        DamageAreaInf& a = m_damageAreas[slot];
        if (!(a.m_flags & DAMAGE_AREA_ACTIVE)) continue;
        if (a.m_interval > 0 && a.m_lifetime.changed() && a.m_lifetime.current() % a.m_interval == 0) continue;
        const Vec3& p = a.m_move.m_pos;
        bool touched;
        // A circle tests only the enemy's centre, so the enemy's size plays no part.
        if (a.m_flags & DAMAGE_AREA_CIRCLE) {
            const float dx = centre.x - p.x, dy = centre.y - p.y;
            touched = dx * dx + dy * dy <= a.m_radius * a.m_radius;
        } else if (a.m_rotation != 0.0f) {
            // rotate2D's own arithmetic, with its cosine and sine kept.
            const platform::Vec2 u = areaTurn(slot, -a.m_rotation);
            const platform::Vec2 d = {centre.x - p.x, centre.y - p.y};
            // Brings the enemy's centre into the area's own frame. The enemy's box is not turned
            // with it but taken as aligned with the area.
            const platform::Vec2 local = {u.x * d.x - u.y * d.y, u.y * d.x + u.x * d.y};
            touched = fabsFloat(local.x) <= (a.m_width + width) / 2.0f &&
                      fabsFloat(local.y) <= (a.m_height + height) / 2.0f;
        } else {
            const Vec3 ah = {a.m_width / 2.0f, a.m_height / 2.0f, 0.0f};
            touched = boxesOverlap(p - ah, p + ah, eMin, eMax);
        }
        if (!touched) continue;
        total += a.m_damage;
        a.m_dealt += a.m_damage;
        // The hit that reaches the cap still counts in full: with a cap of 100 and damage 60, two
        // hits deal 120. Afterwards the area lives on but adds nothing.
        if (a.m_dealt >= a.m_cap) a.m_damage = 0;
    }

    if (total > kMaxShotDamagePerFrame) total = kMaxShotDamagePerFrame;
    if (total != 0) {
        GameStateInf& gs = g_gameStateInf;
        // Uses the capped damage, and even the smallest amount earns a point: 1 gives (0 + 10) /
        // 10 = 1, and 250 gives 35 / 10 = 3. The sum is made in 64 bits so that it cannot overflow
        // before the limit applies.
        const int64_t score = int64_t{gs.m_score} + (total / 10 + 10) / 10;
        gs.m_score = score > kMaxScore ? kMaxScore : static_cast<int32_t>(score);
    }
    return total;
}

void PlayerInf::forgetEnemy(const EnemyInf* enemy) {
    if (!enemy) return;
    // Compares the pointer without reading through it. Clearing it here and in the shots keeps
    // them from following an enemy that is gone.
    if (m_target == enemy) m_target = nullptr;
    for (ShotInf& shot : m_shots) {
        if (shot.m_target != enemy) continue;
        shot.m_target = nullptr;
        shot.m_targetId = 0;
    }
}

int32_t collidePlayerShots(const Vec3& centre, float width, float height) {
    return g_playerInf ? g_playerInf->collideShots(centre, width, height) : 0;
}
