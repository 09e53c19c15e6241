// Menu walks through the title as input words over frames: the main menu,
// new games on every difficulty, character and shot type, Extra, practice
// with the lives key, options and the key configuration, the player-data
// pages, the replay menu with damaged files, and demo play.
#include "title/title_fixture.hpp"

#include <algorithm>
#include <map>

namespace {

using namespace titletest;

// Matches by substring over all drawn lines, so an expectation depends neither on the order of the
// rows nor on the columns around the text. An empty list gives false.
bool contains(const std::vector<std::string>& texts, const std::string& part) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// ---------------------------------------------------------------------------
// Main menu

TEST_F(TitleTest, TheMenuAppearsAfterTheIntroAndTheMusicStartsOnTheFifthFrame) {
    mount();
    TitleInf* t = start();
    ASSERT_NE(t, nullptr);
    frames(5);  // the entry, then four
    // The loader's pacing class, set by the calc's first frame.
    EXPECT_EQ(g_window.m_pacingClass, 1);
    // Still clear after five frames; with the check after the next single frame this pins the
    // music to one exact frame, so neither an early nor a late start passes.
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[0], 0);
    frame();
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[0], 1) << "on the fifth frame after the entry";
    EXPECT_EQ(state(), TITLE_MAIN);
    EXPECT_EQ(sub(), 1);
    // Scripts 99 and 106 run already while the sub-state is 1; script 0, the menu's own, is
    // expected only once the sub-state has reached 2.
    EXPECT_TRUE(t->hasScript(99));
    EXPECT_TRUE(t->hasScript(106));
    EXPECT_FALSE(t->hasScript(0)) << "the menu waits for the intro";
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2, 200));
    EXPECT_TRUE(t->hasScript(0));
    // The menu's items are children of the menu sprite.
    EXPECT_NE(m_ctrl->findChildById(&t->m_sprites[0], 3), 0);
    EXPECT_NE(m_ctrl->findChildById(&t->m_sprites[0], 18), 0);
    EXPECT_EQ(g_titleReturn, 1);
}

// Walks the main menu at its edges: with item 1 disabled the cursor jumps between 0 and 2 in both
// directions, and Up from 0 wraps to 7. Cancel works in two steps, first moving the cursor to the
// last item and then, from there, leaving.
TEST_F(TitleTest, ExtraIsSkippedUntilUnlockedAndCancelGoesToQuitThenLeaves) {
    ASSERT_NE(startToMenu(), nullptr);
    EXPECT_EQ(index(), 0);
    press(INPUT_DOWN);
    EXPECT_EQ(index(), 2) << "Extra Start is disabled";
    press(INPUT_UP);
    EXPECT_EQ(index(), 0);
    press(INPUT_UP);
    EXPECT_EQ(index(), 7) << "the cursor wraps";
    // 7 -> 6 -> 5, so that the cancel below starts from an item other than Quit and its jump to 7
    // can be seen.
    press(INPUT_UP);
    press(INPUT_UP);
    EXPECT_EQ(index(), 5);
    press(INPUT_BOMB);
    EXPECT_EQ(index(), 7) << "cancel moves to Quit";
    EXPECT_EQ(sub(), 2);
    press(INPUT_BOMB);
    // Leaving takes some frames; by the end of these the scene has changed and the title has
    // deleted itself, which is why nothing reads g_titleInf's members afterwards.
    frames(25);
    EXPECT_EQ(m_scene, SCENE_QUIT);
    EXPECT_EQ(g_titleInf, nullptr);
}

TEST_F(TitleTest, HoldingAKeyKeepsTheDemoAwayButReturnDoesNot) {
    ASSERT_NE(startToMenu(), nullptr);
    // 2000 frames is more than the roughly 1800 idle frames that call up a demo, so the scene
    // would have had time to change if the held key did not reset the count.
    for (int i = 0; i < 2000; ++i) frame(INPUT_FOCUS);
    EXPECT_LT(g_gameStateInf.m_demoIdleFrames, 2);
    EXPECT_EQ(m_scene, SCENE_TITLE);
    // Return is above the low 16 bits; with no demo in the data the idle
    // count just starts again.
    g_gameStateInf.m_demoIdleFrames = 1790;
    const int32_t demo = g_gameStateInf.m_demoIndex;
    // Ten frames take the count from 1790 to 1800, where it starts again from 0, and the remaining
    // two bring it to 2, the value expected below.
    frames(12, INPUT_ENTER);
    EXPECT_EQ(g_gameStateInf.m_demoIdleFrames, 2);
    // The index moves on although no demo could be loaded, and wraps after three.
    EXPECT_EQ(g_gameStateInf.m_demoIndex, (demo + 1) % 3);
    EXPECT_EQ(m_scene, SCENE_TITLE);
    EXPECT_EQ(g_gameStateInf.m_flags & GAME_DEMO, 0u);
    EXPECT_NE(g_titleInf, nullptr);
    EXPECT_EQ(g_log.m_error, 0);
}

