// The replay object at play: every game is recorded, and play reads only the
// game input words, which these tasks write each frame, from the live input
// when recording and from the file when playing back. The stage hooks move
// the recording or the playback from one stage to the next.

#include <cmath>
#include <cstring>
#include <new>

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "game/ascii.hpp"
#include "game/fps.hpp"
#include "game/gamestate.hpp"
#include "game/play/game.hpp"
#include "game/play/player.hpp"
#include "game/replay.hpp"

// create passes this name to initialize in every mode, but only loading and playback read it.
char g_replayName[kReplayNameSize] = {};

namespace {

// Records store 16-bit words, so live bits above these are cut before play sees them; otherwise a
// recorded game could react to input its file cannot hold.
constexpr uint32_t kGameWordMask = 0xFFFF;
constexpr uint32_t kShotHoldFocus = 8;     // frames of held shot before it focuses
constexpr uint32_t kQuickPressFrames = 5;  // shot and focus pressed together within this
constexpr float kSlowdownX = 383.0f;
constexpr float kSlowdownY = 450.0f;

// Frame-rate byte: the counter's rate rounded, 255 at most.
uint8_t currentRateByte() {
    const float rate = g_fpsInf ? g_fpsInf->m_rate : 60.0f;
    const float rounded = std::trunc(rate + 0.5f);
    // The negated test catches NaN as well as negative values, neither of which may be cast to
    // uint8_t. A rate of 59.6 becomes 60.1, then 60.
    if (!(rounded >= 0.0f)) return 0;
    return rounded >= 255.0f ? 255 : static_cast<uint8_t>(rounded);
}

// The resources of a stage header that both a fresh start and a next-stage
// switch store from the game state.
void storeResources(ReplayStageDataHeaderInf& h, const GameStateInf& gs) {
    // The extend index is not stored here although restoreResources reads it back; onStageEnd
    // writes it.
    h.m_score = gs.m_score;
    h.m_power = static_cast<int16_t>(gs.m_power);
    h.m_pointValue = gs.m_pointValue;
    h.m_lives = static_cast<int16_t>(gs.m_lives);
    h.m_lifePieces = static_cast<int16_t>(gs.m_lifePieces);
    h.m_bombs = static_cast<int16_t>(gs.m_bombs);
    h.m_bombPieces = static_cast<int16_t>(gs.m_bombPieces);
    for (int i = 0; i < 3; ++i) h.m_tokens[i] = gs.m_tokens.m_slots[i];
    h.m_rank = gs.m_rank;
    h.m_continues = gs.m_continues;
    h.m_graze = gs.m_graze;
}

// The resources a playback takes from a stage header; the header's values
// were checked when the file was loaded.
void restoreResources(const ReplayStageDataHeaderInf& h, GameStateInf& gs) {
    // Recording takes the seed from the generator's state and zeroes the step count at the
    // matching points, so playback draws the same random numbers.
    g_rand.setSeed(h.m_seed);
    g_rand.m_steps = 0;
    gs.m_score = h.m_score;
    int32_t power = h.m_power;
    // The upper limit is applied last, so m_maxPower wins if the two limits ever conflict.
    if (power < gs.m_powerPerLevel) power = gs.m_powerPerLevel;
    if (power > gs.m_maxPower) power = gs.m_maxPower;
    gs.m_power = power;
    gs.m_pointValue = h.m_pointValue;
    gs.m_lives = h.m_lives;
    gs.m_lifePieces = h.m_lifePieces;
    gs.m_bombs = h.m_bombs;
    gs.m_bombPieces = h.m_bombPieces;
    gs.m_rank = h.m_rank;
    gs.m_continues = h.m_continues;
    gs.m_extendIndex = h.m_extendIndex;
    // Clearing first drops what the game state still held. Empty slots are skipped: a header with
    // 3, 0, 5 leads to two pushes, 3 and then 5.
    gs.m_tokens.clear();
    for (int i = 0; i < 3; ++i) {
        if (h.m_tokens[i] != 0) gs.m_tokens.push(h.m_tokens[i]);
    }
}

// Record and rate cursors must go back together. A frameIndex of -1 makes onPlayback give empty
// input; 0 lets it start reading.
void resetCursor(ReplayRecDataInf& c, int32_t frameIndex) {
    c.m_curRecord = c.m_firstRecord;
    c.m_curRate = c.m_firstRate;
    c.m_frameIndex = frameIndex;
}

}  // namespace

