// The music room: the comment file read into tracks, and the room run on a
// title object over the sprite manager, frame by frame: its rows, comment
// lines, the spoiler warning, playing and leaving.
#include <cstdio>
#include <cstring>
#include <string>

#include "game/gamestate.hpp"
#include "game/menu/title.hpp"
#include "game/menu/title_music.hpp"
#include "sample/sample_extras.hpp"
#include "viewers/menu_world.hpp"

namespace {

using namespace menuworld;

std::string track(const std::string& file, const std::string& title, const std::string& tag) {
    std::string s = "@" + file + "\r\n" + title + "\r\n";
    for (int k = 0; k < 8; ++k) s += tag + " line " + std::to_string(k) + "\r\n";
    return s;
}

TEST(MusicComments, LinesTracksRemarksAndBounds) {
    std::vector<MusicTrackInf> t(MusicRoomInf::kMaxTracks + 4);
    // Remarks, empty lines, stray lines; comment lines beginning with '#'
    // or '@' are taken as they stand.
    const std::string a = "# remark\n\n\n@bgm/one.mid\r\n\r\nNo.1 First\n#c0\n@c1\nc2\nc3\nc4\nc5\nc6\nc7\nstray\n"
                          "# another\n@bgm/two.mid\nNo.2 Second\n1\n2\n3\n4\n5\n6\n7\n8\n";
    ASSERT_EQ(parseMusicComments(reinterpret_cast<const uint8_t*>(a.data()), a.size(), t.data(), 32), 2);
    EXPECT_STREQ(t[0].m_file, "bgm/one.mid");
    EXPECT_STREQ(t[0].m_title, "No.1 First");
    EXPECT_STREQ(t[0].m_comment[0], "#c0");
    EXPECT_STREQ(t[0].m_comment[1], "@c1");
    EXPECT_STREQ(t[0].m_comment[7], "c7");
    EXPECT_STREQ(t[1].m_file, "bgm/two.mid");
    EXPECT_STREQ(t[1].m_comment[7], "8");

    // A last line the data cuts off is not taken: its place keeps what it held.
    std::vector<MusicTrackInf> u(2);
    std::strcpy(u[0].m_comment[7], "kept");
    const std::string b = "@x.wav\ntitle\n0\n1\n2\n3\n4\n5\n6\ncut";
    EXPECT_EQ(parseMusicComments(reinterpret_cast<const uint8_t*>(b.data()), b.size(), u.data(), 2), 1);
    EXPECT_STREQ(u[0].m_comment[6], "6");
    EXPECT_STREQ(u[0].m_comment[7], "kept");

    // Fields longer than their places are cut; at most 32 tracks.
    std::string c = track(std::string(100, 'f'), std::string(100, 't'), std::string(100, 'c'));
    for (int i = 0; i < 40; ++i) c += track("n.wav", "t", "c");
    std::vector<MusicTrackInf> v(MusicRoomInf::kMaxTracks + 4);
    EXPECT_EQ(parseMusicComments(reinterpret_cast<const uint8_t*>(c.data()), c.size(), v.data(), 32), 32);
    EXPECT_EQ(std::strlen(v[0].m_file), 63u);
    EXPECT_EQ(std::strlen(v[0].m_title), 65u);
    EXPECT_EQ(std::strlen(v[0].m_comment[3]), 65u);
    EXPECT_EQ(v[32].m_file[0], 0);  // nothing written past the bound
}

class MusicRoom : public MenuWorld {
protected:
    void destroyObjects() override { TitleInf::deleteGlobal(); }