TEST_F(TitleTest, DemoPlayTakesTheNextBuiltInReplayFromItsFirstStage) {
    fs::create_directories("replay");
    // The arguments after the stages {2, 3} are character 2, shot type 1 and difficulty 3, as the
    // checks on the game state below show. The returned bytes go into the archive as the demo
    // file.
    const std::vector<uint8_t> demo = writeReplay("kiro_ud0001.rpy", {2, 3}, 2, 1, 3);
    mount({{"demo2.rpy", demo}});  // archive entries carry no folders
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    // Differs from the replay's difficulty 3, so that both the saving (m_savedDifficulty is 0) and
    // the restoring after the demo can be told from a value left alone.
    g_gameStateInf.m_difficulty = 0;
    g_gameStateInf.m_demoIndex = 0;
    g_gameStateInf.m_demoIdleFrames = 1790;
    frames(20);
    EXPECT_EQ(m_scene, SCENE_REPLAY_FROM_TITLE);
    const GameStateInf& gs = g_gameStateInf;
    EXPECT_STREQ(g_replayName, "demo/demo2.rpy");
    EXPECT_EQ(gs.m_stage, 2);
    EXPECT_EQ(gs.m_startStage, 2);
    EXPECT_EQ(g_curStage, &g_stageTable[2]);
    EXPECT_EQ(gs.m_character, 2);
    EXPECT_EQ(gs.m_shotType, 1);
    EXPECT_EQ(gs.m_difficulty, 3);
    EXPECT_EQ(gs.m_savedDifficulty, 0);
    EXPECT_EQ(gs.m_demoIndex, 1);
    EXPECT_TRUE(gs.m_flags & GAME_DEMO);

    // Back from the demo: no music restart, the difficulty restored.
    m_scene = SCENE_TITLE;
    // The fixture's scene and the program's requested scene are set back together before the title
    // is started a second time.
    g_mother.m_requestedScene = SCENE_TITLE;
    TitleInf* t = start();
    frames(10);
    EXPECT_EQ(t->m_musicPending, 0);
    // gs is a reference to the global state, so this reads the value after the second start, not
    // the 3 seen during the demo.
    EXPECT_EQ(gs.m_difficulty, 0);
    EXPECT_EQ(gs.m_flags & GAME_DEMO, 0u);
}

// ---------------------------------------------------------------------------
// New games

struct StartCase {
    // Cursor positions on the three screens, which are also the values expected in the game state:
    // difficulty 0 to 3, character 0 to 2, shot type 0 or 1.
    int32_t difficulty, character, shot;
};

class TitleStartTest : public TitleTest, public ::testing::WithParamInterface<StartCase> {};

// Down presses that move a wrapping cursor from `from` to `to` of count.
int downs(int from, int to, int count) { return ((to - from) % count + count) % count; }

// Runs once per StartCase. Each screen must have reached sub-state 2 before the next key is
// pressed, hence the runUntil between the choices.
TEST_P(TitleStartTest, StartsTheChosenGameAtStageOne) {
    const StartCase c = GetParam();
    ASSERT_NE(startToMenu(), nullptr);
    press(INPUT_SHOT);  // Start
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    EXPECT_EQ(index(), 1) << "the first start offers Normal";
    // The cursor starts on 1, so difficulty 0 is reached by wrapping: downs(1, 0, 4) is ((-1) % 4
    // + 4) % 4 = 3 presses, 1 -> 2 -> 3 -> 0.
    for (int i = 0; i < downs(1, c.difficulty, 4); ++i) press(INPUT_DOWN);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    for (int i = 0; i < c.character; ++i) press(INPUT_DOWN);
    // Return instead of the shot key, so that both confirm keys are covered on the way through.
    press(INPUT_ENTER);
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    for (int i = 0; i < c.shot; ++i) press(INPUT_DOWN);
    press(INPUT_SHOT);
    frames(60);
    EXPECT_EQ(m_scene, SCENE_GAME);
    const GameStateInf& gs = g_gameStateInf;
    EXPECT_EQ(gs.m_difficulty, c.difficulty);
    EXPECT_EQ(gs.m_character, c.character);
    EXPECT_EQ(gs.m_shotType, c.shot);
    EXPECT_EQ(gs.m_stage, 1);
    EXPECT_EQ(gs.m_startStage, 1);
    EXPECT_EQ(g_curStage, &g_stageTable[1]);
    EXPECT_EQ(gs.m_flags & GAME_PRACTICE, 0u);
    // The choices are also kept in globals outside the title, which is gone by now; later visits
    // start their cursors from them.
    EXPECT_EQ(g_titleLastDifficulty, c.difficulty);
    EXPECT_EQ(g_titleLastCharacter, c.character);
    EXPECT_EQ(g_titleLastShotType, c.shot);
    // The title took its sprites with it: none is left on a freed file
    // (the "loading" sprite of the text layer stays for the game to hide).
    m_ctrl->calcWorld();
    m_ctrl->calcUI();
    // Counts the sprites in both lists whose file is neither animation slot 0 nor the text layer's
    // slot; those two stay loaded when the title goes.
    int left = 0;
    for (SprtNode* head : {m_ctrl->m_worldHead, m_ctrl->m_uiHead})
        for (SprtNode* n = head; n; n = n->next)
            left += n->sprite->m_file != m_ctrl->anim(0) && n->sprite->m_file != m_ctrl->anim(AsciiInf::kAnimSlot);
    EXPECT_EQ(left, 0);
    EXPECT_NE(g_asciiInf->m_loadingSprite, 0);
}