// Returns null when memory runs out or initialize gives non-zero, so the caller never receives a
// half-prepared object.
ReplayInf* ReplayInf::create(int32_t mode) {
    auto* r = new (std::nothrow) ReplayInf();
    if (!r) return nullptr;
    if (r->initialize(mode, g_replayName) != 0) {
        delete r;
        return nullptr;
    }
    return r;
}

int ReplayInf::initialize(int32_t mode, const char* fileName) {
    m_mode = mode;
    GameStateInf& gs = g_gameStateInf;
    // This mode stops after load: no task is added and the game state is not set up from the
    // headers here.
    if (mode == REPLAY_LOAD_ONLY) return load(fileName);

    if (mode == REPLAY_RECORD) {
        g_replayInf = this;
        const int32_t stage = gs.m_stage;
        freeStageChunks(stage);
        if (newHeaders() != 0 || !startChunk(stage)) return -1;
        ReplayDataHeaderInf& data = *m_dataHeader;
        data.m_character = gs.m_character;
        data.m_shotType = gs.m_shotType;
        data.m_difficulty = gs.m_difficulty;
        if (gs.m_flags & GAME_PRACTICE) data.m_flags |= REPLAY_FLAG_PRACTICE;
        if (g_gameInf) data.m_config = g_gameInf->m_config;
        data.m_continues = gs.m_continues;

        ReplayStageDataHeaderInf* h = newStageHeader(stage);
        if (!h) return -1;
        // The seed is the generator's state at this very point. A random draw added between here
        // and the start of play must also happen in playback, or the two drift apart.
        h->m_seed = g_rand.m_state;
        g_rand.m_steps = 0;
        // The flag also tells onStageEnd to leave alone the resources stored below.
        if (g_mother.m_freshGame) h->m_flags |= REPLAY_STAGE_FRESH_START;
        // A fresh start's player position is that of the stage start, which
        // onStageEnd writes; the fields stay zero until then.
        storeResources(*h, gs);
        for (uint32_t i = 0; i < kReplayCardTimeSlots; ++i) h->m_cardTime[i] = i * kReplayCardTimeFill;
        m_curStage = stage;
        // While the frame is negative, onRecord still updates the input words but writes no
        // records; onStageEnd sets it to 0.
        m_frame = -1;
    } else if (mode == REPLAY_PLAYBACK) {
        g_replayInf = this;
        if (load(fileName) != 0) return -1;
        // Play then runs under the options of the recording, not those the game object held.
        if (g_gameInf) g_gameInf->m_config = m_dataHeader->m_config;
        const int32_t stage = gs.m_stage;
        if (stage >= 0 && stage < kReplayStageCount) resetCursor(m_cursors[stage], -1);
        gs.m_character = m_dataHeader->m_character;
        gs.m_shotType = m_dataHeader->m_shotType;
        gs.m_difficulty = m_dataHeader->m_difficulty;
        const ReplayStageDataHeaderInf* h =
            stage >= 0 && stage < kReplayStageCount ? m_cursors[stage].m_header : nullptr;
        // A stage out of range or without a header leaves the game state's resources as they are.
        if (h) {
            restoreResources(*h, gs);
            gs.m_graze = h->m_graze;
        }
        // With no current stage, onPlayback gives empty input until onStageEnd sets one.
        m_curStage = -1;
    } else {
        return -1;
    }

    if (!g_funcCtrl) return -1;
    // The tasks are added inactive and onStageEnd switches them on. If one cannot be added, the
    // result is -1 and create deletes the object.
    m_recordTask = g_funcCtrl->addCalcTaskInactive(mode == REPLAY_RECORD ? onRecord : onPlayback, this, kRecordPriority);
    m_fastForwardTask = g_funcCtrl->addCalcTaskInactive(onFastForward, this, kFastForwardPriority);
    m_slowdownTask = g_funcCtrl->addDrawTaskInactive(onDrawSlowdown, this, kSlowdownPriority);
    return m_recordTask && m_fastForwardTask && m_slowdownTask ? 0 : -1;
}

