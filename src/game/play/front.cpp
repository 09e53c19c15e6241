/*
 * Runs the side panel of a stage, the boss display and the dialogue. Loading the stage data comes
 * first, then the tasks are registered; startStage builds the sprites, which calc steps and the
 * two draw tasks show. Some sprites are members, run and drawn here; others belong to g_sprtCtrl
 * and are held by id, with 0 for none. Game-state operations reach the panel through the
 * g_gameStatePanel table. A running dialogue hides the boss display, and its file can pass to the
 * next panel through a static pointer.
 */
#include "game/play/front.hpp"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/fileio.hpp"
#include "core/mother.hpp"
#include "core/screen.hpp"
#include "core/sound.hpp"
#include "game/ascii.hpp"
#include "game/gamestate.hpp"
#include "game/replay.hpp"
#include "game/score.hpp"
#include "game/play/card.hpp"
#include "game/play/enemy.hpp"
#include "game/play/game.hpp"
#include "game/play/msg.hpp"
#include "game/play/player.hpp"

FrontInf* g_frontInf = nullptr;
// Starts empty; calc tests the replay menu hook before calling it.
PlayMenuHooksInf g_playMenuHooks = {};

namespace {

// The dialogue file kept from a side panel destroyed by a same-stage reload
// or a continue, for the next side panel of the same stage.
uint8_t* s_keptMsgFile = nullptr;
// Belongs to s_keptMsgFile: the two are handed over and cleared together.
uint32_t s_keptMsgFileSize = 0;

constexpr int32_t kAsciiSlot = AsciiInf::kAnimSlot;  // the text layer's glyphs (ascii.anm)
// Digits follow one another, so digit 7 is glyph 250.
constexpr int32_t kDigitGlyph = 243;                 // glyph of digit 0 in ascii.anm
// In this scene neither the logo at the stage start nor the stage title is shown.
constexpr int32_t kSceneNoLogo = 8;

// Score extends: the displayed score (tens) at which the next life comes.
// Both tables hold one threshold above the score cap.
constexpr int32_t kExtendTable[] = {1000000000};
constexpr int32_t kExtendTableExtra[] = {1000000000};
// Limits m_extendIndex for both tables, hence the two assertions: a threshold added to one table
// needs one in the other and a new count.
constexpr int kExtendCount = 1;
static_assert(sizeof kExtendTable / sizeof kExtendTable[0] == kExtendCount);
static_assert(sizeof kExtendTableExtra / sizeof kExtendTableExtra[0] == kExtendCount);

// Front.anm scripts.
constexpr int32_t kStageStartScript = 0;
constexpr int32_t kLifeIconScript = 13;
constexpr int32_t kBombIconScript = 21;
constexpr int32_t kNoticeBonusScript = 43;
constexpr int32_t kNoticeNoBonusScript = 44;
constexpr int32_t kRecordingScript = 51;
// First of a run with one script per star; star i uses 53 + i.
constexpr int32_t kBossStarScript = 53;
// The difficulty number is added to this base and to the next one.
constexpr int32_t kDifficultyScript = 64;
constexpr int32_t kDifficulty2Script = 69;
constexpr int32_t kDemoScript = 77;
constexpr int32_t kCardTimeScript = 78;
constexpr int32_t kTokenFrameScript = 79;
constexpr int32_t kTokenSlotScript = 80;
constexpr int32_t kTokenSummonScript = 81;
constexpr int32_t kStageClearScript = 85;
// Ascii.anm scripts.
constexpr int32_t kCountdownDigitScript = 3;
// The digits take one script per position, 5 to 12 for the eight of them, and the two commas take
// 13 and 14.
constexpr int32_t kBonusDigitScript = 5;
constexpr int32_t kBonusCommaScript = 13;

// Name plates of the boss by stage from section 24 on (stages 1-7).
constexpr int32_t kNamePlateScript[kStageCount - 1] = {118, 119, 120, 121, 122, 123, 124};

// The alpha here is replaced where the colour is used, so the text fades with its sprite.
constexpr uint32_t kGrey = 0xFF808080u;

// Clears the id even if there is no sprite manager, so a second call is harmless and the id cannot
// later reach another sprite.
void deleteById(int32_t* id) {
    if (g_sprtCtrl && *id) g_sprtCtrl->deleteSprtById(*id);
    *id = 0;
}

void interruptById(int32_t id, int32_t n) {
    if (g_sprtCtrl && id) g_sprtCtrl->interruptSprt(id, n);
}

// Returns 0 if the manager or the file is missing, which the other helpers take as no sprite.
int32_t newSprite(SprtGroupInf* file, int32_t script) {
    int32_t id = 0;
    if (g_sprtCtrl && file) g_sprtCtrl->createSprt(FrontInf::kSpriteLayer, nullptr, file, &id, script, 0);
    return id;
}

// Gives null once a sprite has ended, although the id is still held; calc and drawNumbers use this
// to notice that a banner or notice is over.
SprtInf* findById(int32_t id) { return g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr; }

SprtGroupInf* asciiAnm() { return g_sprtCtrl ? g_sprtCtrl->anim(kAsciiSlot) : nullptr; }

void interruptOne(SprtInf& s, int32_t n) { SprtInf::interruptScripts(&s, 1, n); }

// Decides whether the logo animation and the dialogue file survive this panel for the next one, or
// are released with it.
bool keepsStageFiles() { return (g_gameStateInf.m_flags & (GAME_SAME_STAGE_RELOAD | GAME_CONTINUING)) != 0; }

bool isDemo() { return (g_gameStateInf.m_flags & GAME_DEMO) != 0; }

// What the game-state operations show on the panel.
const GameStatePanelInf kPanelEntries = {
    [](int32_t lives, int32_t pieces) { if (g_frontInf) g_frontInf->setLifeIcons(lives, pieces); },
    [](int32_t bombs, int32_t pieces) { if (g_frontInf) g_frontInf->setBombIcons(bombs, pieces); },
    [](int32_t notice) { if (g_frontInf) g_frontInf->showNotice(notice, 0); },
    [] { if (g_frontInf) g_frontInf->shiftTokens(); },
};

}  // namespace