// 4 x 3 x 2 = 24 cases, without Extra, which has its own test. Case n is difficulty n / 6,
// character n / 2 % 3 and shot n % 2: a failure in case 15 means difficulty 2, character 1, shot
// 1.
std::vector<StartCase> allStarts() {
    std::vector<StartCase> out;
    for (int d = 0; d < 4; ++d)
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < 2; ++s) out.push_back({d, c, s});
    return out;
}
INSTANTIATE_TEST_SUITE_P(EveryChoice, TitleStartTest, ::testing::ValuesIn(allStarts()));

// Goes back and forth between the screens to show what each cancel remembers: the shot type
// survives a return to the same character and falls back to 0 for another one, while character and
// difficulty keep their cursor places.
TEST_F(TitleTest, CancelsWalkBackAndKeepTheShotOnlyForTheSameCharacter) {
    ASSERT_NE(startToMenu(), nullptr);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    press(INPUT_DOWN);  // Hard
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    press(INPUT_DOWN);  // character 1
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    press(INPUT_DOWN);  // B
    // Cancels with B under the cursor but not confirmed; the check of g_titleLastShotType below
    // shows that leaving the screen is enough to store it.
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(g_titleLastShotType, 1);
    press(INPUT_SHOT);  // the same character again
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    EXPECT_EQ(index(), 1) << "same character: the shot type is kept";
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    press(INPUT_DOWN);  // character 2
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    EXPECT_EQ(index(), 0) << "another character starts on A";
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    EXPECT_EQ(index(), 2);
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    EXPECT_EQ(index(), 0) << "back on Start";
    EXPECT_EQ(g_gameStateInf.m_difficulty, 2);
    // Each screen that was opened has been closed again, so no saved cursor position is left on
    // the stack.
    EXPECT_EQ(g_titleInf->m_cursor.m_depth, 0);
}

TEST_F(TitleTest, ExtraStartOffersOnlyUnlockedTypesAndStartsStageSevenThenStartIsNormalAgain) {
    mount();
    // Player type 3 (character 1, B) has its Extra stage open.
    g_scoreInf->m_st.m_endings[kScoreNoContinueEnding + 3] = SCORE_ENDING_NORMAL_OR_HARDER;
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    // Neither Normal (1) nor Extra, so the check after the cancel can tell a restored value from a
    // default one.
    g_gameStateInf.m_difficulty = 2;
    press(INPUT_DOWN);
    EXPECT_EQ(index(), TITLE_ITEM_EXTRA);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    // Extra is the only entry of this list, so Down below wraps from 0 onto 0.
    EXPECT_EQ(g_titleInf->m_cursor.m_count, 1);
    EXPECT_EQ(g_gameStateInf.m_difficulty, kDifficultyExtra);
    press(INPUT_DOWN);
    EXPECT_EQ(index(), 0);
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    EXPECT_EQ(g_gameStateInf.m_difficulty, 2) << "cancel restores the difficulty before Extra Start";
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    EXPECT_EQ(index(), 1) << "only character 1 is open";
    press(INPUT_DOWN);
    EXPECT_EQ(index(), 1);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    EXPECT_EQ(index(), 1) << "only B is open";
    press(INPUT_SHOT);
    frames(60);
    EXPECT_EQ(m_scene, SCENE_GAME);
    EXPECT_EQ(g_gameStateInf.m_stage, kStageExtra);
    EXPECT_EQ(g_gameStateInf.m_difficulty, kDifficultyExtra);
    // The player type is character times two plus shot type: 1 * 2 + 1 = 3, the one entry opened
    // above.
    EXPECT_EQ(g_gameStateInf.playerType(), 3);

    // A later Start offers Normal, not Extra.
    m_scene = SCENE_TITLE;
    g_mother.m_requestedScene = SCENE_TITLE;
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    EXPECT_EQ(index(), TITLE_ITEM_EXTRA) << "back from Extra the cursor is on Extra Start";
    press(INPUT_UP);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    EXPECT_EQ(index(), 1);
    EXPECT_EQ(g_gameStateInf.m_difficulty, 1);
}

TEST_F(TitleTest, PracticeFromStageThreeWithKeyFiveHeldGivesFiveLives) {
    mount();
    // Opens difficulty 1, stage 3 for each player type, so the test does not depend on which
    // character and shot type the cursors offer first.
    for (int t = 0; t < kPlayerTypeCount; ++t) {
        g_scoreInf->m_cr[t].practice(1, 3).m_unlocked = 1;
        g_scoreInf->m_cr[t].practice(1, 3).m_score = 1234;
    }
    ASSERT_NE(start(), nullptr);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    press(INPUT_DOWN);
    EXPECT_EQ(index(), TITLE_ITEM_PRACTICE);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_DIFFICULTY, 2));
    press(INPUT_SHOT);  // Normal
    ASSERT_TRUE(runUntil(TITLE_CHARACTER, 2));
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_SHOT, 2));
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_PRACTICE, 2, 30)) << "practice goes straight to the stage list";
    // Stage 1 is locked: the confirm is refused.
    press(INPUT_SHOT);
    // Sub-state 2 is the one that takes input; a confirm that was accepted would have moved on to
    // 3, as it does for the open stage below.
    EXPECT_EQ(sub(), 2);
    press(INPUT_DOWN);
    press(INPUT_DOWN);
    const std::vector<std::string> rows = drawnTexts();
    // The eight-digit score is followed by one more digit: 1234 gives 00001234 and then 0, hence
    // 000012340. A locked stage shows dashes instead.
    EXPECT_TRUE(contains(rows, "Stage 3  000012340")) << testing::PrintToString(rows);
    EXPECT_TRUE(contains(rows, "Stage 1  ---------"));
    uint8_t keys[256] = {};
    // The high bit of a virtual-key entry marks the key as held. The table has to be set before
    // the confirm, because the lives are chosen from the key held at that moment.
    keys[static_cast<uint8_t>('5')] = 0x80;
    platform::setVirtualKeyState(keys);
    press(INPUT_SHOT);
    EXPECT_EQ(sub(), 3);
    frames(50);
    EXPECT_EQ(m_scene, SCENE_GAME);
    const GameStateInf& gs = g_gameStateInf;
    EXPECT_EQ(gs.m_stage, 3);
    EXPECT_EQ(gs.m_startStage, 3);
    EXPECT_EQ(gs.m_practiceLives, 5);
    EXPECT_TRUE(gs.m_flags & GAME_PRACTICE);
    // The list position counts from 0, so stage 3 is stored as 2.
    EXPECT_EQ(g_titleLastPracticeStage, 2);
}

