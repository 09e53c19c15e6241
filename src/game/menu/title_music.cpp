// The music room (title state 13): the track list of "musiccmt.txt", the
// comment area and the spoiler warning, playing a chosen track.
#include "game/menu/title_music.hpp"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/fileio.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "game/menu/title.hpp"
#include "game/menu/title_common.hpp"
#include "game/score.hpp"

using namespace titlemenu;

// Runs the music room from a state object that exists only while the room is open. On entry the
// comment file is parsed into tracks and the title rows are created two a frame; after that the
// cursor scrolls the rows while the comment area is printed a line at a time. Confirming a track
// not yet heard in a game first replaces its comment with a warning, and a second confirm plays
// it. Leaving waits for the sprites, restarts the title music and frees the object, so
// runMusicRoom must not touch it afterwards.
MusicRoomInf* g_musicRoomInf = nullptr;

const char* const g_musicWarningLines[MusicTrackInf::kCommentLines] = {
    " ",
    "  ** Selected song has not yet been played in-game **",
    " ",
    "    Song comments may contain spoilers.",
    "      Do you still wish to play this song?",
    " ",
    "   To play this song, press the button again.",
    "   Otherwise, select another song.",
};

namespace {

constexpr const char* kCommentFile = "musiccmt.txt";
constexpr const char* kTitleMusic = "bgm/kiro_01.wav";
constexpr int32_t kEntryFrames = 10;
constexpr int32_t kCommentFrames = 4;
constexpr int32_t kLeaveFrames = 10;
constexpr float kRowX = 64.0f;
constexpr float kCursorRowX = 60.0f;
constexpr float kRowTop = 96.0f;
constexpr float kRowStep = 20.0f;
constexpr float kNearGoal = 40.0f;

// One line of the comment file at a time. Any run of CR and LF ends a line,
// so empty lines never come out; a line the data ends inside is not a line.
struct LineReader {
    // Borrowed, not owned: the buffer must outlive the reader.
    const uint8_t* data;
    uint32_t size;
    uint32_t pos = 0;