// Drops the last two digits, then sets the last remaining digit to 0: 123456 becomes 1234 and then
// 1230.
int32_t roundPointValue(int32_t value) { return value / 100 / 10 * 10; }

// Stops at the extra stage. The table pointer is moved along with the number, and only for a
// number inside the table.
void advanceStageNumber() {
    GameStateInf& gs = g_gameStateInf;
    if (gs.m_stage < kStageExtra) ++gs.m_stage;
    if (gs.m_stage >= 0 && gs.m_stage < kStageCount) g_curStage = &g_stageTable[gs.m_stage];
}

// ---------------------------------------------------------------------------
// Life cycle

int32_t FrontInf::initialize() {
    m_frontAnm = g_sprtCtrl ? g_sprtCtrl->preloadAnim(kAnimSlot, "front.anm") : nullptr;
    if (!m_frontAnm) {
        g_log.printError("Data is corrupt.\r\n");
        return -1;
    }
    // Done before the tasks are added, so a failed load leaves no task running on a half-built
    // panel.
    if (loadStageData() != 0) return -1;
    m_calcTask = addCalcTask(onCalc, kCalcPriority);
    m_drawIconsTask = addDrawTask(onDrawIcons, kDrawIconsPriority);
    m_drawNumbersTask = addDrawTask(onDrawNumbers, kDrawNumbersPriority);
    // Installed last, when the panel has its data; from here on changes to lives, bombs and tokens
    // are shown.
    g_gameStatePanel = &kPanelEntries;
    return 0;
}

// Releases the panel's sprites, dialogue and tasks. On a same-stage reload or a continue the logo
// animation stays loaded and the dialogue file is handed on.
FrontInf::~FrontInf() {
    const bool keep = keepsStageFiles();
    // The sprites go before the animation they were made from is released.
    if (g_sprtCtrl && m_logoAnm) g_sprtCtrl->deleteSprtsOfAnim(m_logoAnm);
    if (!keep && g_sprtCtrl) g_sprtCtrl->releaseAnim(kLogoSlot);
    m_logoAnm = nullptr;
    // The dialogue was built over m_msgFile, so it has to go before that buffer is freed or passed
    // on.
    if (m_msg) {
        m_msg->releaseSprites();
        delete m_msg;
        m_msg = nullptr;
    }
    if (keep && m_msgFile) {
        // An image kept earlier and not taken up would leak if it were merely overwritten.
        std::free(s_keptMsgFile);
        s_keptMsgFile = m_msgFile;
        s_keptMsgFileSize = m_msgFileSize;
    } else {
        std::free(m_msgFile);
    }
    m_msgFile = nullptr;
    deleteById(&m_noticeSprite);
    deleteById(&m_notice2Sprite);
    deleteById(&m_namePlateSprite);
    for (int32_t& id : m_bossStarSprites) deleteById(&id);
    for (SprtInf& s : m_bonusDigits) s.zeroFill();
    for (SprtInf& s : m_bonusCommas) s.zeroFill();
    m_panelFlags |= FRONT_RELEASED;
    removeTasks();
    for (int32_t& id : m_difficultySprites) deleteById(&id);
    // Also catches the sprites whose ids were not stored, such as the recording and demo signs and
    // the token summons.
    if (g_sprtCtrl && m_frontAnm) g_sprtCtrl->deleteSprtsOfAnim(m_frontAnm);
    if (g_gameStatePanel == &kPanelEntries) g_gameStatePanel = nullptr;
}

// Loads the logo and the dialogue file and resets what counts per stage. Returns -1 if either is
// missing.
int32_t FrontInf::loadStageData() {
    const StageTableInf* row = g_curStage;
    m_logoAnm = g_sprtCtrl && row ? g_sprtCtrl->preloadAnim(kLogoSlot, row->m_logoAnm) : nullptr;
    // This also covers a missing stage row, so row can be used without a test further down.
    if (!m_logoAnm) {
        g_log.printError("Data is corrupt.\r\n");
        return -1;
    }
    // Takes over ownership of the kept image and clears the static, so it has a single owner.
    // Nothing compares the stage here; the image is right because it is kept only under the flags
    // keepsStageFiles tests.
    if (s_keptMsgFile) {
        std::free(m_msgFile);
        m_msgFile = s_keptMsgFile;
        m_msgFileSize = s_keptMsgFileSize;
        s_keptMsgFile = nullptr;
        s_keptMsgFileSize = 0;
    } else {
        // An out-of-range player type leaves the name null and ends in the same error as a file
        // that cannot be read.
        const int32_t pt = g_gameStateInf.playerType();
        const char* name = pt >= 0 && pt < kPlayerTypeCount ? row->m_msgFiles[pt] : nullptr;
        uint32_t size = 0;
        uint8_t* image = name ? loadFile(name, &size, false) : nullptr;
        if (!image) {
            g_log.printError("Data is corrupt.\r\n");
            return -1;
        }
        // The old image is freed only once the new one is loaded, so a failure leaves the panel
        // with the file it had.
        std::free(m_msgFile);
        m_msgFile = image;
        m_msgFileSize = size;
    }
    m_timer.reset();
    // -1 means no countdown. With the previous value at -1 too, the first real number counts as a
    // rise in calcBoss and gives no warning sound.
    m_bossCountdown = -1;
    m_prevBossCountdown = -1;
    // The counter starts at the present score, so it does not roll up from 0 at every stage.
    m_displayedScore = g_gameStateInf.m_score;
    return 0;
}

// Makes the same choice as the destructor but leaves the panel alive for another loadStageData.
void FrontInf::releaseStageData() {
    if (m_msg) {
        m_msg->releaseSprites();
        delete m_msg;
        m_msg = nullptr;
    }
    if (keepsStageFiles()) {
        // The next side panel of the same stage takes the image.
        if (m_msgFile) {
            std::free(s_keptMsgFile);
            s_keptMsgFile = m_msgFile;
            s_keptMsgFileSize = m_msgFileSize;
        }
    } else {
        if (g_sprtCtrl) g_sprtCtrl->releaseAnim(kLogoSlot);
        m_logoAnm = nullptr;
        std::free(m_msgFile);
    }
    // Cleared on both paths, as the image is now either freed or owned by the static; the
    // destructor would otherwise free it a second time.
    m_msgFile = nullptr;
    m_msgFileSize = 0;
}