// ---------------------------------------------------------------------------
// Options and keys

TEST_F(TitleTest, VolumesMoveInStepsOfFiveWithinTheirRangeAndDefaultsResetThem) {
    ASSERT_NE(startToMenu(), nullptr);
    ConfigInf& cfg = g_mother.m_config;
    // The music volume starts at its upper limit and the SE volume one step above its lower limit,
    // so the first presses in each direction reach the clamping at 100 and at 0.
    cfg.m_musicVolume = 100;
    cfg.m_seVolume = 5;
    cfg.m_hints = 1;
    for (int i = 0; i < 2; ++i) press(INPUT_UP);  // Option
    EXPECT_EQ(index(), TITLE_ITEM_OPTION);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_OPTION, 2));
    press(INPUT_RIGHT);
    EXPECT_EQ(cfg.m_musicVolume, 100);
    // Three steps of five: 100 -> 95 -> 90 -> 85. The value reaches the sound control at once,
    // without leaving the menu.
    press(INPUT_LEFT);
    press(INPUT_LEFT);
    press(INPUT_LEFT);
    EXPECT_EQ(cfg.m_musicVolume, 85);
    EXPECT_EQ(g_soundCtrl.m_musicVolume, 85);
    // The value's digits: 8 and 5 shown, the hundreds hidden.
    TitleInf* t = g_titleInf;
    SprtInf* tens = m_ctrl->findChildByHandle(&t->m_sprites[1], 30);
    SprtInf* hundreds = m_ctrl->findChildByHandle(&t->m_sprites[1], 29);
    ASSERT_NE(tens, nullptr);
    ASSERT_NE(hundreds, nullptr);
    // Digit sprites start at index 44, so the tens digit 8 of 85 is sprite 52. The leading
    // hundreds digit is hidden rather than drawn as 0.
    EXPECT_EQ(tens->m_spriteIndex, 44 + 8);
    EXPECT_FALSE(hundreds->m_flags & SPRT_SHOWN);
    EXPECT_TRUE(tens->m_flags & SPRT_SHOWN);
    press(INPUT_DOWN);
    press(INPUT_LEFT);
    press(INPUT_LEFT);
    EXPECT_EQ(cfg.m_seVolume, 0);
    press(INPUT_RIGHT);
    EXPECT_EQ(cfg.m_seVolume, 5);
    EXPECT_EQ(g_soundCtrl.m_seVolume, 5);
    // 1 -> 2 -> 3, past the key configuration to the item that restores the defaults.
    press(INPUT_DOWN);
    press(INPUT_DOWN);
    press(INPUT_SHOT);  // Default
    EXPECT_EQ(cfg.m_musicVolume, 100);
    EXPECT_EQ(cfg.m_seVolume, 80);
    EXPECT_EQ(cfg.m_hints, 0);
    // As in the main menu, the first cancel only moves the cursor to the last item, here 4, and
    // the second one leaves.
    press(INPUT_BOMB);
    EXPECT_EQ(index(), 4);
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2, 60));
    EXPECT_EQ(index(), TITLE_ITEM_OPTION);
}

namespace {
// The last interrupt each watched child of the options menu was sent.
std::map<int32_t, int32_t> g_childInterrupts;
// The owner pointer is not an address here: it carries the child's script number, put there when
// the hook was set, and is turned back into the map's key. Later interrupts overwrite earlier
// ones.
int32_t noteInterrupt(void* owner, SprtInf*, int32_t n) {
    g_childInterrupts[static_cast<int32_t>(reinterpret_cast<intptr_t>(owner))] = n;
    return 0;
}
}  // namespace