    // The title on a plain pair of title files, its own calc task switched
    // off: the test runs state 13 as the title's state switch runs it.
    TitleInf* open(const std::string& comments, bool withFile = true) {
        std::vector<arcwrite::Entry> extra = {{"title.anm", plainAnm(4, 256)}, {"title_v.anm", plainAnm(1, 1)}};
        if (withFile) extra.push_back({"musiccmt.txt", std::vector<uint8_t>(comments.begin(), comments.end())});
        mount(std::move(extra));
        g_scoreInf->m_st.m_musicHeard[0] = 1;  // the title music marks it
        EXPECT_EQ(TitleInf::create(), g_titleInf);
        TitleInf* t = g_titleInf;
        if (!t) return nullptr;
        EXPECT_TRUE(waitFor([t] { return t->task(0) && t->task(0)->isActive(); }));
        t->m_loader.stop();
        t->task(0)->setActive(false);
        t->m_cursor.m_wrap = 1;
        t->m_cursor.m_count = TITLE_ITEM_COUNT;
        t->m_cursor.m_index = TITLE_ITEM_MUSIC;
        t->m_cursor.push();
        t->setState(TITLE_MUSIC_ROOM);
        t->m_timer.step();
        clearQueue();
        return t;
    }
    void roomFrame(uint32_t word = 0) {
        frame(word);
        clearEffectBatchSeen();
        runMusicRoom(*g_titleInf);
        g_titleInf->m_timer.step();
    }
    void roomFrames(int n, uint32_t word = 0) {
        for (int i = 0; i < n; ++i) roomFrame(word);
    }
    void roomPress(uint32_t bit) {
        roomFrame(bit);
        roomFrame();
    }
    // Effects requested in the frame just run.
    void clearEffectBatchSeen() { clearEffectBatch(); }

    static std::vector<std::pair<int32_t, std::string>> queue() {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const SoundQueueInf& q : g_soundCtrl.m_queue)
            if (q.m_cmd) out.push_back({q.m_cmd, q.m_name});
        return out;
    }
    static void clearQueue() { std::memset(g_soundCtrl.m_queue, 0, sizeof g_soundCtrl.m_queue); }
    static SprtInf* sprite(int32_t id) { return id ? g_sprtCtrl->findSprt(id) : nullptr; }
    static MusicRoomInf& room() { return *g_musicRoomInf; }
};

std::string threeTracks() {
    return "# sample\n" + track("bgm/kiro_01.mid", "No.1 Title", "one") + track("bgm/kiro_02.mid", "No.2 Stage", "two") +
           track("bgm/kiro_03.mid", "No.3 Boss", "three");
}

TEST_F(MusicRoom, EntryListsTheTracksAndPrintsTrackOnesComment) {
    TitleInf* t = open(threeTracks());
    ASSERT_NE(t, nullptr);
    roomFrames(10);
    ASSERT_NE(g_musicRoomInf, nullptr);
    EXPECT_EQ(room().m_trackCount, 3);
    EXPECT_EQ(t->m_cursor.m_count, 3);
    EXPECT_EQ(t->m_subState, 1);
    for (int i = 0; i < 3; ++i) {
        SprtInf* s = sprite(room().m_rows[i]);
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(s->m_scriptIndex, MusicRoomInf::kFirstRowScript + i);
        // The rows have moved to their places.
        EXPECT_EQ(s->m_pos.x, i == 0 ? 60.0f : 64.0f) << i;
        EXPECT_EQ(s->m_pos.y, 96.0f + 20.0f * i) << i;
        EXPECT_TRUE(s->m_flags & SPRT_SHOWN);
    }
    EXPECT_EQ(room().m_rows[3], 0);
    EXPECT_TRUE(t->hasScript(MusicRoomInf::kFrameScript));
    // The comment lines appear one every second frame: two in the five
    // frames of sub-state 1, then at sub-state 2's even timer values.
    roomFrames(16);
    EXPECT_EQ(room().m_printedLines, 7);
    roomFrames(2);
    EXPECT_EQ(room().m_printedLines, 8);
    EXPECT_EQ(room().m_commentTrack, 0);
    EXPECT_EQ(t->m_subState, 2);
}

