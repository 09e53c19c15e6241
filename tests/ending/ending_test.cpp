// The ending and the staff roll: script choice and the score marks, a whole
// ending through the staff roll to the name entry, text blocks, waits,
// pictures on the worker thread, fast-forward, and damaged files.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ending_fixture.hpp"
#include "game/supervisor.hpp"

namespace endingtest {
namespace {

using Ending = EndingFixture;

// A script that shows one line and waits for ever (until confirm).
msgbuild::Script holdScript(const std::string& line) {
    // The wait of -1 keeps the end instruction from being reached while nobody confirms. Tests
    // built on this script check what create does, so they need no frame to run.
    return {text(0, line), opInt(0, ENDING_WAIT, -1), op(1, ENDING_END)};
}

// With continues the file number is the player type itself, and without any it is the type plus 6.
// Only zero or not zero matters for the continues.
TEST_F(Ending, TheScriptFollowsThePlayerTypeAndTheContinues) {
    std::vector<arcwrite::Entry> files;
    for (int e = 0; e < kEndingCount; ++e) {
        // The precision pads to two digits, so 3 gives "e03.msg", the name form the game looks up.
        char name[16];
        std::snprintf(name, sizeof name, "e%.2d.msg", e);
        files.push_back({name, script(holdScript(name))});
    }
    mount(files);
    struct Case {
        int32_t type;
        int32_t continues;
        int32_t index;
    };
    // setRun splits type 5 into character 2 and shot type 1. With 9 continues the index is 5, with
    // none it is 5 + 6 = 11, the last file.
    const Case cases[] = {{3, 1, 3}, {3, 0, 9}, {0, 2, 0}, {0, 0, 6}, {5, 9, 5}, {5, 0, 11}};
    for (const Case& c : cases) {
        setRun(c.type, c.continues);
        ASSERT_NE(EndingInf::create(), nullptr);
        EXPECT_EQ(g_endingInf->m_index, c.index) << c.type << " " << c.continues;
        // Each case deletes its ending so that the next create starts with no global left over.
        EndingInf::deleteGlobal();
    }
}

TEST_F(Ending, AFirstNoContinueClearMarksTheScoreData) {
    // Player type 0 reads e06 without continues and e00 after some, so this test needs just these
    // two files.
    mount({{"e06.msg", script(holdScript("a"))}, {"e00.msg", script(holdScript("b"))}});
    ScoreSTInf& st = g_scoreInf->m_st;
    setRun(0, 0, 1);  // Normal
    ASSERT_NE(EndingInf::create(), nullptr);
    // Bit 0x01 is the seen mark. Bit 0x10 joins it at difficulties 1 and 2 but not at Easy, as the
    // checks further down show.
    EXPECT_EQ(st.m_endings[6], 0x11);
    EXPECT_EQ(st.m_noContinueSeen, 1);
    EXPECT_TRUE(st.isExtraUnlocked(0));
    EXPECT_EQ(g_endingInf->m_viewFlags, EndingInf::kFirstViewing | EndingInf::kFirstNoContinue);
    EndingInf::deleteGlobal();

    // Seen again: no first-viewing bits.
    ASSERT_NE(EndingInf::create(), nullptr);
    // The first create already stored both marks, the seen bit of ending 6 and m_noContinueSeen,
    // so neither condition holds now.
    EXPECT_EQ(g_endingInf->m_viewFlags, 0u);
    EndingInf::deleteGlobal();

    // The same ending of another player at Easy sets only the seen bit.
    std::memset(st.m_endings, 0, sizeof st.m_endings);
    // Difficulty 0. The marks were zeroed just before, so the 0x01 below is what this create alone
    // wrote.
    setRun(0, 0, 0);
    ASSERT_NE(EndingInf::create(), nullptr);
    EXPECT_EQ(st.m_endings[6], 0x01);
    EndingInf::deleteGlobal();

    // After continues: the no-continue mark stays as it was.
    st.m_noContinueSeen = 0;
    // One continue selects ending 0, whose byte is still zero from the memset. m_noContinueSeen
    // was reset by hand, so a wrong write would show as 1.
    setRun(0, 1, 2);
    ASSERT_NE(EndingInf::create(), nullptr);
    EXPECT_EQ(st.m_endings[0], 0x11);
    EXPECT_EQ(st.m_noContinueSeen, 0);
}

TEST_F(Ending, FromTheScriptThroughTheStaffRollBackToTheTitle) {
    // For the picture instructions the first number is the place on screen and the second the
    // picture loaded before: {2, 1, 3} puts picture 1 at place 2. The two variants for Hard and
    // Normal use places of their own, so the test can tell which of them ran.
    const msgbuild::Script ending = {
        opInt(0, ENDING_FADE_IN, 30),
        opName(0, ENDING_MUSIC, "bgm/kiro_20.wav"),
        text(0, "The long night is over."),
        opInt(0, ENDING_WAIT, 20),
        opName(20, ENDING_LOAD_PICTURE, "end/pic1.anm", {1}),
        opInts(20, ENDING_PICTURE, {2, 1, 3}),
        opInts(20, ENDING_PICTURE_HARD, {3, 1, 4}),    // Normal here: not shown
        opInts(20, ENDING_PICTURE_NORMAL, {4, 1, 5}),
        opInt(20, ENDING_TEXT_COLOR, 0x00FF8080),
        text(20, "%s%s%n%x"),                           // printed as it stands
        opInt(20, ENDING_WAIT_BLOCK, 10),
        opInt(30, ENDING_FADE_OUT, 20),
        op(30, ENDING_MUSIC_FADE),
        opName(30, ENDING_CHAIN, "staff.msg"),
    };
    // The chain enters this script in the same runner object. Its end instruction is what finally
    // asks for the name entry.
    const msgbuild::Script staff = {
        opName(0, ENDING_MUSIC, "bgm/kiro_21.wav"),
        text(0, "Staff"),  // the chain deleted the text lines: a fresh set
        opInt(0, ENDING_WAIT, 40),
        op(40, ENDING_END),
    };
    mount({{"e00.msg", script(ending)}, {"staff.msg", script(staff)}});
    // The chain overwrites msg->m_lines with new sprite ids, so the first set is copied here to be
    // looked up afterwards.
    int32_t firstLines[kEndingTextLines] = {};
    // The supervisor makes and deletes the ending through these two hooks. TearDown sets them back
    // to null, so they don't leak into other tests.
    g_sceneTable.createEnding = EndingInf::createScene;
    g_sceneTable.deleteEnding = EndingInf::deleteScene;
    // Type 0 with one continue gives ending 0, the file e00.msg.
    setRun(0, 1);
    g_scoreInf->m_st.m_endings[0] = 1;  // seen before: Ctrl may shorten waits

    // The game asks for the ending; the supervisor makes it.
    g_mother.m_scene = SCENE_GAME;
    g_mother.m_requestedScene = SCENE_ENDING;
    // SetUp leaves both scene fields at the ending, so the current one had to be moved to the game
    // first for this to be a change of scene.
    supervisor::switchScene();
    ASSERT_NE(g_endingInf, nullptr);
    EXPECT_EQ(g_mother.m_scene, SCENE_ENDING);
    // The pointer stays good across the chain, which reuses the object, and ends with the scene
    // switch at the bottom of the test.
    EndingMsgInf* msg = g_endingInf->m_msg;
    for (int32_t id : msg->m_lines) EXPECT_NE(sprite(id), nullptr);
    std::memcpy(firstLines, msg->m_lines, sizeof firstLines);
    EXPECT_NE(g_asciiInf->m_loadingSprite, 0) << "shown while the ending starts";

    frame();
    ASSERT_EQ(queued(SOUND_CMD_PRELOAD).size(), 1u);
    EXPECT_STREQ(queued(SOUND_CMD_PRELOAD)[0].m_name, "bgm/kiro_20.wav");
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[15], 1);
    EXPECT_EQ(msg->m_nextLine, 1);