// Moving the cursor sends 30 to the items before it and 31 to the others,
// the cursor's own item among them; the volumes' digits go with their item.
TEST_F(TitleTest, OptionItemsBeforeTheCursorGetThirtyAndTheRestThirtyOne) {
    ASSERT_NE(startToMenu(), nullptr);
    g_titleInf->m_cursor.m_index = TITLE_ITEM_OPTION;
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_OPTION, 2));
    TitleInf* t = g_titleInf;
    std::vector<int32_t> watched;
    // Scripts 19 to 43 are 25 numbers; leaving out 32, 36 and 40 gives the 22 expected below. A
    // child that cannot be found is left out too, so the size check reports it.
    for (int32_t c = 19; c <= 43; ++c) {
        SprtInf* s = m_ctrl->findChildByHandle(&t->m_sprites[1], c);
        if (!s || c == 32 || c == 36 || c == 40) continue;
        s->m_interruptHook = noteInterrupt;
        s->m_hookOwner = reinterpret_cast<void*>(static_cast<intptr_t>(c));
        watched.push_back(c);
    }
    ASSERT_EQ(watched.size(), 22u) << "labels 19-23, bars 24-28, digits 29-31, 33-35, 37-39, 41-43";
    // The child scripts of each item: its label and bar, and a volume's
    // six digits.
    auto childrenOf = [](int32_t item) {
        // Item 0 gives 19, 24 and the digits 29-31 and 33-35; item 1 gives 20, 25 and, eight
        // further on, 37-39 and 41-43. Items 2 to 4 have only their label and bar.
        std::vector<int32_t> c = {19 + item, 24 + item};
        if (item < 2)
            for (int32_t k = 0; k < 3; ++k) {
                c.push_back(29 + 8 * item + k);
                c.push_back(33 + 8 * item + k);
            }
        return c;
    };
    // Two steps down and then back to the top, so items change from 31 to 30 and also back again.
    for (const int32_t cursor : {1, 2, 0}) {
        SCOPED_TRACE(cursor);
        // Cleared before each move so that an old value cannot pass: a child that was sent nothing
        // reads as 0 from the map, which is neither 30 nor 31.
        g_childInterrupts.clear();
        press(cursor == 0 ? INPUT_UP : INPUT_DOWN);
        // Going from 2 to 0 takes two presses; the map then holds what the second one sent.
        if (cursor == 0) press(INPUT_UP);
        ASSERT_EQ(index(), cursor);
        for (int32_t item = 0; item < 5; ++item)
            for (int32_t c : childrenOf(item))
                EXPECT_EQ(g_childInterrupts[c], item < cursor ? 30 : 31) << "child " << c << " of item " << item;
    }
    // Takes the hooks off before the fixture tears down, so nothing sent to the children later is
    // written to the map. The children are looked up again because a pointer kept from above might
    // no longer be valid.
    for (int32_t c : watched) {
        SprtInf* s = m_ctrl->findChildByHandle(&t->m_sprites[1], c);
        if (s) s->m_interruptHook = nullptr;
    }
}

namespace {
// 0xFF stands for no button: fakePad marks an entry only for values below 128, the size of the
// table.
uint8_t g_heldButton = 0xFF;
// The parameter is a reference to the whole array, so sizeof gives its 128 bytes and not the size
// of a pointer.
void fakePad(uint8_t (&table)[128]) {
    std::memset(table, 0, sizeof table);
    if (g_heldButton < 128) table[g_heldButton] = 0x80;
}
}  // namespace

// The menu edits its own copy, m_keys. Three ways out of a change are followed: Reset returns the
// copy to the defaults, confirming Quit writes it to the input and the configuration, and
// cancelling on Quit drops it.
TEST_F(TitleTest, KeyConfigurationSwapsButtonsResetsAndKeepsOnlyWhatBackConfirms) {
    ASSERT_NE(startToMenu(), nullptr);
    g_titlePadButtons = fakePad;
    g_heldButton = 0xFF;
    press(INPUT_UP);
    press(INPUT_UP);
    press(INPUT_SHOT);  // Option
    ASSERT_TRUE(runUntil(TITLE_OPTION, 2));
    press(INPUT_DOWN);
    press(INPUT_DOWN);
    press(INPUT_SHOT);  // Key Config
    ASSERT_TRUE(runUntil(TITLE_KEYCONFIG, 2));
    TitleInf* t = g_titleInf;
    // With the cursor on shot, button 1 goes to m_keys[0] and the 0 that was there goes to
    // m_keys[1], so no button ends up on two actions.
    g_heldButton = 1;  // the bomb's button, on shot: a swap
    frame();
    // Released after a single frame; a button still held would also be assigned to the next row
    // the cursor reaches.
    g_heldButton = 0xFF;
    EXPECT_EQ(t->m_keys[0], 1);
    EXPECT_EQ(t->m_keys[1], 0);
    EXPECT_EQ(g_input.m_padMap[kPadMapShot], 0) << "not in force before Quit";
    // Button 12 shows as 1 and 2.
    press(INPUT_DOWN);
    press(INPUT_DOWN);  // focus
    g_heldButton = 12;
    frame();
    g_heldButton = 0xFF;
    EXPECT_EQ(t->m_keys[2], 12);
    SprtInf* tens = m_ctrl->findChildByHandle(&t->m_sprites[2], 63);
    SprtInf* units = m_ctrl->findChildByHandle(&t->m_sprites[2], 73);
    ASSERT_NE(tens, nullptr);
    ASSERT_NE(units, nullptr);
    // Digit d is sprite 44 + d: for button 12 the tens are 45 and the units 46.
    EXPECT_EQ(tens->m_spriteIndex, 45);
    EXPECT_EQ(units->m_spriteIndex, 46);
    for (int i = 0; i < 3; ++i) press(INPUT_DOWN);  // Reset
    press(INPUT_SHOT);
    EXPECT_EQ(t->m_keys[0], 0);
    EXPECT_EQ(t->m_keys[2], 2);
    // 5 -> 4. The two presses after the assignment then go 4 -> 5 -> 6, passing Reset without
    // confirming it.
    press(INPUT_UP);  // skip
    g_heldButton = 7;
    frame();
    g_heldButton = 0xFF;
    for (int i = 0; i < 2; ++i) press(INPUT_DOWN);  // Quit
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_OPTION, 2, 60));
    // Only the change made after Reset arrives here. The earlier swap is gone, so shot is still on
    // button 0.
    EXPECT_EQ(g_input.m_padMap[kPadMapSkip], 7);
    EXPECT_EQ(g_mother.m_config.m_padMap[kPadMapSkip], 7);
    EXPECT_EQ(g_mother.m_config.m_padMap[kPadMapShot], 0);
    EXPECT_EQ(index(), 0) << "the options start on their first item";

    // A change left by cancel on Quit is dropped.
    press(INPUT_DOWN);
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_KEYCONFIG, 2));
    g_heldButton = 9;
    frame();
    g_heldButton = 0xFF;
    // From row 0 to row 6, Quit, without confirming; the cancel there leaves button 9 unused.
    for (int i = 0; i < 6; ++i) press(INPUT_DOWN);
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_OPTION, 2, 60));
    EXPECT_EQ(g_input.m_padMap[kPadMapShot], 0);
    EXPECT_EQ(g_mother.m_config.m_padMap[kPadMapShot], 0);
}

