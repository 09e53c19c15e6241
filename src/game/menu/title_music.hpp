#pragma once
// The music room, state 13 of the title: the tracks of "musiccmt.txt"
// listed ten rows at a time, eight comment lines for the chosen track, and
// the track played on confirm. A track never heard in a game is listed by
// number only and plays after a spoiler warning and a second press.
//
// The room keeps its own state (g_musicRoomInf) beside the title object:
// the title's state switch calls runMusicRoom(*this) once per frame in
// state 13 (before its state timer steps), and the title's destructor
// calls releaseMusicRoom() so the comment file never outlives the title.

#include <cstdint>

struct TitleInf;

struct MusicTrackInf {
    static constexpr int32_t kFileSize = 64;
    static constexpr int32_t kTextSize = 66;
    static constexpr int32_t kCommentLines = 8;
    char m_file[kFileSize];
    char m_title[kTextSize];
    char m_comment[kCommentLines][kTextSize];
};

struct MusicRoomInf {
    static constexpr int32_t kMaxTracks = 32;
    static constexpr int32_t kRowPlaces = 20;
    static constexpr int32_t kRowsCreated = 18;
    static constexpr int32_t kVisibleRows = 10;
    static constexpr int32_t kFrameScript = 115;     // of "title.anm"
    static constexpr int32_t kFirstRowScript = 211;  // of "title.anm", + row
    static constexpr int32_t kFirstLineScript = 41;  // of the system text file, + line
    static constexpr uint32_t kTextColor = 0xFFFFFF;
    static constexpr uint32_t kWarningColor = 0x8080FF;

    MusicTrackInf m_tracks[kMaxTracks];
    int32_t m_trackCount;
    int32_t m_firstRow;
    int32_t m_printedLines;
    int32_t m_commentTrack;
    int32_t m_warning;
    int32_t m_rows[kRowPlaces];
    int32_t m_lines[MusicTrackInf::kCommentLines];
    uint8_t* m_file;  // "musiccmt.txt" as loaded
    uint32_t m_fileSize;
};

extern MusicRoomInf* g_musicRoomInf;

// The eight lines shown instead of an unheard track's comment.
extern const char* const g_musicWarningLines[MusicTrackInf::kCommentLines];

// Reads the comment file's tracks into `tracks` (at most maxTracks) and
// returns their count. Fields longer than their places are cut; a line the
// data ends inside is not taken.
int32_t parseMusicComments(const uint8_t* data, uint32_t size, MusicTrackInf* tracks, int32_t maxTracks);

// One frame of title state 13.
void runMusicRoom(TitleInf& title);
// Frees the room's state and its comment file (nothing when there is none).
void releaseMusicRoom();