TEST_F(MusicRoom, AnUnheardTrackWarnsFirstAndPlaysOnTheSecondPress) {
    TitleInf* t = open(threeTracks());
    ASSERT_NE(t, nullptr);
    roomFrames(40);
    roomPress(INPUT_DOWN);
    EXPECT_EQ(t->m_cursor.m_index, 1);
    clearQueue();
    roomFrame(INPUT_SHOT);
    EXPECT_EQ(room().m_warning, 1);
    EXPECT_EQ(queue(), (std::vector<std::pair<int32_t, std::string>>{{SOUND_CMD_STOP, "dummy"}}));
    roomFrame();
    // A move before the warning is fully printed keeps the flag: the next
    // confirm plays at once.
    roomPress(INPUT_DOWN);
    EXPECT_LT(room().m_printedLines, 8);
    EXPECT_EQ(room().m_warning, 1);
    clearQueue();
    roomFrame(INPUT_SHOT);
    EXPECT_EQ(room().m_warning, 0);
    EXPECT_EQ(room().m_commentTrack, 2);
    // The name's extension becomes "wav".
    EXPECT_EQ(queue(), (std::vector<std::pair<int32_t, std::string>>{{SOUND_CMD_PRELOAD, "bgm/kiro_03.wav"},
                                                                       {SOUND_CMD_PLAY, "dummy"}}));
    EXPECT_EQ(g_scoreInf->m_st.m_musicHeard[2], 0);  // only a game marks it

    // After the warning is fully printed, a move clears it: the warning
    // comes again for another unheard track.
    roomFrames(20);
    roomPress(INPUT_UP);
    roomFrame(INPUT_SHOT);
    EXPECT_EQ(room().m_warning, 1);
    roomFrames(20);
    roomPress(INPUT_DOWN);
    EXPECT_EQ(room().m_warning, 0);
    clearQueue();
    roomFrame(INPUT_SHOT);
    EXPECT_EQ(room().m_warning, 1);
    EXPECT_EQ(queue().size(), 1u);

    // The heard track 1 plays at once.
    roomFrames(20);
    roomPress(INPUT_UP);
    roomPress(INPUT_UP);
    ASSERT_EQ(t->m_cursor.m_index, 0);
    clearQueue();
    roomFrame(INPUT_SHOT);
    EXPECT_EQ(room().m_warning, 0);
    EXPECT_EQ(queue().front(), (std::pair<int32_t, std::string>{SOUND_CMD_PRELOAD, "bgm/kiro_01.wav"}));
}

TEST_F(MusicRoom, EighteenTracksWrapUpwardsAndTheRowsJump) {
    std::string file;
    for (int i = 0; i < 20; ++i) file += track("bgm/t" + std::to_string(i) + ".mid", "T" + std::to_string(i), "c");
    TitleInf* t = open(file);
    ASSERT_NE(t, nullptr);
    roomFrames(40);
    EXPECT_EQ(room().m_trackCount, 20);
    EXPECT_NE(room().m_rows[17], 0);
    EXPECT_EQ(room().m_rows[18], 0);  // rows for 18 tracks only
    EXPECT_FALSE(sprite(room().m_rows[10])->m_flags & SPRT_SHOWN);
    roomPress(INPUT_UP);
    ASSERT_EQ(t->m_cursor.m_index, 19);
    EXPECT_EQ(room().m_firstRow, 10);
    for (int i = 0; i < 18; ++i) {
        SprtInf* s = sprite(room().m_rows[i]);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ((s->m_flags & SPRT_SHOWN) != 0, i >= 10) << i;
        // Every row was far from its new place: set there at once.
        EXPECT_EQ(s->m_pos.y, 96.0f - 200.0f + 20.0f * i) << i;
    }
    roomPress(INPUT_UP);
    roomPress(INPUT_UP);
    EXPECT_EQ(t->m_cursor.m_index, 17);
    EXPECT_EQ(room().m_firstRow, 10);
    // Rows near their places glide there over four frames.
    EXPECT_GT(sprite(room().m_rows[17])->m_pos.x, 60.0f);
    roomFrames(4);
    EXPECT_EQ(sprite(room().m_rows[17])->m_pos.x, 60.0f);
}