// ---------------------------------------------------------------------------
// Player data

TEST_F(TitleTest, PlayerDataPagesRankingCardsAndDamagedRecords) {
    mount();
    ScoreCRInf& cr = g_scoreInf->m_cr[0];
    ScoreRankingInf& first = cr.m_ranking[1][0];
    first.m_score = 1234567;
    first.m_continues = 2;
    // Fills all eight bytes of the name; the Z in the next field would show up behind the H if the
    // name were read past its end.
    std::memcpy(first.m_name, "ABCDEFGHIJ", 8);  // no terminator within the field
    first.m_nameEnd = 'Z';
    first.m_date = 1700000000;
    first.m_stage = 3;
    first.m_slowRate = 1.5f;
    ScoreRankingInf& second = cr.m_ranking[1][1];
    second.m_score = 5;
    // A valid date, so the stage byte alone makes the row fall back to dashes. The third entry is
    // the other way round, with a valid stage and an impossible date.
    second.m_date = 1700000000;
    second.m_stage = 200;  // outside the stage names
    ScoreRankingInf& third = cr.m_ranking[1][2];
    third.m_score = 7;
    third.m_stage = 2;
    third.m_date = INT64_MAX;  // no calendar date
    std::memcpy(third.m_name, "Third   ", 8);
    // The stage byte is named as in the ranking: 0 the test stage, 8 a
    // cleared run, 9 a cleared Extra.
    const std::pair<uint8_t, const char*> stageNames[] = {{0, "test   "}, {8, "Clear  "}, {9, "ExClear"}};
    for (int k = 0; k < 3; ++k) {
        ScoreRankingInf& e = cr.m_ranking[1][3 + k];
        e.m_score = 3 - k;
        e.m_date = 1700000000;
        e.m_stage = stageNames[k].first;
        std::memcpy(e.m_name, "STAGES  ", 8);
    }
    cr.m_playCount = 42;
    // The time is counted in frames at 60 a second: 999 h 59 min 59 s is 3599999 s, times 60 plus
    // 59 frames gives 215999999, the last frame before the hours would need a fourth digit.
    cr.m_playTime = 215999999;
    ASSERT_TRUE(openPlayerData());
    std::vector<std::string> lines = drawnTexts();
    // The score 1234567 is followed directly by the continue count 2, and the name stops after
    // eight letters.
    EXPECT_TRUE(contains(lines, " 1  ABCDEFGH    12345672  ")) << testing::PrintToString(lines);
    EXPECT_FALSE(contains(lines, "ABCDEFGHZ"));
    EXPECT_TRUE(contains(lines, "Stage 3"));
    EXPECT_TRUE(contains(lines, " 2  ") && contains(lines, "----/--/-- --:--  Stage -  ---%"));
    EXPECT_TRUE(contains(lines, " 3  Third             70  ----/--/-- --:--  Stage -  ---%")) << testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "999:59:59"));
    EXPECT_TRUE(contains(lines, "       42"));
    for (const auto& [stage, name] : stageNames)
        EXPECT_TRUE(contains(lines, std::string(name) + "  0.0%")) << "stage byte " << int(stage);

    // Extra: the ranking and two card pages; the second shows three cards.
    press(INPUT_UP);
    press(INPUT_UP);  // difficulty 1 -> 0 -> 4
    EXPECT_EQ(g_titleInf->m_cursor2.m_index, 4);
    // One ranking page and two card pages, as Extra's 13 cards go ten to a page.
    EXPECT_EQ(g_titleInf->m_cursor3.m_count, 3);
    press(INPUT_SHOT);
    press(INPUT_SHOT);
    EXPECT_EQ(g_titleInf->m_cursor3.m_index, 2);
    // The cards are printed into the ten text sprites (the pictures show
    // what they hold), not onto the text layer, which keeps the counts.
    lines = drawnTexts();
    // rfind with position 0 can match only at the start of the line, so this tests for a prefix.
    for (const std::string& l : lines) EXPECT_NE(l.rfind("No.", 0), 0u) << l;
    EXPECT_TRUE(contains(lines, "999:59:59"));
    for (int32_t row : g_titleInf->m_cardRows) EXPECT_NE(m_ctrl->findSprt(row), nullptr);
    press(INPUT_SHOT);
    EXPECT_EQ(g_titleInf->m_cursor3.m_index, 0) << "the pages wrap";
    // Leaving the card pages sets the ten handles back to 0, so a later visit does not find stale
    // ones.
    for (int32_t row : g_titleInf->m_cardRows) EXPECT_EQ(row, 0);
    press(INPUT_BOMB);
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2, 60));
    EXPECT_EQ(index(), TITLE_ITEM_DATA);
}