void FrontInf::startStage() {
    setTasksActive(true);
    if (m_stageStartSprite == 0) m_stageStartSprite = newSprite(m_frontAnm, kStageStartScript);

    // The panel sprites are built once for the side panel's life.
    if (!m_panelSprites[kLifeIcon0].m_file && m_frontAnm) {
        // Tested through the first life icon: once that has a file, the whole group is taken as
        // built and later stages reuse it.
        SprtInf::setupScripts(&m_panelSprites[kLifeIcon0], kIconCount, m_frontAnm, kLifeIconScript);
        SprtInf::setupScripts(&m_panelSprites[kBombIcon0], kIconCount, m_frontAnm, kBombIconScript);
        SprtInf::setupScripts(&m_panelSprites[kCountdownDigit0], 2, asciiAnm(), kCountdownDigitScript);
        m_panelSprites[kTokenFrame].setupScript(m_frontAnm, kTokenFrameScript);
        for (int k = 0; k < 3; ++k) {
            SprtInf& slot = m_panelSprites[kTokenSlot0 + k];
            slot.setupScript(m_frontAnm, kTokenSlotScript);
            // The place takes effect before the colour interrupt that follows.
            interruptOne(slot, 7 + k);
            slot.runScript();
        }
        // Mode -1 sets the colours without a summon.
        showTokens(-1);
    }
    const GameStateInf& gs = g_gameStateInf;
    // Sent at each stage start, since lives and bombs may have changed while the sprites were
    // kept.
    setLifeIcons(gs.m_lives, gs.m_lifePieces);
    setBombIcons(gs.m_bombs, gs.m_bombPieces);
    if (g_mother.m_scene != kSceneNoLogo) {
        if (!isDemo())
            newSprite(m_logoAnm, 1);
        else
            newSprite(m_frontAnm, kDemoScript);
    }
    m_panelSprites[kBossMarker].setupScript(asciiAnm(), 0);
    const bool recording = g_gameInf && g_gameInf->m_replayMode == REPLAY_RECORD;
    // The recording sign appears on stage 1 of a run without continues.
    if (gs.m_stage == 1 && recording && gs.m_continues == 0) newSprite(m_frontAnm, kRecordingScript);
    const int32_t d = gs.m_difficulty;
    // The first difficulty sprite is renewed in a fresh game only and otherwise carries over,
    // while the second is made again at each stage start.
    if (g_mother.m_freshGame) {
        deleteById(&m_difficultySprites[0]);
        m_difficultySprites[0] = newSprite(m_frontAnm, kDifficultyScript + d);
        interruptById(m_difficultySprites[0], 3);
    }
    deleteById(&m_difficultySprites[1]);
    m_difficultySprites[1] = newSprite(m_frontAnm, kDifficulty2Script + d);
    interruptById(m_difficultySprites[0], 3);
    m_bossStars = 0;
}

// ---------------------------------------------------------------------------
// Icons, notices, score

namespace {

// Shows whole icons, then one partial icon, then empty ones. With count 2 and pieces 1, icons 0
// and 1 get interrupt 2, icon 2 gets 7 + 1 = 8 and the rest get 3. At kIconCount or more, no icon
// is left for the pieces and they are not shown.
void setIcons(SprtInf* icons, int32_t count, int32_t pieces) {
    if (count < 0) count = 0;
    const int full = count < FrontInf::kIconCount ? count : FrontInf::kIconCount;
    for (int i = 0; i < full; ++i) interruptOne(icons[i], 2);
    if (count < FrontInf::kIconCount) {
        interruptOne(icons[count], 7 + pieces);
        for (int i = count + 1; i < FrontInf::kIconCount; ++i) interruptOne(icons[i], 3);
    }
}

}  // namespace

void FrontInf::setLifeIcons(int32_t count, int32_t pieces) { setIcons(&m_panelSprites[kLifeIcon0], count, pieces); }

void FrontInf::setBombIcons(int32_t count, int32_t pieces) { setIcons(&m_panelSprites[kBombIcon0], count, pieces); }

// Shows one notice by kind. Two sprite ids are used, so a full power or extend notice does not
// remove a card result on screen. Kinds not named in the switch show the bonus notice with value
// as its figure.
void FrontInf::showNotice(int32_t kind, int32_t value) {
    auto notice = [this](int32_t script) {
        deleteById(&m_noticeSprite);
        m_noticeSprite = newSprite(m_frontAnm, script);
    };
    auto notice2 = [this](int32_t script) {
        deleteById(&m_notice2Sprite);
        m_notice2Sprite = newSprite(m_frontAnm, script);
    };
    // The card time text takes its alpha from this sprite and lasts as long as it does.
    auto cardTimeOn = [this] {
        deleteById(&m_cardTimeSprite);
        m_cardTimeSprite = newSprite(m_frontAnm, kCardTimeScript);
        m_cardTimeOn = 1;
    };
    switch (kind) {
    case FRONT_NOTICE_NO_BONUS:
        notice(kNoticeNoBonusScript);
        cardTimeOn();
        return;
    case FRONT_NOTICE_FULL_POWER:
    case FRONT_NOTICE_3:
    case FRONT_NOTICE_EXTEND:
        // The script follows from the kind's distance to FRONT_NOTICE_FULL_POWER, so the order of
        // these constants matters.
        notice2(45 + (kind - FRONT_NOTICE_FULL_POWER));
        return;
    case FRONT_NOTICE_NONE:
        return;
    case FRONT_NOTICE_6:
        notice(48);
        return;
    default:
        break;
    }
    notice(kNoticeBonusScript);
    // Up to eight digits, leading zeros hidden; the last digit always shows.
    if (value < 0) value = 0;
    // Eight places are available; a larger value would lose its leading digits.
    if (value > 99999999) value = 99999999;
    SprtGroupInf* glyphs = asciiAnm();
    int32_t div = 10000000;
    bool shown = false;
    for (int i = 0; i < kBonusDigitCount; ++i, div /= 10) {
        // Picks one decimal place at a time from the left. For 1234567 the first digit is 0 and
        // stays hidden, the second is 1, and from there on zeros are shown as well.
        const int32_t digit = value / div % 10;
        shown = shown || digit != 0 || i == kBonusDigitCount - 1;
        if (shown) {
            m_bonusDigits[i].setupScript(glyphs, kBonusDigitScript + i);
            SprtGroupInf::setSprite(&m_bonusDigits[i], glyphs, kDigitGlyph + digit);
        } else {
            // Clears a digit left over from an earlier, longer figure; calc and onDrawIcons pass
            // over sprites without a file.
            m_bonusDigits[i].zeroFill();
        }
    }
    // The first comma needs a seventh digit, the second a fourth.
    if (value > 999999)
        m_bonusCommas[0].setupScript(glyphs, kBonusCommaScript);
    else
        m_bonusCommas[0].zeroFill();
    if (value > 999)
        m_bonusCommas[1].setupScript(glyphs, kBonusCommaScript + 1);
    else
        m_bonusCommas[1].zeroFill();
    cardTimeOn();
}