    // Copies the next line into out (cut to room - 1 characters); false when
    // there is no complete line left.
    bool next(char* out, size_t room) {
        while (pos < size && (data[pos] == '\r' || data[pos] == '\n')) ++pos;
        const uint32_t start = pos;
        while (pos < size && data[pos] != '\r' && data[pos] != '\n') ++pos;
        // Data ending in "abc" without a line break yields false, even though characters were
        // found.
        if (pos >= size) return false;
        // The part that doesn't fit is dropped, since pos already stands at the end of the line.
        const size_t n = std::min<size_t>(pos - start, room - 1);
        std::memcpy(out, data + start, n);
        out[n] = 0;
        return true;
    }
};

// Without score data, or for a track beyond the flag table, the answer is false, so the title
// stays masked and the warning applies.
bool heard(int32_t track) {
    return g_scoreInf && track >= 0 && track < kScoreMusicCount && g_scoreInf->m_st.m_musicHeard[track] != 0;
}

SprtInf* sprite(int32_t id) { return g_sprtCtrl && id ? g_sprtCtrl->findSprt(id) : nullptr; }

// With m_firstRow 3, row 5 goes to y = 96 - 60 + 100 = 136. Rows before the window get a y above
// 96 and are hidden by the callers; the cursor's row stands 4 units further left.
platform::Vec3 rowGoal(const MusicRoomInf& room, int32_t row, int32_t cursor) {
    return {row == cursor ? kCursorRowX : kRowX, kRowTop - kRowStep * room.m_firstRow + kRowStep * row, 0.0f};
}

// Shows the visible rows, sends the cursor's row 2 and the others 3, and
// moves each to its place: over four frames when `glide` says so for it,
// else at once.
template <class Glide>
void placeRows(MusicRoomInf& room, int32_t cursor, Glide glide) {
    for (int32_t i = 0; i < MusicRoomInf::kRowPlaces; ++i) {
        SprtInf* s = sprite(room.m_rows[i]);
        if (!s) continue;
        if (i >= room.m_firstRow && i < room.m_firstRow + MusicRoomInf::kVisibleRows)
            g_sprtCtrl->showSprt(&room.m_rows[i]);
        else
            g_sprtCtrl->hideSprt(&room.m_rows[i]);
        const platform::Vec3 goal = rowGoal(room, i, cursor);
        if (glide(*s, goal)) {
            s->startMoveInterp(4, 0, s->m_pos, goal);
        } else {
            // A glide still running from an earlier move has to end here, or it would go on moving
            // the row away from its goal.
            s->m_posInterp.stop();
            s->m_pos = goal;
        }
        g_sprtCtrl->interruptSprt(room.m_rows[i], i == cursor ? 2 : 3);
    }
}

void createRow(TitleInf& title, MusicRoomInf& room, int32_t i) {
    // runMusicRoom asks for a fixed range of rows whatever the file holds, so numbers past the
    // track list or the row limit are dropped here.
    if (i >= room.m_trackCount || i >= MusicRoomInf::kRowsCreated || !g_sprtCtrl || !title.m_titleAnm) return;
    g_sprtCtrl->createSprt(TitleInf::kSpriteLayer, nullptr, title.m_titleAnm, &room.m_rows[i],
                           MusicRoomInf::kFirstRowScript + i, 0);
    SprtInf* s = sprite(room.m_rows[i]);
    if (!s) return;
    // Titles come from a data file: always printed as text, never as a format.
    if (heard(i))
        s->printText(0, MusicRoomInf::kTextColor, 0, 0, 0, "%s", room.m_tracks[i].m_title);
    else
        s->printText(0, MusicRoomInf::kTextColor, 0, 0, 0, "No.%2d ??????????????????????", i + 1);
    const platform::Vec3 goal = rowGoal(room, i, title.m_cursor.m_index);
    if (i >= room.m_firstRow && i < room.m_firstRow + MusicRoomInf::kVisibleRows)
        g_sprtCtrl->showSprt(&room.m_rows[i]);
    else
        g_sprtCtrl->hideSprt(&room.m_rows[i]);
    s->startMoveInterp(4, 0, s->m_pos, goal);
    g_sprtCtrl->interruptSprt(room.m_rows[i], i == title.m_cursor.m_index ? 2 : 3);
}

void printCommentLine(MusicRoomInf& room) {
    if (room.m_printedLines >= MusicTrackInf::kCommentLines) return;
    const int32_t k = room.m_printedLines;
    if (SprtInf* s = sprite(room.m_lines[k])) {
        const int32_t t = room.m_commentTrack;
        // Chosen anew for each line, so m_warning must stay unchanged until all the lines of one
        // text are out.
        if (!heard(t) && room.m_warning)
            s->printText(0, MusicRoomInf::kWarningColor, 0, 0, 0, "%s", g_musicWarningLines[k]);
        else if (t >= 0 && t < room.m_trackCount)
            s->printText(0, MusicRoomInf::kTextColor, 0, 0, 0, "%s", room.m_tracks[t].m_comment[k]);
        g_sprtCtrl->interruptSprt(room.m_lines[k], 2);
    }
    // Advances even when the sprite is missing, so the printing always comes to an end.
    ++room.m_printedLines;
}

void interruptAll(MusicRoomInf& room, int32_t n, bool rows) {
    if (!g_sprtCtrl) return;
    if (rows)
        for (int32_t id : room.m_rows)
            if (id) g_sprtCtrl->interruptSprt(id, n);
    for (int32_t id : room.m_lines)
        if (id) g_sprtCtrl->interruptSprt(id, n);
}

// May be called repeatedly: freeing null does nothing, and the pointer is cleared. The parsed
// tracks are copies and don't depend on this buffer.
void freeCommentFile(MusicRoomInf& room) {
    std::free(room.m_file);
    room.m_file = nullptr;
    room.m_fileSize = 0;
}

void cancel(TitleInf& title, MusicRoomInf& room) {
    freeCommentFile(room);
    // Brings back the main menu's cursor, which this screen has overwritten with its own count and
    // index.
    title.m_cursor.pop();
    interruptAll(room, 1, true);
    playSE(kSeCancel);
    title.setSubState(3);
}

void enter(TitleInf& title, MusicRoomInf& room) {
    if (!title.m_textLayerSprite) title.showTextLayerSprite();
    title.createScript(MusicRoomInf::kFrameScript);
    freeCommentFile(room);
    room.m_file = loadFile(kCommentFile, &room.m_fileSize, false);
    // Without the file the room closes through the normal cancel path; the sub-state it sets tells
    // runMusicRoom to create no rows.
    if (!room.m_file) {
        room.m_trackCount = 0;
        cancel(title, room);
        return;
    }
    room.m_trackCount = parseMusicComments(room.m_file, room.m_fileSize, room.m_tracks, MusicRoomInf::kMaxTracks);
    // Count, index and first row must be set before the first createRow, which places and
    // highlights rows by them.
    title.m_cursor.m_count = room.m_trackCount;
    title.m_cursor.m_index = 0;
    room.m_firstRow = 0;
    for (int32_t k = 0; k < MusicTrackInf::kCommentLines; ++k)
        if (g_sprtCtrl && g_mother.m_textAnm)
            g_sprtCtrl->createSprt(TitleInf::kSpriteLayer, nullptr, g_mother.m_textAnm, &room.m_lines[k],
                                   MusicRoomInf::kFirstLineScript + k, 0);
    room.m_printedLines = 0;
    room.m_commentTrack = 0;
    room.m_warning = 0;
}

void confirm(TitleInf& title, MusicRoomInf& room) {
    interruptAll(room, 3, false);
    const int32_t track = title.m_cursor.m_index;
    room.m_commentTrack = track;
    room.m_printedLines = 0;
    // Restarts the frame count that paces the comment lines.
    title.m_timer.reset();
    // The first confirm on an unheard track only stops the music and puts up the warning. With
    // m_warning set, the second one passes this test, plays the track and clears the flag, so its
    // real comment is printed next.
    if (!heard(track) && !room.m_warning) {
        g_mother.stopMusic();
        room.m_warning = 1;
        return;
    }
    if (track >= 0 && track < room.m_trackCount) {
        g_mother.loadBgm(0, room.m_tracks[track].m_file);
        g_mother.playBgm(0, 0);
    }
    // The room marks the title theme's flag as the title music does; the
    // chosen track's own flag only a game sets.
    if (g_scoreInf) g_scoreInf->m_st.m_musicHeard[0] = 1;
    room.m_warning = 0;
}

void browse(TitleInf& title, MusicRoomInf& room) {
    const uint32_t pressed = g_input.m_livePressed;
    MenuCursorInf& cursor = title.m_cursor;
    if (moveCursor(cursor, pressed, g_input.m_liveRepeat)) {
        // Scrolls just far enough to keep the cursor visible: with first row 4, moving to row 3
        // makes 3 the first row, and moving below the window makes the cursor's row the last
        // visible one.
        if (cursor.m_index < room.m_firstRow) room.m_firstRow = cursor.m_index;
        if (cursor.m_index >= room.m_firstRow + MusicRoomInf::kVisibleRows)
            room.m_firstRow = cursor.m_index - (MusicRoomInf::kVisibleRows - 1);
        // A scroll by one row is 20 units and glides; a row 40 or more away from its goal, as
        // after a long jump, is put there at once.
        placeRows(room, cursor.m_index, [](const SprtInf& s, const platform::Vec3& goal) {
            const float dy = s.m_pos.y - goal.y;
            return dy < kNearGoal && dy > -kNearGoal;
        });
        // Moving away withdraws the warning, but only once its text is complete; clearing the flag
        // earlier would finish it with lines of the track's comment.
        if (room.m_printedLines >= MusicTrackInf::kCommentLines) room.m_warning = 0;
    }
    // Handled after the move, so a confirm in the same frame acts on the new row.
    if (pressed & kConfirm) {
        confirm(title, room);
        return;
    }
    if (pressed & kCancel) cancel(title, room);
}

}  // namespace