    // The picture load stops the script until the thread is done.
    for (int i = 0; i < 100 && !(msg->m_runnerFlags.load() & EndingMsgInf::kPictureLoading); ++i) frame();
    // The loop above also stops at its limit of 100 frames, so the flag has to be checked again.
    ASSERT_TRUE(msg->m_runnerFlags.load() & EndingMsgInf::kPictureLoading);
    EXPECT_NE(g_asciiInf->m_loadingSprite, 0);
    const int32_t clock = msg->m_clock.current();
    frame();
    EXPECT_EQ(msg->m_clock.current(), clock) << "the clock stands while a picture loads";
    // This steps textures only and never runs the calc chain. The runner therefore can't yet
    // notice that the load is done, which is why the loading sprite is still there on the next
    // line.
    ASSERT_TRUE(waitForPicture());
    EXPECT_NE(g_asciiInf->m_loadingSprite, 0) << "the worker leaves the sprite to the main thread";
    // The first calc after the load takes the loading sprite away and goes on with the
    // instructions of time 20, so the pictures and the text colour are in place after this one
    // frame.
    frame();
    EXPECT_EQ(g_asciiInf->m_loadingSprite, 0);
    ASSERT_NE(msg->m_pictures[1], nullptr);
    // Picture n of a script lives in animation slot 28 + n, so picture 1 is slot 29.
    EXPECT_EQ(msg->m_pictures[1], m_ctrl->anim(29));
    ASSERT_NE(sprite(msg->m_places[2]), nullptr);
    EXPECT_EQ(sprite(msg->m_places[2])->m_file, m_ctrl->anim(29));
    EXPECT_EQ(msg->m_places[3], 0) << "a Hard-only picture at Normal";
    EXPECT_NE(msg->m_places[4], 0);
    EXPECT_EQ(msg->m_textColor, 0x00FF8080u);
    const int32_t picture = msg->m_places[2];