// Rolls the displayed score toward the real one and takes the high score and the extra lives from
// the displayed value, so both change when the player sees the number reached.
void FrontInf::updateScore() {
    GameStateInf& gs = g_gameStateInf;
    if (m_displayedScore != gs.m_score) {
        const int32_t diff = gs.m_score - m_displayedScore;
        int32_t step = diff / kRollDivisor;
        if (step < 1) step = 1;
        if (step > kMaxRollStep) step = kMaxRollStep;
        // The step may grow during a roll but not shrink with the remaining distance, so the
        // counter does not slow down near its end.
        if (step > m_scoreRollStep) m_scoreRollStep = step;
        // A score below the displayed one is reached in one step.
        if (diff < 0 || m_scoreRollStep > diff) m_scoreRollStep = diff;
        m_displayedScore += m_scoreRollStep;
        if (m_displayedScore == gs.m_score) m_scoreRollStep = 0;
    }
    // Continues are stored with the high score because they form its last digit on the panel.
    if (gs.m_hiscore < m_displayedScore) {
        gs.m_hiscore = m_displayedScore;
        gs.m_hiscoreContinues = gs.m_continues;
        gs.m_flags |= GAME_HISCORE_BEATEN;
    }
    // The index names the next threshold. It moves on with the life given, so a threshold pays
    // once, and past the table nothing more is given.
    if (!(m_panelFlags & FRONT_NO_EXTENDS) && gs.m_extendIndex >= 0 && gs.m_extendIndex < kExtendCount) {
        const int32_t* table = gs.m_difficulty == kDifficultyExtra ? kExtendTableExtra : kExtendTable;
        if (m_displayedScore >= table[gs.m_extendIndex]) {
            gs.addLife();
            ++gs.m_extendIndex;
        }
    }
}

// Puts up the clear banner, pays the bonus and starts the wait that endStageClear ends.
void FrontInf::showStageClear() {
    GameStateInf& gs = g_gameStateInf;
    deleteById(&m_stageClearSprite);
    m_stageClearSprite = newSprite(m_frontAnm, kStageClearScript);
    // The banner carries the bonus figure: the figure shows while it lives.
    m_clearBonusSprite = m_stageClearSprite;
    // Grows with the stage number: stage 3 gives 3000000.
    m_clearBonus = gs.m_stage * 1000000;
    gs.addScore(m_clearBonus);
    // While this flag is set, calc steps the timer reset below.
    m_panelFlags |= FRONT_STAGE_CLEAR_WAIT;
    m_stageClearTimer.reset();
}

// The banner's id is kept, so drawNumbers goes on drawing the bonus with the banner's alpha until
// the sprite is gone.
void FrontInf::endStageClear() {
    interruptById(m_stageClearSprite, 1);
    interruptById(m_stageClearPartner, 1);
    m_panelFlags &= ~FRONT_STAGE_CLEAR_WAIT;
    m_stageClearTimer.reset();
}

// Suppressed under the same conditions as the logo in startStage.
void FrontInf::showStageTitle() {
    if (g_mother.m_scene == kSceneNoLogo || isDemo()) return;
    newSprite(m_logoAnm, 0);
}

// Sends both sprites of each option interrupt 3 and restarts the player's retract counter.
void FrontInf::retractOptions() {
    PlayerInf* player = g_playerInf;
    if (!player) return;
    player->m_playerFlags |= PLAYER_RETRACT;
    for (OptionInf& o : player->m_options) {
        interruptById(o.m_sprite, 3);
        interruptById(o.m_fullPowerSprite, 3);
    }
    player->m_retractCounter = 0;
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

// The token sprite of slot k (0-2) when the first slot shows in sprite
// `first` (0-2) of the three.
int tokenSprite(int32_t first, int k) { return FrontInf::kTokenSlot0 + (first + k) % 3; }

// A slot value outside 0 to 3 is shown as colour 0, which keeps the interrupt numbers built from
// it in range.
int32_t tokenColour(int k) {
    const int32_t c = g_gameStateInf.m_tokens.m_slots[k];
    return c >= 0 && c <= 3 ? c : 0;
}

}  // namespace