// Prepares the header or the resources of the stage in the game state, but leaves m_curStage and
// m_frame to onStageEnd.
void ReplayInf::onStageStart() {
    GameStateInf& gs = g_gameStateInf;
    const int32_t stage = gs.m_stage;
    if (stage < 0 || stage >= kReplayStageCount) return;
    if (m_mode == REPLAY_RECORD) {
        ReplayStageDataHeaderInf* h = newStageHeader(stage);
        if (!h) return;
        h->m_seed = g_rand.m_state;
        g_rand.m_steps = 0;
        if (g_mother.m_freshGame) h->m_flags |= REPLAY_STAGE_FRESH_START;
        for (uint32_t i = 0; i < kReplayCardTimeSlots; ++i) h->m_cardTime[i] = i * kReplayCardTimeFill;
    } else if (m_mode == REPLAY_PLAYBACK) {
        ReplayRecDataInf& c = m_cursors[stage];
        resetCursor(c, -1);
        // Graze is not restored at a stage change: it runs on from the stage before.
        if (c.m_header) restoreResources(*c.m_header, gs);
    }
}

// Begins the stage's frames: the tasks become active and m_frame starts from 0, for recording and
// playback alike.
void ReplayInf::onStageEnd() {
    setTasksActive(true);
    GameStateInf& gs = g_gameStateInf;
    const int32_t stage = gs.m_stage;
    if (stage < 0 || stage >= kReplayStageCount) return;
    if (m_mode == REPLAY_RECORD) {
        freeStageChunks(stage);
        startChunk(stage);
        ReplayStageDataHeaderInf* h = m_stageHeaders[stage];
        if (!h) h = newStageHeader(stage);
        if (h) {
            // Without the fresh-start flag the resources are taken now, at frame 0, together with
            // the player's position and focus.
            if (!(h->m_flags & REPLAY_STAGE_FRESH_START)) storeResources(*h, gs);
            if (g_playerInf) {
                h->m_playerX = g_playerInf->m_ix;
                h->m_playerY = g_playerInf->m_iy;
                h->m_focus = g_playerInf->isFocused() ? 1 : 0;
            }
            h->m_extendIndex = gs.m_extendIndex;
        }
        m_curStage = stage;
        m_frame = 0;
    } else if (m_mode == REPLAY_PLAYBACK) {
        m_curStage = stage;
        ReplayRecDataInf& c = m_cursors[stage];
        if (c.m_header && g_playerInf) {
            g_playerInf->restorePosition(c.m_header->m_playerX, c.m_header->m_playerY);
            g_playerInf->m_focused = c.m_header->m_focus != 0 ? 1 : 0;
        }
        // Cursor and m_frame restart together, so the rate cursor steps on the same frame numbers
        // on which onRecord pushed a byte.
        resetCursor(c, 0);
        m_frame = 0;
    }
}

int32_t ReplayInf::onRecord(void* owner) {
    auto* r = static_cast<ReplayInf*>(owner);
    if (!g_gameInf) return CHAIN_NEXT;
    InputInf& in = g_input;
    in.m_gamePrev = in.m_game;
    in.m_game = in.m_live & kGameWordMask;

    if (g_gameInf->m_config.hasOption(CFG_OPT_FOCUS_WHILE_SHOOTING)) {
        // This test must come before the shot hold sets INPUT_FOCUS, so that only a focus input,
        // not a long shot, sets INPUT_FOCUS_GAME.
        if (in.m_game & INPUT_FOCUS) in.m_game |= INPUT_FOCUS_GAME;
        if (in.m_game & INPUT_SHOT) {
            // The count stops at 8: seven frames of held shot change nothing, the eighth and later
            // ones add focus, and a frame without shot starts over.
            if (in.m_shotHold < kShotHoldFocus) ++in.m_shotHold;
            if (in.m_shotHold >= kShotHoldFocus) in.m_game |= INPUT_FOCUS;
        } else {
            in.m_shotHold = 0;
        }
    } else if ((in.m_game & INPUT_SHOT) && (in.m_game & INPUT_FOCUS) && in.m_gameHold[0] < kQuickPressFrames &&
               in.m_gameHold[3] < kQuickPressFrames) {
        in.m_game |= INPUT_FOCUS_GAME;
    }
    // Runs after the bits above are added, so they reach the record too; onPlayback copies the
    // words and does not repeat these rules.
    in.updateGame();

    if (r->m_frame < 0) return CHAIN_NEXT;
    if (r->m_frame % kReplayRateInterval == 0) r->pushRate(currentRateByte());
    ReplayInputRecInf rec;
    rec.m_word = static_cast<uint16_t>(in.m_game & kGameWordMask);
    rec.m_pressed = static_cast<uint16_t>(in.m_gamePressed & kGameWordMask);
    rec.m_released = static_cast<uint16_t>(in.m_gameReleased & kGameWordMask);
    r->pushRecord(rec);
    ++r->m_frame;
    return CHAIN_NEXT;
}