TEST_F(TitleTest, TheUnlockSequenceOpensEveryExtraAndPracticeStage) {
    mount();
    ASSERT_TRUE(openPlayerData());
    press(INPUT_RIGHT);
    press(INPUT_RIGHT);  // player type 2
    press(INPUT_UP);
    press(INPUT_UP);  // Extra
    // Presses one key for a frame and releases it for another, so that each call counts as a new
    // press. The two arrays run in parallel: the position of the scan code picks the letter whose
    // entry is set.
    auto typeKey = [&](uint8_t scanCode) {
        // The virtual-key table holds letters as their characters.
        static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
        static const uint8_t codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
        uint8_t keys[256] = {};
        for (int l = 0; l < 26; ++l)
            if (codes[l] == scanCode) keys[static_cast<uint8_t>(letters[l])] = 0x80;
        platform::setVirtualKeyState(keys);
        frame();
        const uint8_t none[256] = {};
        platform::setVirtualKeyState(none);
        frame();
    };
    // A wrong key in between starts the sequence again.
    for (int k = 0; k < 5; ++k) typeKey(g_unlockKeys[k]);
    typeKey(0x2D);  // X
    // The remaining seven keys. If the wrong key had merely been ignored, these would complete the
    // twelve and the check below would fail.
    for (int k = 5; k < 12; ++k) typeKey(g_unlockKeys[k]);
    EXPECT_FALSE(anyExtraUnlocked());
    // More than 300 frames after the last right key the sequence starts again.
    typeKey(g_unlockKeys[0]);
    frames(302);
    for (int k = 0; k < 12; ++k) typeKey(g_unlockKeys[k]);
    EXPECT_TRUE(anyExtraUnlocked());
    // Looks at the last player type, highest difficulty and stage 6, far from the type 2 selected
    // on the page, to show that the unlocking is not limited to the selection.
    EXPECT_EQ(g_scoreInf->m_cr[5].practice(3, 6).m_unlocked, 1);
    EXPECT_EQ(g_scoreInf->m_st.m_endings[0], 0x11);
}

// ---------------------------------------------------------------------------
// Replays