// Recolours the three token sprites through interrupts 10 to 13. A mode of 0 to 2 also marks that
// slot as newly filled and creates a summon sprite; -1 changes the colours alone.
void FrontInf::showTokens(int32_t mode) {
    const int32_t first = m_firstTokenSlot;
    for (int k = 0; k < 3; ++k) interruptOne(m_panelSprites[tokenSprite(first, k)], tokenColour(k) + 10);
    if (mode == 0)
        m_panelSprites[tokenSprite(first, 0)].runScript();
    else if (mode == 1)
        m_panelSprites[tokenSprite(first, 1)].runScript();
    else if (mode == 2)
        interruptOne(m_panelSprites[tokenSprite(first, 2)], 17);
    if (mode >= 0 && mode < 3) {
        const int32_t summon = newSprite(m_frontAnm, kTokenSummonScript);
        // 7 to 9 select the place, as for the slot sprites in startStage, and the next interrupt
        // selects the colour.
        interruptById(summon, mode + 7);
        interruptById(summon, tokenColour(mode) + 10);
    }
}

// Interrupts 63 to 66 start the blinking and 59 to 62 end it, one for each colour.
void FrontInf::blinkTokens(bool on) {
    for (int k = 0; k < 3; ++k)
        interruptOne(m_panelSprites[tokenSprite(m_firstTokenSlot, k)], tokenColour(k) + (on ? 63 : 59));
}

// Moves the sprites instead of their contents: the first goes to the third place (9), the second
// to the first (7), the third to the second (8).
void FrontInf::shiftTokens() {
    const int32_t first = m_firstTokenSlot;
    interruptOne(m_panelSprites[tokenSprite(first, 0)], 9);
    interruptOne(m_panelSprites[tokenSprite(first, 1)], 7);
    interruptOne(m_panelSprites[tokenSprite(first, 2)], 8);
    // Has to agree with the moves above, since tokenSprite maps slots to sprites through this
    // index. After 2 it returns to 0.
    m_firstTokenSlot = (first + 1) % 3;
}

// ---------------------------------------------------------------------------
// Dialogue

void FrontInf::startMsg(int32_t n) {
    // A dialogue still running is replaced, its sprites released first.
    if (m_msg) {
        m_msg->releaseSprites();
        delete m_msg;
        m_msg = nullptr;
    }
    // If memory runs out m_msg stays null, which the users of it read as no dialogue.
    m_msg = new (std::nothrow) MsgInf(m_msgFile, m_msgFileSize, n);
    GameStateInf& gs = g_gameStateInf;
    // The number comes from an enemy script unchecked: the section is taken
    // modulo 2^32 rather than overflowing.
    const int32_t section = static_cast<int32_t>(static_cast<uint32_t>(n) + 1u);
    // The section's frame count restarts only on a change, so starting the same section again
    // keeps it running.
    if (gs.m_sectionId != section) gs.m_sectionFrame = 0;
    gs.m_sectionId = section;
}

bool FrontInf::isMsgReleased() const { return m_msg && m_msg->m_releaseCounter > 0; }

// ---------------------------------------------------------------------------
// Card times

void FrontInf::decodeCardTime(int32_t encoded, int32_t* seconds, int32_t* hundredths) {
    // A stored time that fails the check is shown as 999.99.
    if (CardInf::checkCardTime(encoded) != 0) {
        *seconds = 999;
        *hundredths = 99;
        return;
    }
    CardInf::decodeCardTimeParts(encoded, seconds, hundredths);
}

// ---------------------------------------------------------------------------
// Calc

namespace {

constexpr int32_t kAllClearFadeFrame = 180;
// The 200 frames from the fade to the end equal the 200 passed to ScreenInf::create.
constexpr int32_t kAllClearEndFrame = 380;

}  // namespace

int32_t FrontInf::onCalc(void* owner) {
    static_cast<FrontInf*>(owner)->calc();
    return 1;
}

// Advances the panel by one frame. The boss display is handled before the dialogue: when a
// dialogue ends here, the marker sees the boss in this same frame and the life bar in the next.
void FrontInf::calc() {
    if (m_panelFlags & FRONT_STAGE_CLEAR_WAIT) m_stageClearTimer.step();

    if (m_panelFlags & FRONT_ALL_CLEAR) {
        ++m_allClearCounter;
        if (m_allClearCounter == kAllClearFadeFrame) ScreenInf::create(5, 200, 0, 0, 0, 70);
        if (m_allClearCounter >= kAllClearEndFrame) {
            if (g_replayInf && g_replayInf->m_mode == REPLAY_PLAYBACK) {
                // The menu opens once; the counter keeps running under it.
                if (m_allClearCounter == kAllClearEndFrame && g_playMenuHooks.openReplayEndMenu)
                    g_playMenuHooks.openReplayEndMenu();
            } else {
                // Asked for again on each frame from 380 on, until the scene changes.
                g_mother.requestScene(SCENE_ENDING);
            }
        }
    }

    // The sprite's script decides how long the card time stays; once the sprite is gone the text
    // is switched off.
    if (m_cardTimeOn && !findById(m_cardTimeSprite)) {
        m_cardTimeOn = 0;
        m_cardTimeSprite = 0;
    }

    SprtInf::runScripts(m_panelSprites, kPanelSpriteCount - 1);
    // The bonus figure's digits and commas are the panel's own sprites too.
    for (SprtInf& d : m_bonusDigits)
        if (d.m_file) d.runScript();
    for (SprtInf& c : m_bonusCommas)
        if (c.m_file) c.runScript();

    const platform::Vec3 player = g_playerInf ? g_playerInf->m_pos : platform::Vec3{0.0f, 0.0f, 0.0f};
    if (!(m_panelFlags & FRONT_TOKENS_FADED)) {
        // The tokens fade while the player is in the lower left corner, past y 416, and return
        // above y 400. Between the two the state is kept, so a player hovering at the edge does
        // not make them flicker.
        if (player.y > 416.0f && player.x < -64.0f) {
            // Four sprites in a row: the frame and the three slots.
            SprtInf::interruptScripts(&m_panelSprites[kTokenFrame], 4, 3);
            m_panelFlags |= FRONT_TOKENS_FADED;
        }
    } else if (player.y < 400.0f || player.x > -64.0f) {
        SprtInf::interruptScripts(&m_panelSprites[kTokenFrame], 4, 2);
        m_panelFlags &= ~FRONT_TOKENS_FADED;
    }

    EnemyInf* boss = bossShown();
    if (boss) {
        calcBoss(*boss, player);
    } else {
        // Dismisses the name plate and forgets its id, so the next boss gets a new one; the empty
        // bar likewise fills from the start.
        interruptById(m_namePlateSprite, 1);
        m_namePlateSprite = 0;
        m_barShown = 0.0f;
        m_barTarget = 0.0f;
        m_bossLife = 0;
        for (FrontBarMarkInf& mark : m_barMarks) mark = {0.0f, 0};
    }

    if (m_msg) {
        // A non-zero result means the dialogue has ended. Its frame timer steps after execute, so
        // the first call sees the timer unstepped.
        if (m_msg->execute() != 0) {
            m_msg->releaseSprites();
            delete m_msg;
            m_msg = nullptr;
        } else {
            m_msg->m_frameTimer.step();
        }
    }

    calcBossMarker(player);
    m_timer.step();
}