TEST_F(MusicRoom, LeavingRestartsTheTitleMusicAndReturnsToTheMainMenu) {
    TitleInf* t = open(threeTracks());
    ASSERT_NE(t, nullptr);
    roomFrames(30);
    roomPress(INPUT_DOWN);
    clearQueue();
    roomFrame(INPUT_BOMB);
    EXPECT_EQ(t->m_subState, 3);
    EXPECT_EQ(room().m_file, nullptr);
    EXPECT_EQ(t->m_cursor.m_index, TITLE_ITEM_MUSIC);  // popped
    int frames = 1;
    while (t->m_state == TITLE_MUSIC_ROOM && frames < 40) {
        roomFrame();
        ++frames;
    }
    EXPECT_EQ(t->m_state, TITLE_MAIN);
    EXPECT_EQ(frames, 11);  // ten frames after the cancel
    EXPECT_FALSE(t->hasScript(MusicRoomInf::kFrameScript));
    EXPECT_EQ(t->m_textLayerSprite, 0);
    EXPECT_EQ(g_musicRoomInf, nullptr);
    EXPECT_EQ(queue(), (std::vector<std::pair<int32_t, std::string>>{{SOUND_CMD_PRELOAD, "bgm/kiro_01.wav"},
                                                                       {SOUND_CMD_PLAY, "dummy"}}));
}

TEST_F(MusicRoom, WithoutTheCommentFileTheRoomClosesAtOnce) {
    TitleInf* t = open("", false);
    ASSERT_NE(t, nullptr);
    frame();
    runMusicRoom(*t);
    EXPECT_EQ(effectRequest(9), 1);
    t->m_timer.step();
    EXPECT_EQ(t->m_subState, 3);
    EXPECT_EQ(room().m_rows[0], 0);
    roomFrames(10);
    EXPECT_EQ(t->m_state, TITLE_MAIN);
    EXPECT_EQ(t->m_cursor.m_index, TITLE_ITEM_MUSIC);
}

// The sample's comments list the tracks in the order of the heard flags the
// game sets: the title 0, each stage's two tracks at their rows' numbers,
// the ending 15, the name entry 17 (and the test stage's boss track at 16).
TEST_F(MusicRoom, TheSampleCommentFileListsEveryTrackAtItsHeardFlag) {
    std::string comments;
    ASSERT_TRUE(sampleextras::musicComments(&comments));
    TitleInf* t = open(comments);
    ASSERT_NE(t, nullptr);
    roomFrames(40);
    ASSERT_EQ(room().m_trackCount, 18);
    auto mid = [](const char* wav) { return std::string(wav).substr(0, std::strlen(wav) - 4) + ".mid"; };
    EXPECT_STREQ(room().m_tracks[0].m_file, "bgm/kiro_01.mid");
    EXPECT_STREQ(room().m_tracks[0].m_title, "No. 1 Lanterns Over the Field");
    // A heard title begins as the row of an unheard track does, so that the
    // rows line up whichever are heard.
    for (int32_t k = 0; k < room().m_trackCount; ++k) {
        char number[16];
        std::snprintf(number, sizeof number, "No.%2d ", k + 1);
        EXPECT_EQ(std::string(room().m_tracks[k].m_title).substr(0, 6), number) << "track " << k + 1;
    }
    for (int32_t s = 1; s < kStageCount; ++s) {
        const StageTableInf& row = g_stageTable[s];
        EXPECT_EQ(room().m_tracks[row.m_stageTrack].m_file, mid(row.m_stageBgm)) << "stage " << s;
        EXPECT_EQ(room().m_tracks[row.m_bossTrack].m_file, mid(row.m_bossBgm)) << "stage " << s;
    }
    EXPECT_STREQ(room().m_tracks[15].m_file, "bgm/kiro_20.mid");
    EXPECT_EQ(room().m_tracks[16].m_file, mid(g_stageTable[0].m_bossBgm));
    EXPECT_STREQ(room().m_tracks[17].m_file, "bgm/ruvo_17.mid");
    EXPECT_STREQ(room().m_tracks[17].m_comment[1], "It plays while a new high score is entered.");
    for (int i = 0; i < MusicRoomInf::kRowsCreated; ++i) EXPECT_NE(sprite(room().m_rows[i]), nullptr) << i;
    EXPECT_EQ(room().m_printedLines, 8);
}

}  // namespace