    // It returns as soon as the name entry is requested, before any scene switch, so the ending
    // and its sprites can still be examined below.
    const int frames = runToEnd();
    ASSERT_GE(frames, 0) << "the staff roll ends";
    EXPECT_TRUE(g_endingInf->m_msg->m_runnerFlags.load() & EndingMsgInf::kStaffRoll);
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[16], 1) << "any other music is track 16";
    for (int k = 0; k < kEndingTextLines; ++k) {
        EXPECT_TRUE(gone(firstLines[k])) << "the chain deleted the ending's text lines";
        EXPECT_NE(sprite(msg->m_lines[k]), nullptr) << "the staff roll's own";
    }
    EXPECT_FALSE(gone(picture)) << "pictures stay on screen after the chain";

    // The supervisor then deletes the ending and opens the title at its
    // name entry.
    g_titleReturn = 0;
    // g_titleReturn was zeroed just before, so the 3 can only come from this switch.
    supervisor::switchScene();
    EXPECT_EQ(g_endingInf, nullptr);
    EXPECT_EQ(g_titleReturn, 3);
    EXPECT_EQ(g_mother.m_scene, SCENE_TITLE);
    // Slots 28 to 31 are the four picture slots, and deleting the ending empties all of them.
    for (int s = 28; s < 32; ++s) EXPECT_EQ(m_ctrl->anim(s), nullptr);
    EXPECT_NE(m_ctrl->anim(5), nullptr) << "another owner's slot stays";
    EXPECT_EQ(g_screenEffectCancel.load(), 0);
}

TEST_F(Ending, SixLinesMakeABlockOfFiveAndStartANewOne) {
    msgbuild::Script s;
    // Each line has its own time, 0 to 5, so one call of the runner prints exactly one line.
    for (int i = 0; i < 6; ++i) s.push_back(text(static_cast<uint16_t>(i), "line"));
    s.push_back(opInt(6, ENDING_WAIT, -1));
    mount({{"e06.msg", script(s)}});
    setRun(0, 0);
    ASSERT_NE(EndingInf::create(), nullptr);
    EndingMsgInf* msg = g_endingInf->m_msg;
    const int32_t expectNext[6] = {1, 2, 3, 4, 0, 1};
    // The runner's calc alone, so that the interrupts stay pending.
    for (int i = 0; i < 6; ++i) {
        EndingInf::onCalc(g_endingInf);
        EXPECT_EQ(msg->m_nextLine, expectNext[i]) << i;
        EXPECT_EQ(pending(msg->m_lines[i % 5]), 2) << i;
    }
    // The sixth cleared the block: interrupt 3 went to lines 1-4, line 0
    // got the new text (2) after it.
    for (int k = 1; k < 5; ++k) EXPECT_EQ(pending(msg->m_lines[k]), 3) << k;
}