// The common test for the boss display: null without a manager, with bit 0x1 of its flags set, or
// during a dialogue. The caller must still expect null from boss(0).
EnemyInf* FrontInf::bossShown() const {
    if (!g_enemyCtrlInf || (g_enemyCtrlInf->m_flags & 0x1) || m_msg) return nullptr;
    return g_enemyCtrlInf->boss(0);
}

// Updates the countdown digits, the life bar, the name plate and the stars for a boss being shown.
void FrontInf::calcBoss(EnemyInf& boss, const platform::Vec3& player) {
    if (m_bossCountdown >= 0 && m_bossCountdown != m_prevBossCountdown) {
        SprtInf* digits = &m_panelSprites[kCountdownDigit0];
        // The warnings come as the number falls: 9 to 5 use interrupt 8 and sound 11, 4 to 0
        // interrupt 9 and sound 12. A rise, as at a new phase, sends 7.
        if (m_prevBossCountdown >= 0 && m_bossCountdown < m_prevBossCountdown) {
            if (m_bossCountdown < 5) {
                SprtInf::interruptScripts(digits, 2, 9);
                g_soundCtrl.playSE(12);
            } else if (m_bossCountdown < 10) {
                SprtInf::interruptScripts(digits, 2, 8);
                g_soundCtrl.playSE(11);
            }
        } else if (m_bossCountdown > m_prevBossCountdown) {
            SprtInf::interruptScripts(digits, 2, 7);
        }
        // There are two digits, so longer times stand at 99. A countdown of 37 sets glyphs 246 and
        // 250.
        const int32_t shown = m_bossCountdown > 99 ? 99 : m_bossCountdown;
        SprtGroupInf* glyphs = asciiAnm();
        SprtGroupInf::setSprite(&digits[0], glyphs, kDigitGlyph + shown / 10);
        SprtGroupInf::setSprite(&digits[1], glyphs, kDigitGlyph + shown % 10);
    }
    // Recorded outside the test so that a return to -1 is noticed too; the next countdown then
    // counts as a rise.
    m_prevBossCountdown = m_bossCountdown;

    const EnemyLifeInf& life = boss.m_lifeInf;
    m_bossLife = life.m_life;
    // A maximum of 0 would divide by zero, so it gives an empty bar.
    m_barTarget = life.m_maxLife > 0 ? static_cast<float>(life.m_life) / static_cast<float>(life.m_maxLife) : 0.0f;
    if (m_barShown < m_barTarget) {
        // The bar fills by a fortieth of its length per call, so from empty to full takes about 40
        // frames. Losses show at once.
        m_barShown += 0.025f;
        if (m_barShown > m_barTarget) m_barShown = m_barTarget;
    } else {
        m_barShown = m_barTarget;
    }

    if (!(m_panelFlags & FRONT_BAR_FADED)) {
        // Fades the plate and stars while the player is in the upper left. They return from y 80
        // or right of x 0, and the gap between the limits prevents flicker.
        if (player.y <= 64.0f && player.x < -64.0f) {
            interruptById(m_namePlateSprite, 3);
            for (int32_t id : m_bossStarSprites) interruptById(id, 3);
            m_panelFlags |= FRONT_BAR_FADED;
        }
    } else if (player.y >= 80.0f || player.x > 0.0f) {
        interruptById(m_namePlateSprite, 2);
        for (int32_t id : m_bossStarSprites) interruptById(id, 2);
        m_panelFlags &= ~FRONT_BAR_FADED;
    }

    // Id 0 means no plate yet. From section 24 on the table is indexed by stage - 1, so stage 2
    // uses 119. Before that only stage 5 and the extra stage have a plate.
    if (m_namePlateSprite == 0) {
        const int32_t stage = g_gameStateInf.m_stage;
        int32_t script = -1;
        if (g_gameStateInf.m_sectionId >= 24) {
            if (stage >= 1 && stage < kStageCount) script = kNamePlateScript[stage - 1];
        } else if (stage == 5) {
            script = 118;
        } else if (stage == kStageExtra) {
            script = 119;
        }
        if (script >= 0) m_namePlateSprite = newSprite(m_frontAnm, script);
    }

    const int32_t stars = m_bossStars < 0 ? 0 : (m_bossStars > kBossStarCount ? kBossStarCount : m_bossStars);
    for (int i = 0; i < kBossStarCount; ++i) {
        if (i < stars) {
            // A star whose sprite has ended is made again; surplus stars are dismissed by
            // interrupt 1 and forgotten.
            if (!findById(m_bossStarSprites[i])) m_bossStarSprites[i] = newSprite(m_frontAnm, kBossStarScript + i);
        } else if (m_bossStarSprites[i]) {
            interruptById(m_bossStarSprites[i], 1);
            m_bossStarSprites[i] = 0;
        }
    }
}

namespace {

// The frames left in the boss's timed phase: the first interrupt entry with
// a time, as the boss itself takes it, less the boss's frame counter. A
// phase without a time has no end to warn of.
int32_t bossTimeLeft(const EnemyInf& boss) {
    for (const EnemyInterruptInf& it : boss.m_interrupts) {
        if (it.m_life < 0 || it.m_time < 1) continue;
        // The subtraction runs in 64 bits and is clamped, as script times can be large. A time of
        // 1800 at frame 1200 leaves 600.
        const int64_t left = int64_t{it.m_time} - boss.m_timer.current();
        return left < INT32_MIN ? INT32_MIN : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
    }
    return INT32_MAX;
}

}  // namespace

