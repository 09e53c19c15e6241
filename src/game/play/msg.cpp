/*
 * Runs the timed dialogue script of a stage, driving portraits, text sprites, music and the end of
 * the stage. The constructor finds a script in the loaded image, and each call of execute then
 * runs the instructions that have come due through runInstruction, until endScript clears the
 * script pointer and -1 is returned. Speaker, line index and box state carry over between
 * instructions and decide where and in which colour the next text lands. Sprites are held by id,
 * with 0 for none, so orders to missing ones do nothing. Ending a script leaves its sprites alone,
 * and releaseSprites deletes those whose ids are still held.
 */
#include "game/play/msg.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/gamestate.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "game/play/bomb.hpp"
#include "game/play/bullet.hpp"
#include "game/play/enemy.hpp"
#include "game/play/front.hpp"
#include "game/play/game.hpp"
#include "game/play/laser.hpp"
#include "game/play/player.hpp"

namespace {

constexpr uint32_t kConfirmBits = 0x80001;  // shot or enter
// Tested against the buttons held, while the confirm bits are tested against fresh presses, so
// holding skip keeps running through the script but holding confirm does not.
constexpr uint32_t kSkipBit = 0x200;

// Script of the player's portrait and the parts of its expressions, by
// character (Havri, Ostiva, Pirel).
constexpr int32_t kPlayerPortraitScript[kCharacterCount] = {31, 30, 28};
constexpr int32_t kPlayerFaceChildren[kCharacterCount][3] = {{28, 29, 30}, {27, 28, 29}, {25, 26, 27}};
// Face n puts sprite base + n on the child at the same position: for the first character, face 3
// gives children 28, 29 and 30 the sprites 46, 54 and 62.
constexpr int32_t kPlayerFaceBases[kCharacterCount][3] = {{43, 51, 59}, {42, 50, 58}, {43, 51, 59}};

// The boss portrait's script in animation entry 2, by stage 0-7.
constexpr int32_t kBossPortraitScript[kStageCount] = {0, 13, 16, 10, 19, 10, 12, 11};
// The boss caption's script in animation entry 2, by stage 1-7.
constexpr int32_t kBossCaptionScript[kStageCount - 1] = {17, 21, 14, 23, 14, 16, 16};

constexpr int32_t kNoBase = -1;  // a part of the face that keeps its sprite
// Pairs each child id of a boss portrait with the sprite number of its face 0. On stage 4, face 2
// gives children 16, 17 and 18 the sprites 30, 39 and 48.
struct BossFaceInf {
    int32_t children[3];
    int32_t bases[3];
};
// Stages 0-7, then the second boss of stage 5 and of stage 7 (scripts from 2 on).
constexpr BossFaceInf kBossFaces[kStageCount] = {
    {{0, 0, 0}, {0, 0, 0}},          {{10, 11, 12}, {14, 22, kNoBase}}, {{13, 14, 15}, {16, 25, 34}},
    {{7, 8, 9}, {12, 21, 30}},       {{16, 17, 18}, {28, 37, 46}},      {{7, 8, 9}, {15, 24, 33}},
    {{9, 10, 11}, {16, 25, 34}},     {{8, 9, 10}, {17, 26, 35}},
};
constexpr BossFaceInf kBossFaceStage5Late = {{7, 8, 9}, {12, 20, 29}};
constexpr BossFaceInf kBossFaceStage7Late = {{10, 11, 12}, {14, 23, 32}};

constexpr int32_t kFrameScript = 52;       // of front.anm
constexpr int32_t kLogoMusicScript = 2;    // of the stage logo file
constexpr int32_t kBossMusicSlot = 1;

int32_t currentStage() { return g_gameStateInf.m_stage; }
bool isStage(int32_t s) { return s >= 0 && s < kStageCount; }

// A late boss of stage 5 or 7 (the file's scripts from 2 on) has a portrait
// of its own in animation entry 3.
bool isLateBoss(int32_t stage, int32_t script) { return (stage == 5 || stage == kStageExtra) && script >= 2; }

SprtGroupInf* enemyAnim(int32_t entry) { return g_enemyCtrlInf ? g_enemyCtrlInf->anim(entry) : nullptr; }

// Returns 0 when the sprite controller or the file is absent. The other helpers take 0 as no
// sprite, so callers store the result without testing it.
int32_t createSprite(SprtGroupInf* file, int32_t script) {
    int32_t id = 0;
    if (g_sprtCtrl && file) g_sprtCtrl->createSprt(MsgInf::kSpriteLayer, nullptr, file, &id, script, 0);
    return id;
}

void interrupt(int32_t id, int32_t n) {
    if (g_sprtCtrl && id != 0) g_sprtCtrl->interruptSprt(id, n);
}

// Copies the bytes because arguments have no guaranteed alignment in the image. An instruction
// with fewer than four argument bytes reads as 0 instead of running into the next one.
int32_t readInt(const uint8_t* args, uint32_t size) {
    if (size < 4) return 0;
    int32_t v;
    std::memcpy(&v, args, 4);
    return v;
}

float readFloat(const uint8_t* args, uint32_t size) {
    if (size < 4) return 0.0f;
    float v;
    std::memcpy(&v, args, 4);
    return v;
}

bool isRecording() { return g_gameInf && g_gameInf->m_replayMode == REPLAY_RECORD; }
bool isPlayingBack() { return g_replayInf && g_replayInf->m_mode == REPLAY_PLAYBACK; }

void openEndOfRunMenu() {
    if (g_playMenuHooks.openEndOfRunMenu) g_playMenuHooks.openEndOfRunMenu();
}
void openReplayEndMenu() {
    if (g_playMenuHooks.openReplayEndMenu) g_playMenuHooks.openReplayEndMenu();
}

// The character type and difficulty index the score table directly, so values out of range are
// dropped before the access. The count stops at kScoreMaxCount.
void addClearCount() {
    if (!g_scoreInf) return;
    const int32_t pt = g_gameStateInf.playerType();
    const int32_t d = g_gameStateInf.m_difficulty;
    if (pt < 0 || pt >= kPlayerTypeCount || d < 0 || d >= kScoreDifficulties) return;
    addCapped(g_scoreInf->m_cr[pt].m_clearCount[d], 1, kScoreMaxCount);
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts

const char* unscrambleMsgText(const uint8_t* stored, uint32_t size) {
    // Shared by all calls: the returned pointer, and any pointer into the text, holds good until
    // the next call. Print or copy the text before unscrambling another.
    static char buffer[kMsgTextBufferSize];
    // A new key for each text, because apply is called once per byte in order and every text has
    // to start from the same key state. The end test looks at the decoded byte, not the stored
    // one.
    MsgTextKeyInf key;
    uint32_t n = 0;
    // The text ends at its zero byte, at the end of the stored bytes or at
    // the end of the buffer, whichever comes first.
    if (stored) {
        while (n < size && n < kMsgTextBufferSize - 1) {
            const uint8_t b = key.apply(stored[n]);
            buffer[n++] = static_cast<char>(b);
            if (b == 0) return buffer;
        }
    }
    buffer[n] = '\0';
    return buffer;
}

// Without a size, the caller must make sure that the text has its decoded zero byte, or at least
// kMsgTextBufferSize - 1 readable bytes.
const char* unscrambleMsgText(const uint8_t* stored) { return unscrambleMsgText(stored, kMsgTextBufferSize); }

// Works in 64 bits and clamps to 0..INT32_MAX at the end, as the products can exceed 32 bits. With
// 3 bombs, 2 lives and 100 power on stage 6 at difficulty 1, the factor is 50 and the second term
// is ((3 + 4) * 50 + 100) * 10000 = 4500000. At kDifficultyExtra on stage 6 bombs count for
// nothing, and the same lives and power give (200 + 100) * 400000 = 120000000.
int32_t calcAllClearBonus(int32_t stage, int32_t difficulty, int32_t pointValue, int32_t bombs, int32_t lives,
                          int32_t power) {
    const int64_t p = roundPointValue(pointValue);
    int64_t b;
    if (stage == 6 && difficulty == kDifficultyExtra) {
        b = p * 100 + (int64_t{lives} * 100 + power) * 400000;
    } else {
        static constexpr int64_t kFactor[4] = {25, 50, 100, 150};
        // The extra stage and any difficulty outside the table take 150, which also keeps the
        // index within 0-3.
        const int64_t f = stage == kStageExtra || difficulty < 0 || difficulty > 3 ? 150 : kFactor[difficulty];
        b = p * 100 + ((int64_t{bombs} + 2 * int64_t{lives}) * f + power) * 10000;
    }
    if (b > INT32_MAX) b = INT32_MAX;
    if (b < 0) b = 0;
    return static_cast<int32_t>(b);
}

// ---------------------------------------------------------------------------
// The runner

MsgInf::MsgInf(const uint8_t* image, uint32_t size, int32_t script)
    : m_scriptIndex(script),
      m_frameTimer(),
      m_scriptTimer(),
      m_waitTimer(),
      m_playerPortrait(0),
      m_bossPortrait(0),
      m_frameSprite(0),
      m_textSprites{},
      m_bossCaption(0),
      m_msgScript(nullptr),
      m_textPositions{},
      m_releaseCounter(0),
      m_msgFlags(0),
      m_lineIndex(0),
      m_boxOpen(0),
      m_speaker(0),
      m_textColours{kTextColours[0], kTextColours[1], kTextColours[2]},
      m_image(image),
      m_imageSize(size) {
    m_frameTimer.reset();
    m_scriptTimer.reset();
    m_waitTimer.reset();

    // The script number and its offset come from the file: a script that
    // does not lie in the image gives a runner that ends at once.
    if (image && script >= 0 && static_cast<uint64_t>(script) * kMsgEntrySize + kMsgEntrySize <= size) {
        uint32_t offset;
        std::memcpy(&offset, image + msgEntryOffset(static_cast<uint32_t>(script)), 4);
        // Tests just the start of the script. Whether each instruction fits is checked by
        // readInstr as the script runs.
        if (offset < size) m_msgScript = image + offset;
    }

    SprtGroupInf* text = g_sprtCtrl ? g_sprtCtrl->anim(FrontInf::kTextSlot) : nullptr;
    // Sprites 0 and 1 are the two text lines, 2 and 3 their annotations, and each runs the script
    // of its own number. printMsgText relies on this order.
    for (int i = 0; i < kTextSpriteCount; ++i) {
        m_textSprites[i] = createSprite(text, i);
        if (SprtInf* s = g_sprtCtrl ? g_sprtCtrl->findSprt(m_textSprites[i]) : nullptr) {
            s->m_fontSize[0] = kTextFontSize;
            s->m_fontSize[1] = kTextFontSize;
        }
    }
    for (platform::Vec3& p : m_textPositions) p = {8.0f, 0.0f, 0.0f};

    // The field is cleared even when no valid script was found, since none of this depends on
    // m_msgScript. Lasers in state 1 are left as they are.
    if (g_bulletInf) g_bulletInf->cancelAll(0);
    if (g_laserInf) {
        for (LaserDataInf* l = g_laserInf->first(); l; l = l->m_next)
            if (l->m_state != 1) l->cancel(0, 0);
    }
    if (g_enemyCtrlInf) g_enemyCtrlInf->killAll();
}

// Ids are set to 0 after deletion, so a second call does nothing. A portrait sent away by its
// leave instruction has already given up its id and is not deleted here.
void MsgInf::releaseSprites() {
    int32_t* ids[] = {&m_playerPortrait, &m_bossPortrait, &m_frameSprite, &m_textSprites[0],
                      &m_textSprites[1], &m_textSprites[2], &m_textSprites[3], &m_bossCaption};
    for (int32_t* id : ids) {
        if (g_sprtCtrl && *id != 0) g_sprtCtrl->deleteSprtById(*id);
        *id = 0;
    }
}

int32_t MsgInf::execute() {
    // Counts down before the script test, so a release set by the last instruction still expires
    // after the script has ended. The 1 set by MSG_RELEASE stays readable until the next call.
    if (m_releaseCounter > 0) --m_releaseCounter;
    if (!m_msgScript) return -1;

    // Every instruction head and its arguments must lie in the image; a
    // script that runs off its end ends there.
    MsgInstrInf instr;
    if (!readInstr(&instr)) return endScript();
    // Skipping puts the clock at the current instruction, so that it runs
    // in this frame whatever its time.
    if ((m_msgFlags & MSG_FLAG_SKIPPABLE) && (g_input.m_game & kSkipBit)) m_scriptTimer.set(instr.m_time);
    // Runs all instructions that are due in one frame. With the clock at 30 and times 30, 30 and
    // 31, the first two run now and the third after the clock has stepped. A skip moves the clock
    // to one instruction's time, so each frame of skipping gets through at least that instruction.
    while (m_scriptTimer.current() >= instr.m_time) {
        const int32_t r = runInstruction(instr, m_msgScript + kMsgInstrHeaderSize);
        // Leaves before the pointer is advanced, because endScript has set it to null.
        if (r < 0) return -1;
        // The script pointer also stays, so the same wait instruction runs again in the next
        // frame.
        if (r == 0) return 0;  // a wait: the clock stands still
        m_msgScript += kMsgInstrHeaderSize + instr.m_size;
        if (!readInstr(&instr)) return endScript();
    }
    m_scriptTimer.step();
    return 0;
}

// Needs a non-null script pointer inside the image. The head is checked before it is copied, and
// the arguments after that, because their size is known only from the head. The 64-bit sums cannot
// wrap around.
bool MsgInf::readInstr(MsgInstrInf* instr) const {
    const uint64_t at = static_cast<uint64_t>(m_msgScript - m_image);
    if (at + kMsgInstrHeaderSize > m_imageSize) return false;
    std::memcpy(instr, m_msgScript, sizeof *instr);
    return at + kMsgInstrHeaderSize + instr->m_size <= m_imageSize;
}

// The section frame restarts only if a section was active; otherwise its count goes on. The null
// script pointer makes later calls of execute return -1 at once.
int32_t MsgInf::endScript() {
    GameStateInf& gs = g_gameStateInf;
    if (gs.m_sectionId != 0) gs.m_sectionFrame = 0;
    gs.m_sectionId = 0;
    m_msgScript = nullptr;
    return -1;
}

// Returns 1 to go on with the next instruction, 0 to run this one again next frame and -1 when the
// script has ended. Stage and character are checked before they index a table, so an instruction
// that does not fit the current game is passed over.
int32_t MsgInf::runInstruction(const MsgInstrInf& instr, const uint8_t* args) {
    const uint32_t size = instr.m_size;
    const int32_t stage = currentStage();
    const int32_t character = g_gameStateInf.m_character;
    const bool knownCharacter = character >= 0 && character < kCharacterCount;
    switch (instr.m_opcode) {
    case MSG_END:
        return endScript();
    case MSG_PLAYER_PORTRAIT:
        if (knownCharacter && g_playerInf)
            m_playerPortrait = createSprite(g_playerInf->m_anim, kPlayerPortraitScript[character]);
        break;
    case MSG_BOSS_PORTRAIT:
        // Tested before the ordinary stages, which also include 5 and 7. On stage 5, script 1
        // takes the portrait from entry 2 and script 2 takes it from entry 3.
        if (isLateBoss(stage, m_scriptIndex))
            m_bossPortrait = createSprite(enemyAnim(3), stage == 5 ? 10 : 13);
        else if (isStage(stage))
            m_bossPortrait = createSprite(enemyAnim(2), kBossPortraitScript[stage]);
        break;
    case MSG_FRAME:
        m_frameSprite = createSprite(g_frontInf ? g_frontInf->m_frontAnm : nullptr, kFrameScript);
        break;
    // The sprite gets its last interrupt and its id is dropped, so later face or speaker
    // instructions no longer reach it. The boss caption below keeps its id and is still deleted by
    // releaseSprites.
    case MSG_PLAYER_LEAVE:
        interrupt(m_playerPortrait, 1);
        m_playerPortrait = 0;
        break;
    case MSG_BOSS_LEAVE:
        interrupt(m_bossPortrait, 1);
        m_bossPortrait = 0;
        interrupt(m_bossCaption, 1);
        break;
    case MSG_TEXTBOX_CLOSE:
        interrupt(m_frameSprite, 1);
        for (int32_t id : m_textSprites) interrupt(id, 1);
        break;
    // The silent side is interrupted before the speaker, with 3 against 2, and the frame is told
    // which side talks. Bold is cleared here, so MSG_BOLD has to follow the speaker change to take
    // effect.
    case MSG_PLAYER_SPEAKS:
        interrupt(m_bossPortrait, 3);
        interrupt(m_playerPortrait, 2);
        interrupt(m_frameSprite, 2);
        changeSpeaker(0);
        m_msgFlags &= ~MSG_FLAG_BOLD;
        break;
    case MSG_BOSS_SPEAKS:
        interrupt(m_playerPortrait, 3);
        interrupt(m_bossPortrait, 2);
        interrupt(m_frameSprite, 3);
        changeSpeaker(1);
        m_msgFlags &= ~MSG_FLAG_BOLD;
        break;
    case MSG_THIRD_SPEAKS:
        interrupt(m_bossPortrait, 8);
        interrupt(m_playerPortrait, 8);
        interrupt(m_frameSprite, 8);
        changeSpeaker(2);
        m_msgFlags |= MSG_FLAG_BOLD;
        break;
    case MSG_SKIPPABLE:
        // The argument's low bit is stored as it is, which works as long as MSG_FLAG_SKIPPABLE is
        // bit 0.
        if (size >= 1) m_msgFlags = (m_msgFlags & ~MSG_FLAG_SKIPPABLE) | (args[0] & 1u);
        break;
    case MSG_WAIT:
        return waitForConfirm(readInt(args, size));
    case MSG_RELEASE:
        m_releaseCounter = 1;
        break;
    case MSG_PLAYER_FACE:
        if (knownCharacter)
            setFace(m_playerPortrait, kPlayerFaceChildren[character], kPlayerFaceBases[character], readInt(args, size));
        break;
    // Must choose the late bosses by the same test as MSG_BOSS_PORTRAIT, since the child ids
    // belong to the portrait that was created there.
    case MSG_BOSS_FACE: {
        const BossFaceInf* face = nullptr;
        if (stage == 5 && m_scriptIndex >= 2)
            face = &kBossFaceStage5Late;
        else if (stage == kStageExtra && m_scriptIndex >= 2)
            face = &kBossFaceStage7Late;
        else if (isStage(stage))
            face = &kBossFaces[stage];
        if (face) setFace(m_bossPortrait, face->children, face->bases, readInt(args, size));
        break;
    }
    case MSG_TEXT_LINE1:
        printLine(0, args, size);
        break;
    case MSG_TEXT_LINE2:
        printLine(1, args, size);
        break;
    case MSG_TEXT_NEXT:
        nextLine(args, size);
        break;
    case MSG_TEXT_HIDE:
        for (int32_t id : m_textSprites) interrupt(id, 3);
        break;
    case MSG_BOSS_MUSIC:
        if (g_curStage) g_mother.playBgm(kBossMusicSlot, g_curStage->m_bossTrack);
        if (g_frontInf && g_frontInf->m_logoAnm) {
            // The logo's id is not kept, so this runner can neither interrupt nor delete the
            // sprite later.
            int32_t logo = 0;
            if (g_sprtCtrl) g_sprtCtrl->createSprt(kSpriteLayer, nullptr, g_frontInf->m_logoAnm, &logo, kLogoMusicScript, 0);
        }
        break;
    case MSG_BOSS_CAPTION:
        // The test stage has no caption.
        if (stage >= 1 && stage < kStageCount) m_bossCaption = createSprite(enemyAnim(2), kBossCaptionScript[stage - 1]);
        break;
    case MSG_STAGE_CLEAR:
        stageClear();
        break;
    case MSG_MUSIC_FADE:
        g_mother.fadeOutBgm(stage == 6 ? 8.0f : 2.0f);
        break;
    case MSG_PLAYER_FLASH:
        interrupt(m_playerPortrait, 7);
        break;
    case MSG_BOSS_FLASH:
        interrupt(m_bossPortrait, 7);
        break;
    // changeSpeaker sets this offset back to 0, so the instruction has to come after the speaker
    // change it is meant for.
    case MSG_TEXT_Y: {
        const float y = static_cast<float>(readInt(args, size));
        for (int32_t id : m_textSprites)
            if (SprtInf* s = g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr) s->m_offsetPos.y = y;
        break;
    }
    case MSG_BOLD:
        m_msgFlags |= MSG_FLAG_BOLD;
        break;
    case MSG_MUSIC_FADE_TIME:
        g_mother.fadeOutBgm(readFloat(args, size));
        break;
    default:
        break;  // unknown opcodes do nothing
    }
    return 1;
}

// A timer at or below zero means that no wait is running, so the first call loads the count and
// later calls go on with it. When each call takes off one, a wait of 3 returns 0 twice and
// finishes on the third call. A count of 0 finishes at once.
int32_t MsgInf::waitForConfirm(int32_t frames) {
    if (m_waitTimer.current() <= 0) m_waitTimer.set(frames);
    m_waitTimer.add(-1.0f);
    const bool confirmed = (g_input.m_gamePressed & kConfirmBits) != 0;
    const bool skipped = (m_msgFlags & MSG_FLAG_SKIPPABLE) && (g_input.m_game & kSkipBit);
    if (confirmed || m_waitTimer.current() <= 0) {
        // Sounds for a confirm or a wait that has run out; a skip alone ends the wait silently.
        g_soundCtrl.playSE(0);
    } else if (!skipped) {
        return 0;
    }
    // Drops the frames left over after a confirm or skip. Otherwise the next wait would go on with
    // them instead of loading its own count.
    m_waitTimer.set(0);
    // Starts a fresh box: the next MSG_TEXT_NEXT blanks the old texts and prints to the first
    // line.
    m_lineIndex = 0;
    m_boxOpen = 0;
    return 1;
}

// The speaker indexes m_textPositions without a check here, so callers must pass 0-2. Text already
// printed keeps its colour, as the new speaker's colour is read when the next text is printed.
void MsgInf::changeSpeaker(int32_t speaker) {
    m_speaker = speaker;
    for (int32_t id : m_textSprites) {
        SprtInf* s = g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr;
        if (!s) continue;
        s->m_basePos = m_textPositions[speaker];
        s->m_offsetPos.y = 0.0f;
    }
    m_lineIndex = 0;
    m_boxOpen = 0;
}

// The children are looked up anew each time, and one that is not found is passed over while the
// others still change. The face number comes from the script, hence the wrapping addition.
void MsgInf::setFace(int32_t portrait, const int32_t* children, const int32_t* bases, int32_t n) {
    if (!g_sprtCtrl || portrait == 0) return;
    for (int k = 0; k < 3; ++k) {
        if (bases[k] == kNoBase) continue;
        int32_t handle = portrait;
        const int32_t child = g_sprtCtrl->findChildById(&handle, children[k]);
        SprtInf* s = child ? g_sprtCtrl->findSprt(child) : nullptr;
        // A sprite number beyond the file's keeps the current sprite.
        if (s) SprtGroupInf::setSprite(s, s->m_file, wrapAdd(bases[k], n));
    }
}

namespace {

// An annotation: "|x,spacing,text". Fills x and spacing and returns the
// text after the second comma; none for a plain text.
const char* parseAnnotation(const char* text, int* x, int* spacing) {
    // Null means plain text, while an annotation gives a non-null result even when it is
    // malformed. "|24,2,abc" gives x 24, spacing 2 and "abc"; further commas stay in the text.
    if (static_cast<uint8_t>(text[0]) != kMsgAnnotationMark) return nullptr;
    char* end = nullptr;
    *x = static_cast<int>(std::strtol(text + 1, &end, 10));
    const char* comma = std::strchr(text + 1, ',');
    // x has been filled by now, but spacing keeps the value the caller gave it.
    if (!comma) return "";
    *spacing = static_cast<int>(std::strtol(comma + 1, &end, 10));
    const char* second = std::strchr(comma + 1, ',');
    return second ? second + 1 : "";
}

}  // namespace

// Prints a text into text sprite `line` (0 or 1), or an annotation into the
// annotation sprite of that line; 1 when it was an annotation.
static int printMsgText(MsgInf& msg, int line, const uint8_t* stored, uint32_t size) {
    // Both text and note point into the shared buffer, so the printing below must come before any
    // other text is unscrambled.
    const char* text = unscrambleMsgText(stored, size);
    int x = 0, spacing = 0;
    const char* note = parseAnnotation(text, &x, &spacing);
    const int index = note ? 2 + line : line;
    const int32_t id = msg.m_textSprites[index];
    // A text sprite that has gone is skipped; the text is printed as it
    // stands, never read as a format.
    if (SprtInf* s = g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr) {
        const uint32_t colour = msg.m_textColours[msg.m_speaker >= 0 && msg.m_speaker < 3 ? msg.m_speaker : 0];
        if (note)
            s->printText(2, colour, 0, x, spacing, "%s", note);
        else
            s->printText((msg.m_msgFlags & MSG_FLAG_BOLD) ? 1 : 0, colour, 0, 0, 0, "%s", text);
    }
    interrupt(id, 2);
    return note ? 1 : 0;
}

// Drops the result and leaves the line index alone, so text placed on a fixed line does not affect
// where MSG_TEXT_NEXT goes on.
void MsgInf::printLine(int index, const uint8_t* text, uint32_t size) { printMsgText(*this, index, text, size); }

// Alternates between the two lines, and an annotation does not use up its line. Annotation, text,
// annotation, text therefore fills sprites 2, 0, 3 and 1, after which the box counts as full and
// the next call clears it.
void MsgInf::nextLine(const uint8_t* text, uint32_t size) {
    if (m_lineIndex == 0) {
        // An annotation leaves the line index at 0, so m_boxOpen is what keeps the text after it
        // from blanking the annotation again.
        if (m_boxOpen == 0) {
            for (int32_t id : m_textSprites)
                if (SprtInf* s = g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr) s->printText(0, 0, 0, 0, 0, "%s", " ");
            m_boxOpen = 1;
            // All four sprites get interrupt 3 before printing, and printMsgText then gives
            // interrupt 2 to just the one it fills.
            for (int32_t id : m_textSprites) interrupt(id, 3);
        }
        if (printMsgText(*this, 0, text, size) == 0) m_lineIndex = 1;
    } else {
        if (printMsgText(*this, 1, text, size) == 0) {
            m_lineIndex = 0;
            m_boxOpen = 0;
        }
    }
}

// Takes one of several exits: practice runs and practice replays go to their menus with no bonus,
// stage 6 and the extra stage award the all-clear bonus, and other stages request the next one.
// The practice record is written before these exits so that a recorded practice run updates it
// too.
void MsgInf::stageClear() {
    GameStateInf& gs = g_gameStateInf;
    const int32_t stage = gs.m_stage;
    if (g_frontInf) {
        g_frontInf->showStageClear();
        g_frontInf->retractOptions();
    }
    if (g_bombInf) g_bombInf->abort();

    // The practice records exist for stages 1-6 of difficulties 0-3 only.
    if (isRecording() && gs.m_difficulty != kDifficultyExtra && g_scoreInf && stage >= 1 &&
        stage <= kScorePracticeStages && gs.m_difficulty >= 0 && gs.m_difficulty < kScorePracticeDifficulties) {
        const int32_t pt = gs.playerType();
        if (pt >= 0 && pt < kPlayerTypeCount) {
            ScorePracticeInf& rec = g_scoreInf->m_cr[pt].practice(gs.m_difficulty, stage);
            rec.m_reached = 1;
            rec.m_unlocked = 1;
        }
    }

    if (gs.m_flags & GAME_PRACTICE) {
        openEndOfRunMenu();
        return;
    }
    if (isPlayingBack() && g_replayInf->m_dataHeader && (g_replayInf->m_dataHeader->m_flags & REPLAY_FLAG_PRACTICE)) {
        openReplayEndMenu();
        return;
    }
    if (stage == 6 || stage == kStageExtra) {
        if (g_frontInf) g_frontInf->m_panelFlags |= FRONT_NO_EXTENDS;
        const int32_t bonus = calcAllClearBonus(stage, gs.m_difficulty, gs.m_pointValue, gs.m_bombs, gs.m_lives,
                                                gs.m_power);
        gs.addScore(bonus);
        if (g_frontInf) {
            // Added in 64 bits and capped, as both parts can be near the 32-bit limit.
            const int64_t total = int64_t{g_frontInf->m_clearBonus} + bonus;
            g_frontInf->m_clearBonus = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
        }
        // Comes before the two clear branches, so watching a replay never raises the clear count.
        if (isPlayingBack()) {
            openReplayEndMenu();
        } else if (stage == 6) {
            if (g_frontInf) {
                g_frontInf->m_panelFlags |= FRONT_ALL_CLEAR;
                g_frontInf->m_allClearCounter = 0;
            }
            addClearCount();
        } else {
            openEndOfRunMenu();
            addClearCount();
        }
        return;
    }
    g_mother.requestScene(SCENE_NEXT_STAGE);
    advanceStageNumber();
}