TEST_F(TitleTest, ReplayMenuListsDamagedFilesAsEmptyAndPlaysTheChosenStage) {
    fs::create_directories("replay");
    writeReplay("kiro_01.rpy", {3, 4}, 2, 1, 3);
    // Nine bytes that begin like a replay but end long before a complete header.
    testsupport::writeBytes("replay/kiro_02.rpy", {'k', 'v', 'r', 'p', 4, 0, 1, 2, 3});
    std::vector<uint8_t> good = writeReplay("kiro_03.rpy", {1});
    // Cuts a good file eight bytes behind its header, so the header can still be read and only the
    // recorded data is too short.
    good.resize(REPLAY_FILE_HEADER_SIZE + 8);
    testsupport::writeBytes("replay/kiro_03.rpy", good);
    writeReplay("kiro_04.rpy", {0});  // the test stage only: nothing to play
    writeReplay("kiro_ud0042.rpy", {1, 2});
    ASSERT_NE(startToMenu(), nullptr);
    press(INPUT_DOWN);
    press(INPUT_DOWN);  // 0 -> 2 -> 3 (Extra is skipped)
    ASSERT_EQ(index(), TITLE_ITEM_REPLAY);
    press(INPUT_SHOT);
    ASSERT_TRUE(runUntil(TITLE_REPLAY, 2));
    // The list is filled by a thread of its own, which reports through the atomic m_listReady.
    // Frames keep running meanwhile, and the rows are read only after the flag is set.
    ASSERT_TRUE(testsupport::stepUntil([] { return g_titleInf->m_listReady.load() != 0; }, [this] { frame(); }));
    EXPECT_TRUE(fs::is_directory("replay"));
    std::vector<std::string> rows = drawnTexts();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0].rfind("No.01 Tester  ", 0), 0u) << rows[0];
    EXPECT_NE(rows[0].find("Pirel"), std::string::npos);
    EXPECT_EQ(rows[1], "No.02 -------- --/--/-- --:-- ------- ------- --- ---%");
    EXPECT_EQ(rows[2], "No.03 -------- --/--/-- --:-- ------- ------- --- ---%");
    EXPECT_EQ(rows[3], "No.04 -------- --/--/-- --:-- ------- ------- --- ---%");
    // Confirm on an empty place does nothing; moving over the list ends.
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    EXPECT_EQ(sub(), 2);
    // From row 1, thirty steps reach 31, which wraps at the 25 rows to 6.
    for (int i = 0; i < 30; ++i) press(INPUT_DOWN);
    EXPECT_EQ(index(), 6);
    press(INPUT_RIGHT);
    rows = drawnTexts();
    EXPECT_EQ(rows[0].rfind("0042  Tester", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1], "User  -------- --/--/-- --:-- ------- ------- --- ---%");
    press(INPUT_LEFT);
    for (int i = 0; i < 6; ++i) press(INPUT_UP);
    ASSERT_EQ(index(), 0);
    press(INPUT_SHOT);
    ASSERT_EQ(sub(), 4);
    // The stage cursor counts from 0, so 2 is stage 3; stages 1 and 2 are not in this replay.
    EXPECT_EQ(index(), 2) << "the first recorded stage, 3";
    frames(14);
    rows = drawnTexts();
    EXPECT_TRUE(contains(rows, "Stage 3  000040000")) << testing::PrintToString(rows);
    // Stage 4 is the last recorded: the run's final score and continues
    // from the data header.
    const ReplayDataHeaderInf& d = *g_titleInf->m_replays[0]->m_dataHeader;
    char last[64];
    // The same layout as the list's rows: the score padded to eight digits, then the continue
    // count without a space.
    std::snprintf(last, sizeof last, "Stage 4  %.8d%d", d.m_score, d.m_continues);
    EXPECT_EQ(d.m_continues, 1);
    EXPECT_TRUE(contains(rows, last)) << testing::PrintToString(rows);
    EXPECT_TRUE(contains(rows, "Stage 1  ---------"));
    press(INPUT_DOWN);
    EXPECT_EQ(index(), 3);
    press(INPUT_DOWN);
    EXPECT_EQ(index(), 2) << "only the recorded stages";
    // 2 -> 3, so the confirm below starts the replay on stage 4 and not on the first recorded one.
    press(INPUT_DOWN);
    press(INPUT_SHOT);
    frames(40);
    EXPECT_EQ(m_scene, SCENE_REPLAY_FROM_TITLE);
    EXPECT_STREQ(g_replayName, "kiro_01.rpy");
    const GameStateInf& gs = g_gameStateInf;
    EXPECT_EQ(gs.m_stage, 4);
    EXPECT_EQ(gs.m_startStage, 4);
    EXPECT_EQ(gs.m_character, 2);
    EXPECT_EQ(gs.m_shotType, 1);
    EXPECT_EQ(gs.m_difficulty, 3);
    // This value makes the next title open on the replay menu instead of the main menu.
    EXPECT_EQ(g_titleReturn, 2);

    // After the playback the title opens on the replay menu, on that replay.
    m_scene = SCENE_TITLE;
    g_mother.m_requestedScene = SCENE_TITLE;
    ASSERT_NE(start(), nullptr);
    frame();
    EXPECT_EQ(state(), TITLE_REPLAY);
    EXPECT_EQ(index(), 0);
    EXPECT_EQ(g_titleInf->m_cursor2.m_index, 0);
    ASSERT_TRUE(runUntil(TITLE_REPLAY, 2));
    press(INPUT_BOMB);
    // The menu closes once the list thread has ended.
    ASSERT_TRUE(testsupport::stepUntil([] { return state() == TITLE_MAIN; }, [this] { frame(); }));
    ASSERT_TRUE(runUntil(TITLE_MAIN, 2));
    EXPECT_EQ(index(), TITLE_ITEM_REPLAY);
}

TEST_F(TitleTest, DestroyingTheTitleStopsTheReplayListThread) {
    fs::create_directories("replay");
    // Fills all 25 places, which gives the list thread plenty of files to read.
    for (int n = 1; n <= 25; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "kiro_%.2d.rpy", n);
        writeReplay(name, {1, 2, 3});
    }
    ASSERT_NE(startToMenu(), nullptr);
    g_titleInf->m_cursor.m_index = TITLE_ITEM_REPLAY;
    press(INPUT_SHOT);
    // Enough to enter the replay screen, and unlike the test above it does not wait for
    // m_listReady, so the thread may still be reading when the title is deleted.
    frames(21);
    ASSERT_EQ(state(), TITLE_REPLAY);
    // The list thread is told to stop and joined: only a thread that never
    // stops keeps the title from going.
    const testsupport::Deadline deadline;
    TitleInf::deleteGlobal();
    EXPECT_FALSE(deadline.passed());
    EXPECT_EQ(g_titleInf, nullptr);
}

TEST_F(TitleTest, MissingTitleFilesEndTheProgram) {
    const std::string path = (m_dir.path() / "kiroe.dat").string();
    // The archive holds only title.anm, so the first file the loader takes may succeed while the
    // others it needs are absent.
    ASSERT_EQ(arcwrite::writeArchive(path, {{"title.anm", plainAnm(1, 1)}}), 0);
    ASSERT_TRUE(g_arcFile.open(path.c_str()));
    ASSERT_EQ(g_sceneTable.createTitle(), 0);
    // The loader gives up and switches the calc on, whose frame asks for
    // the end of the program.
    testsupport::stepUntil([] { return g_mother.m_requestedScene != SCENE_TITLE; },
                           [this] {
                               // Each step does by hand the two parts of a frame this needs:
                               // finishing animation loads, and running the calc functions, where
                               // the title asks for the scene change.
                               m_ctrl->pollAnimLoad();
                               m_funcCtrl->runCalcChain();
                           });
    // The result of stepUntil is not checked, so this expectation is what fails if the request
    // never comes.
    EXPECT_EQ(g_mother.m_requestedScene, SCENE_QUIT);
    g_titleInf->m_loader.stop();
    // The text is taken with its length from the log, and the message may stand anywhere in it.
    EXPECT_NE(std::string(g_log.m_text, g_log.length()).find("Data is corrupt."), std::string::npos);
}

}  // namespace