// The marker is hidden while the boss cannot be hit, although its bar may still be on screen.
bool FrontInf::bossMarkerShown() const {
    const EnemyInf* boss = bossShown();
    return boss && !(boss->m_flags & (ENEMY_INTANGIBLE | ENEMY_NO_DAMAGE));
}

// Places the marker under the boss and steps its warning level as time runs out.
void FrontInf::calcBossMarker(const platform::Vec3& player) {
    if (!bossMarkerShown()) return;
    const EnemyInf& boss = *g_enemyCtrlInf->boss(0);
    SprtInf& marker = m_panelSprites[kBossMarker];
    const int32_t left = bossTimeLeft(boss);
    const bool card = g_cardInf && g_cardInf->isRunning();
    // Warnings start earlier during a card: below 2000, 1000 and 400 frames instead of 700, 400
    // and 200.
    const int32_t t1 = card ? 2000 : 700, t2 = card ? 1000 : 400, t3 = card ? 400 : 200;
    const uint32_t stage = (m_panelFlags & FRONT_MARKER_STAGE_MASK) >> FRONT_MARKER_STAGE_SHIFT;
    uint32_t next = stage;
    // The level moves by at most one step per call. With 350 frames left outside a card it goes
    // from 0 to 1, to 2 on the next call, and waits there for 200. From level 3 it returns to 0
    // once the time is up again.
    if (stage == 0 && left < t1) {
        interruptOne(marker, 7);
        next = 1;
    } else if (stage == 1 && left < t2) {
        interruptOne(marker, 8);
        next = 2;
    } else if (stage == 2 && left < t3) {
        interruptOne(marker, 9);
        next = 3;
    } else if (stage == 3 && left >= t3) {
        interruptOne(marker, 10);
        next = 0;
    }
    // The level lives in a bit field of the panel flags, so the other flags must be masked through
    // unchanged.
    m_panelFlags = (m_panelFlags & ~FRONT_MARKER_STAGE_MASK) | (next << FRONT_MARKER_STAGE_SHIFT);

    const platform::Vec3 pos = boss.position();
    // Field x is measured from the centre, which lies at 224 on the screen.
    marker.m_pos = {pos.x + 224.0f, 480.0f, 0.0f};
    const float distance = std::fabs(pos.x - player.x);
    // The marker turns fainter as the player nears its column: 64 when aligned, 159 at a distance
    // of 32, 255 from 64 on.
    uint8_t alpha = distance >= 64.0f ? 255 : static_cast<uint8_t>(64.0f + 191.0f * distance / 64.0f);
    // Beyond 192 to either side the boss is outside the field, and the marker is made invisible.
    if (pos.x < -192.0f || pos.x > 192.0f) alpha = 0;
    marker.setAlpha(alpha);
}

// ---------------------------------------------------------------------------
// Drawing

int32_t FrontInf::onDrawIcons(void* owner) {
    FrontInf* self = static_cast<FrontInf*>(owner);
    if (!g_sprtCtrl) return 1;
    // Counts through both icon rows in one loop, so the bomb icons must directly follow the life
    // icons in m_panelSprites.
    for (int i = 0; i < 2 * kIconCount; ++i)
        if (self->m_panelSprites[kLifeIcon0 + i].m_file) g_sprtCtrl->drawSprtNow(&self->m_panelSprites[kLifeIcon0 + i]);
    if (self->bossMarkerShown() && self->m_panelSprites[kBossMarker].m_file)
        g_sprtCtrl->drawSprtNow(&self->m_panelSprites[kBossMarker]);
    for (SprtInf& d : self->m_bonusDigits)
        if (d.m_file) g_sprtCtrl->drawSprtNow(&d);
    for (SprtInf& c : self->m_bonusCommas)
        if (c.m_file) g_sprtCtrl->drawSprtNow(&c);
    return 1;
}

int32_t FrontInf::onDrawNumbers(void* owner) {
    static_cast<FrontInf*>(owner)->drawNumbers();
    return 1;
}