int32_t parseMusicComments(const uint8_t* data, uint32_t size, MusicTrackInf* tracks, int32_t maxTracks) {
    if (!data || !tracks || maxTracks <= 0) return 0;
    LineReader in{data, size};
    char line[4096];
    int32_t count = 0;
    while (count < maxTracks && in.next(line, sizeof line)) {
        if (line[0] != '@') continue;  // remarks ('#') and stray lines
        // Counted before its title and comment are read, so a track the data cuts off still
        // appears in the list.
        MusicTrackInf& t = tracks[count++];
        const size_t n = std::min<size_t>(std::strlen(line + 1), MusicTrackInf::kFileSize - 1);
        std::memcpy(t.m_file, line + 1, n);
        t.m_file[n] = 0;
        // The title and the comment lines are taken as they stand, whatever
        // they begin with; a line the data cuts off leaves its place as it was.
        if (!in.next(t.m_title, sizeof t.m_title)) break;
        bool complete = true;
        // LineReader skips empty lines, so a blank comment row needs at least a space in the file.
        // A truly empty one would shift the rest up and take the next '@' line as comment text.
        for (auto& c : t.m_comment)
            if (!in.next(c, sizeof c)) {
                complete = false;
                break;
            }
        if (!complete) break;
    }
    return count;
}