TEST_F(Ending, WaitsEndByTimeConfirmOrCtrlOutsideTheFirstViewing) {
    struct Case {
        const char* what;
        uint8_t code;
        int32_t frames;
        bool firstViewing;
        uint32_t held;
        int confirmAt;   // frame of a confirm press, -1 none
        int endsAfter;   // frames until the next instruction ran, -1 not within 1,500
        int sound;       // effect 0 when it ended
    };
    // endsAfter counts frames from 1 while confirmAt counts from 0, so a press at 10 ends the wait
    // after 11. Ctrl outside a first viewing gets through 60 frames in 6 and plays no effect, but
    // it can't end a wait of -1. Waits of 0 still take one frame.
    const Case cases[] = {
        {"60 frames", ENDING_WAIT, 60, true, 0, -1, 60, 1},
        {"confirm", ENDING_WAIT, 60, true, 0, 10, 11, 1},
        {"Ctrl on a first viewing", ENDING_WAIT, 60, true, INPUT_SKIP, -1, 60, 1},
        {"Ctrl after", ENDING_WAIT, 60, false, INPUT_SKIP, -1, 6, 0},
        {"-1 waits for confirm", ENDING_WAIT, -1, false, INPUT_SKIP, -1, -1, 0},
        {"-1 and confirm", ENDING_WAIT, -1, false, INPUT_SKIP, 200, 201, 1},
        {"op 5 of 0", ENDING_WAIT, 0, true, 0, -1, 1, 1},
        {"op 6 of 0", ENDING_WAIT_BLOCK, 0, true, 0, -1, 1, 1},
        {"op 6 of -1", ENDING_WAIT_BLOCK, -1, true, 0, -1, 1, 1},
    };
    mount({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wait, then a colour change that shows the next instruction ran.
        const msgbuild::Script s = {opInt(0, c.code, c.frames), opInt(0, ENDING_TEXT_COLOR, 0x123456)};
        // The old ending goes first, then the archive is closed, because mount writes the next one
        // to the same path.
        EndingInf::deleteGlobal();
        g_arcFile.close();
        mount({{"e06.msg", script(s)}});
        setRun(0, 0);
        // Type 0 without continues is ending 6, so this byte decides whether create treats the run
        // as a first viewing. It must be set before create, which marks the ending as seen.
        g_scoreInf->m_st.m_endings[6] = c.firstViewing ? 0 : 1;
        ASSERT_NE(EndingInf::create(), nullptr);
        // Cleared after create, so the count below holds only what the wait itself requested.
        clearSound();
        int ended = -1;
        for (int i = 0; i < 1500 && ended < 0; ++i) {
            // The confirm lasts a single frame. With confirmAt at -1 no index matches and it is
            // never pressed.
            frame(c.held, i == c.confirmAt ? INPUT_SHOT : 0u);
            if (g_endingInf->m_msg->m_textColor == 0x123456u) ended = i + 1;
        }
        EXPECT_EQ(ended, c.endsAfter);
        if (ended >= 0) {
            EXPECT_EQ(playedCount(0), c.sound);
        }
    }
}

TEST_F(Ending, CtrlRunsTheStaffRollTwelveStepsAFrameExceptOnTheFirstNoContinueEnding) {
    const msgbuild::Script s = {opName(0, ENDING_CHAIN, "staff.msg")};
    // Three frames with Ctrl make at most 36 steps, far fewer than 1200, so the roll can't end
    // during the test.
    const msgbuild::Script staff = {opInt(0, ENDING_WAIT, 1200), op(1200, ENDING_END)};
    for (bool firstNoContinue : {false, true}) {
        SCOPED_TRACE(firstNoContinue);
        EndingInf::deleteGlobal();
        g_arcFile.close();
        mount({{"e06.msg", script(s)}, {"staff.msg", script(staff)}});
        setRun(0, 0);
        g_scoreInf->m_st.m_endings[6] = 1;
        // The ending counts as seen in both rounds. Only this mark differs, so it alone decides
        // whether Ctrl works.
        g_scoreInf->m_st.m_noContinueSeen = firstNoContinue ? 0 : 1;
        g_mother.m_requestedScene = SCENE_ENDING;
        ASSERT_NE(EndingInf::create(), nullptr);
        frame();
        ASSERT_TRUE(g_endingInf->m_msg->m_runnerFlags.load() & EndingMsgInf::kStaffRoll);
        const int32_t passes = g_endingInf->m_passes;
        frame(INPUT_SKIP);
        // A frame with Ctrl repeats until the pass count is a multiple of 12. From 1 that makes 11
        // passes, up to 12, and from a multiple it makes a full 12.
        EXPECT_EQ(g_endingInf->m_passes - passes, firstNoContinue ? 1 : 12 - passes % 12);
        frame(INPUT_SKIP);
        frame(INPUT_SKIP);
        // With Ctrl each further frame ends on a multiple again, 24 and then 36. Without it the
        // count rises by one a frame, from 1 to 4 over the three frames.
        EXPECT_EQ(g_endingInf->m_passes % 12 == 0, !firstNoContinue);
    }
}

// ---------------------------------------------------------------------------
// Damaged files

TEST_F(Ending, AMissingScriptIsReportedAndGivesNoEnding) {
    mount({});
    // Type 1 without continues asks for e07.msg, which the archive doesn't hold.
    setRun(1, 0);
    EXPECT_EQ(EndingInf::create(), nullptr);
    EXPECT_EQ(g_endingInf, nullptr);
    EXPECT_NE(std::string(g_log.m_text).find("Data is corrupt.\r\n"), std::string::npos);
    EXPECT_EQ(g_scoreInf->m_st.m_endings[7], 0x11) << "the marks are made first";
    // The scene table's form of create gives the same failure as -1 instead of a null pointer.
    EXPECT_EQ(EndingInf::createScene(), -1);
}

TEST_F(Ending, DamagedScriptsEndTheEndingWithoutReadingPastTheFile) {
    std::vector<uint8_t> offsetPastEnd = script(holdScript("x"));
    // The value is still positive as a signed 32-bit number, so only a comparison with the file
    // size can reject it.
    const uint32_t far = 0x7FFFFFF0u;
    std::memcpy(offsetPastEnd.data() + 4, &far, 4);
    // A text instruction whose argument size runs past the end.
    std::vector<uint8_t> cut = script({text(0, "cut here"), op(0, ENDING_END)});
    cut.resize(cut.size() - 8);
    // A text without its terminator at the very end of the file.
    std::vector<uint8_t> open = script({op(0, 1)});
    open.resize(open.size() - 4);
    // The stated size of 4 matches the four letters and ends exactly at the end of the file. A
    // check of the size alone passes, and a search for the zero byte would run on past the buffer.
    const uint8_t raw[] = {0, 0, ENDING_TEXT, 4, 'a', 'b', 'c', 'd'};
    open.insert(open.end(), raw, raw + sizeof raw);
    // No end instruction: the script runs off the file.
    std::vector<uint8_t> noEnd = script({opInt(0, ENDING_TEXT_COLOR, 1)});

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        // Create refuses a file whose script can't be located: seven bytes are too few for the
        // offset at bytes 4 to 7. Damage inside the script shows only when the runner gets there.
        bool starts;
    };
    const Case cases[] = {
        {"empty", {}, false},
        {"seven bytes", std::vector<uint8_t>(7, 0), false},
        {"offset past the end", offsetPastEnd, false},
        {"cut instruction", cut, true},
        {"unterminated text", open, true},
        {"no end", noEnd, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EndingInf::deleteGlobal();
        g_arcFile.close();
        g_log.clear();
        mount({{"e06.msg", c.file}});
        setRun(0, 0);
        // The case before may have left the name entry requested, and then runToEnd would return 0
        // without running a frame.
        g_mother.m_requestedScene = SCENE_ENDING;
        EndingInf* e = EndingInf::create();
        EXPECT_EQ(e != nullptr, c.starts);
        if (!e) {
            EXPECT_NE(std::string(g_log.m_text).find("Data is corrupt."), std::string::npos);
            continue;
        }
        // A damaged script has to finish like a normal one, by asking for the name entry, and
        // within 50 frames.
        EXPECT_GE(runToEnd(50), 0);
    }
}

TEST_F(Ending, SlotsAndPlacesFromTheFileStayInTheirRanges) {
    // Picture numbers are relative to slot 28: -23 would be slot 5 and 4 would be slot 32, one
    // past the last. Places run from 0 to 15, so 16 and -1 fall just outside. Only the load into 0
    // and the picture at place 15 are valid.
    const msgbuild::Script s = {
        opName(0, ENDING_LOAD_PICTURE, "front.anm", {-23}),  // slot 5 is the side panel's
        opName(0, ENDING_LOAD_PICTURE, "front.anm", {4}),
        opName(0, ENDING_LOAD_PICTURE, "end/pic0.anm", {0}),
        opInts(1, ENDING_PICTURE, {16, 0, 1}),
        opInts(1, ENDING_PICTURE, {-1, 0, 1}),
        opInts(1, ENDING_PICTURE, {1, 4, 1}),
        opInts(1, ENDING_PICTURE, {1, -29, 1}),
        opInts(1, ENDING_PICTURE, {15, 0, 2}),
        opInts(1, ENDING_PICTURE, {14, 3, 2}),  // a slot with no file yet
        op(1, 4),
        opInt(2, ENDING_WAIT, -1),
    };
    mount({{"e06.msg", script(s)}});
    setRun(0, 0);
    // Kept to compare the pointer itself, since a reload into slot 5 would also leave something
    // there that isn't null.
    SprtGroupInf* front = m_ctrl->anim(5);
    ASSERT_NE(EndingInf::create(), nullptr);
    EndingMsgInf* msg = g_endingInf->m_msg;
    for (int i = 0; i < 5; ++i) frame();
    // The instructions of time 1 can't run until the valid load is done, so a second round of
    // frames follows.
    ASSERT_TRUE(waitForPicture());
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(m_ctrl->anim(5), front) << "never another owner's slot";
    EXPECT_NE(m_ctrl->anim(28), nullptr);
    for (int s2 = 29; s2 < 32; ++s2) EXPECT_EQ(m_ctrl->anim(s2), nullptr);
    for (int p = 0; p < 15; ++p) EXPECT_EQ(msg->m_places[p], 0) << p;
    EXPECT_NE(msg->m_places[15], 0);
}

TEST_F(Ending, AChainRightAfterAPictureLoadKeepsTheThreadRecordAndAMissingChainEnds) {
    const msgbuild::Script s = {
        opName(0, ENDING_LOAD_PICTURE, "end/pic0.anm", {2}),
        opName(0, ENDING_CHAIN, "staff.msg"),
    };
    const msgbuild::Script staff = {
        opName(0, ENDING_LOAD_PICTURE, "end/pic1.anm", {3}),
        opInts(0, ENDING_PICTURE, {0, 3, 1}),
        opName(0, ENDING_CHAIN, "nothing.msg"),
    };
    mount({{"e06.msg", script(s)}, {"staff.msg", script(staff)}});
    setRun(0, 0);
    ASSERT_NE(EndingInf::create(), nullptr);
    EndingMsgInf* msg = g_endingInf->m_msg;
    // The load starts here and holds the chain behind it, although both have time 0.
    frame();
    ASSERT_TRUE(waitForPicture());
    frame();  // the chain, then the staff roll's own picture load
    EXPECT_TRUE(msg->m_runnerFlags.load() & EndingMsgInf::kStaffRoll);
    ASSERT_TRUE(waitForPicture());
    // After the second load the picture is shown, then the chain to the missing file asks for the
    // name entry.
    EXPECT_GE(runToEnd(20), 0) << "a chained file that is missing ends the ending";
    // Picture 2 of the first script is slot 30 and picture 3 of the staff roll slot 31. Both stay
    // loaded, as a chain doesn't free them.
    EXPECT_NE(m_ctrl->anim(30), nullptr);
    EXPECT_NE(m_ctrl->anim(31), nullptr);
    EXPECT_NE(msg->m_places[0], 0);
}

TEST_F(Ending, DeletingDuringAPictureLoadWaitsForTheThread) {
    const msgbuild::Script s = {opName(0, ENDING_LOAD_PICTURE, "end/pic0.anm", {0}), opInt(0, ENDING_WAIT, -1)};
    mount({{"e06.msg", script(s)}});
    setRun(0, 0);
    ASSERT_NE(EndingInf::create(), nullptr);
    frame();
    // Makes sure the delete below really happens in the middle of a load. No texture is stepped in
    // between, so the delete itself has to let the thread finish.
    ASSERT_TRUE(g_endingInf->m_msg->m_runnerFlags.load() & EndingMsgInf::kPictureLoading);
    EndingInf::deleteGlobal();  // the thread may still wait for its textures
    EXPECT_EQ(m_ctrl->anim(28), nullptr);
    EXPECT_EQ(g_asciiInf->m_loadingSprite, 0);
}

}  // namespace
}  // namespace endingtest