// Draws the figures and the boss bar. The text layer is shared, so its colour, scale, alignment
// and pass are saved first and restored at the end; an early return added in between would leak
// the panel's settings to other users.
void FrontInf::drawNumbers() {
    AsciiInf* text = g_asciiInf;
    if (!text) return;
    const GameStateInf& gs = g_gameStateInf;
    const uint32_t savedColor = text->m_color;
    const platform::Vec2 savedScale = text->m_scale;
    const int32_t savedAlignH = text->m_alignH, savedAlignV = text->m_alignV, savedPass = text->m_pass;
    text->setPass(1);
    // Without a sprite the text is fully opaque.
    auto alphaOf = [](const SprtInf* s) { return s ? (s->m_color >> 24) : 255u; };
    auto scale = [text](float s) { text->m_scale = {s, s}; };

    if (const SprtInf* bonus = findById(m_clearBonusSprite)) {
        // Takes the banner's alpha, so the figure fades together with it.
        text->m_color = 0x00FFFFFFu | (alphaOf(bonus) << 24);
        text->setAlign(0, 1);
        scale(1.0f);
        text->addCommaNumber(m_clearBonus, {224.0f, 200.0f, 0.0f});
    }

    if (m_cardTimeOn && g_cardInf) {
        const SprtInf* panel = findById(m_cardTimeSprite);
        const uint32_t a = alphaOf(panel) << 24;
        text->setAlign(1, 1);
        int32_t frames = g_cardInf->m_lastCardFrames;
        int32_t seconds = frames / 60;
        if (seconds > 999) seconds = 999;
        // Turns the frames left over from whole seconds into hundredths: 754 frames are 12 seconds
        // and 34 frames, and 34 * 100 / 60 is 56, shown as 12.56.
        const int32_t hundredths = frames % 60 * 100 / 60;
        text->m_color = 0x00FFFFFFu | a;
        scale(1.0f);
        text->addFormatText({222.0f, 192.0f, 0.0f}, "%3d.", seconds);
        scale(0.6f);
        text->addFormatText({266.0f, 198.0f, 0.0f}, "%.2ds", hundredths);
        int32_t rs = 0, rh = 0;
        // The second time is the encoded one, drawn in grey below the first.
        decodeCardTime(g_cardInf->m_encodedTime, &rs, &rh);
        text->m_color = (kGrey & 0x00FFFFFFu) | a;
        scale(1.0f);
        text->addFormatText({222.0f, 208.0f, 0.0f}, "%3d.", rs);
        scale(0.6f);
        text->addFormatText({266.0f, 214.0f, 0.0f}, "%.2ds", rh);
    }

    if (m_barShown > 0.0f && g_sprtCtrl) {
        // Sprites still waiting in the batch are drawn first, so the rectangles come out on top of
        // them.
        g_sprtCtrl->flushSprtBatch();
        const float w = 330.0f * m_barShown;
        // The rectangle is placed by its centre, so half the width is added to keep the left end
        // fixed. At half life w is 165 and the white bar's centre 122.5. The black bar one pixel
        // off serves as its shadow.
        g_sprtCtrl->drawRect(0xFF000000u, 41.0f + w / 2.0f, 24.0f, w, 2.0f, 0.0f);
        g_sprtCtrl->drawRect(0xFFFFFFFFu, 40.0f + w / 2.0f, 23.0f, w, 2.0f, 0.0f);
        for (const FrontBarMarkInf& mark : m_barMarks) {
            if (mark.m_fraction == 0.0f) continue;
            // A mark is cut to the bar's length: a mark at 0.3 with the bar at 0.2 is drawn 66
            // wide, not 99.
            const float f = mark.m_fraction < m_barShown ? mark.m_fraction : m_barShown;
            const float mw = 330.0f * f;
            g_sprtCtrl->drawRect(mark.m_colour, 40.0f + mw / 2.0f, 23.0f, mw, 2.0f, 0.0f);
        }
    }

    if (g_sprtCtrl)
        for (int i = 0; i < 4; ++i)
            if (m_panelSprites[kTokenFrame + i].m_file) g_sprtCtrl->drawSprtNow(&m_panelSprites[kTokenFrame + i]);

    // The figures follow the alpha of the first life icon.
    text->m_color = 0x00FFFFFFu | (alphaOf(&m_panelSprites[kLifeIcon0]) << 24);
    text->setAlign(2, 1);
    scale(1.0f);
    // Scores are kept in tens and shown times ten with the continues as last digit, which can
    // exceed 32 bits, hence the 64-bit values.
    int64_t hiscore = gs.m_hiscore, hiDigit = gs.m_hiscoreContinues;
    if (gs.m_flags & GAME_PRACTICE) {
        // Practice compares against the record of this stage and difficulty instead of the overall
        // high score. The present score stands in if it is higher or no record can be looked up.
        hiscore = m_displayedScore;
        hiDigit = 0;
        const int32_t pt = gs.playerType(), d = gs.m_difficulty, s = gs.m_stage;
        if (g_scoreInf && pt >= 0 && pt < kPlayerTypeCount && d >= 0 && d < kScorePracticeDifficulties && s >= 1 &&
            s <= kScorePracticeStages) {
            const int64_t best = g_scoreInf->m_cr[pt].practice(d, s).m_score;
            if (best > hiscore) hiscore = best;
        }
    }
    text->addCommaNumber(hiscore * 10 + hiDigit, {620.0f, 48.0f, 0.0f});
    // A displayed score of 123456 after 2 continues reads 1,234,562.
    text->addCommaNumber(int64_t{m_displayedScore} * 10 + gs.m_continues, {620.0f, 72.0f, 0.0f});
    // The power reads left to right from its columns; the other figures end
    // at x 620.
    const int32_t perLevel = gs.m_powerPerLevel > 0 ? gs.m_powerPerLevel : 1;
    text->setAlign(1, 1);
    text->addFormatText({540.0f, 152.0f, 0.0f}, "%d.", gs.m_power / perLevel);
    scale(0.6f);
    // The remainder is scaled to hundredths of a level: with 20 per level, a power of 50 reads 2
    // and 10 * 100 / 20 = 50, so 2.50.
    text->addFormatText({560.0f, 159.0f, 0.0f}, "%.2d", gs.m_power % perLevel * 100 / perLevel);
    scale(1.0f);
    text->addFormatText({574.0f, 152.0f, 0.0f}, "/%d.", gs.m_maxPower / perLevel);
    scale(0.6f);
    text->addFormatText({606.0f, 159.0f, 0.0f}, "00");
    scale(1.0f);
    text->setAlign(2, 1);
    text->addCommaNumber(roundPointValue(gs.m_pointValue), {620.0f, 176.0f, 0.0f});
    text->addCommaNumber(gs.m_graze, {620.0f, 200.0f, 0.0f});

    if (m_bossCountdown >= 0 && bossShown() && g_sprtCtrl) {
        SprtInf* digits = &m_panelSprites[kCountdownDigit0];
        for (int i = 0; i < 2; ++i)
            if (digits[i].m_file) g_sprtCtrl->drawSprtNow(&digits[i]);
        // Taken from the digit sprite so that the point and the hundredths share the warning
        // colours of the countdown.
        text->m_color = digits[0].m_color;
        text->setAlign(1, 1);
        text->addFormatText({394.0f, 16.0f, 0.0f}, ".");
        scale(0.6f);
        text->addFormatText({402.0f, 22.0f, 0.0f}, "%.2d", m_bossCountdownHundredths);
    }

    // Written straight to the fields, in the state found on entry.
    text->m_color = savedColor;
    text->m_scale = savedScale;
    text->m_alignH = savedAlignH;
    text->m_alignV = savedAlignV;
    text->m_pass = savedPass;
}