void releaseMusicRoom() {
    if (!g_musicRoomInf) return;
    freeCommentFile(*g_musicRoomInf);
    delete g_musicRoomInf;
    g_musicRoomInf = nullptr;
}

void runMusicRoom(TitleInf& title) {
    if (!g_musicRoomInf) {
        // If there is no memory for the room, the cursor is restored and the main menu returns,
        // with nothing else to undo.
        g_musicRoomInf = new (std::nothrow) MusicRoomInf();
        if (!g_musicRoomInf) {
            title.m_cursor.pop();
            title.setState(TITLE_MAIN);
            return;
        }
    }
    MusicRoomInf& room = *g_musicRoomInf;
    const int32_t t = title.m_timer.current();
    switch (title.m_subState) {
    case 0:
        // Setup happens on frame 1 alone; repeating it would forget the ids of sprites already
        // made.
        if (t == 1) {
            freeCommentFile(room);
            room = MusicRoomInf{};
            enter(title, room);
            // enter has cancelled, and creating rows now would add sprites after the leave
            // interrupt was sent.
            if (title.m_subState != 0) return;
        }
        // Frame 1 makes rows 0 and 1, frame 9 rows 16 and 17, which spreads the text printing over
        // the entry.
        if (t >= 1 && t <= 9) {
            createRow(title, room, 2 * t - 2);
            createRow(title, room, 2 * t - 1);
        }
        if (t >= kEntryFrames) title.setSubState(1);
        return;
    case 1:
        if (t % 2 == 0) printCommentLine(room);
        if (t > kCommentFrames) title.setSubState(2);
        return;
    case 2:
        if (t % 2 == 0) printCommentLine(room);
        browse(title, room);
        return;
    case 3:
        if (t >= kLeaveFrames) {
            title.deleteScript(MusicRoomInf::kFrameScript);
            if (g_sprtCtrl && title.m_textLayerSprite) g_sprtCtrl->interruptSprt(title.m_textLayerSprite, 1);
            // Forgets the id so that the next text screen creates a new sprite.
            title.m_textLayerSprite = 0;
            title.setState(TITLE_MAIN);
            g_mother.loadBgm(0, kTitleMusic);
            g_mother.playBgm(0, 0);
            // Has to come last, as it frees the object that room refers to.
            releaseMusicRoom();
        }
        return;
    default: return;
    }
}