int32_t ReplayInf::onPlayback(void* owner) {
    auto* r = static_cast<ReplayInf*>(owner);
    if (!g_gameInf) return CHAIN_NEXT;
    InputInf& in = g_input;
    const int32_t stage = r->m_curStage;
    // Nothing is consumed here: the cursor and m_frame stay where they are.
    if (stage < 0 || stage >= kReplayStageCount || r->m_cursors[stage].m_frameIndex < 0 || r->m_ended) {
        in.m_game = in.m_gamePressed = in.m_gameReleased = 0;
        return CHAIN_NEXT;
    }
    ReplayRecDataInf& c = r->m_cursors[stage];
    in.m_gamePrev = in.m_game;
    // A missing header counts as no records, which gives empty input while the frame counters
    // still advance.
    const uint32_t count = c.m_header ? c.m_header->m_recordCount : 0;
    if (static_cast<uint32_t>(c.m_frameIndex) < count && c.m_curRecord) {
        const ReplayInputRecInf rec = readReplayRecord(c.m_curRecord);
        // An end marker stops playback before the record count is reached, and m_ended keeps the
        // later frames empty.
        if (rec.isEndMarker()) {
            in.m_game = in.m_gamePressed = in.m_gameReleased = 0;
            r->m_ended = 1;
            return CHAIN_NEXT;
        }
        in.m_game = rec.m_word;
        // Presses and releases come from the file as recorded, so updateGame is not called.
        in.m_gamePressed = rec.m_pressed;
        in.m_gameReleased = rec.m_released;
        // Once the rate bytes run out, the last m_slowdown stays on display.
        if (c.m_curRate && c.m_curRate < c.m_rateEnd) r->m_slowdown = *c.m_curRate;
        c.m_curRecord += REPLAY_RECORD_SIZE;
        if (r->m_frame % kReplayRateInterval == 0 && c.m_curRate && c.m_curRate < c.m_rateEnd) ++c.m_curRate;
    } else {
        in.m_game = in.m_gamePressed = in.m_gameReleased = 0;
    }
    ++c.m_frameIndex;
    ++r->m_frame;
    return CHAIN_NEXT;
}

int32_t ReplayInf::onFastForward(void* owner) {
    auto* r = static_cast<ReplayInf*>(owner);
    // Reads the live word, since the game word comes from the file during playback. With skip
    // held, frames 7 to 11 ask for a rerun and frame 12 goes on.
    if (g_gameInf && !g_gameInf->halted() && r->m_mode == REPLAY_PLAYBACK && (g_input.m_live & INPUT_SKIP) &&
        r->m_frame % 6 != 0)
        return CHAIN_RERUN;
    return CHAIN_NEXT;
}

int32_t ReplayInf::onDrawSlowdown(void* owner) {
    auto* r = static_cast<ReplayInf*>(owner);
    if (!g_asciiInf || r->m_mode != REPLAY_PLAYBACK || (g_gameInf && g_gameInf->halted())) return CHAIN_NEXT;
    AsciiInf& text = *g_asciiInf;
    // Rates up to 29 take the first colour, 30 to 49 the second, and 50 or more white.
    text.m_color = r->m_slowdown < 30 ? 0xFF5050FF : r->m_slowdown < 50 ? 0xFFA0A0FF : 0xFFFFFFFF;
    text.addFormatText(platform::Vec3{kSlowdownX, kSlowdownY, 0.0f}, "%3d", r->m_slowdown);
    // The text object is shared, so its colour goes back to white for later text.
    text.m_color = 0xFFFFFFFF;
    return CHAIN_NEXT;
}
