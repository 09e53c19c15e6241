#pragma once
// The ending and the staff roll: the scene object that follows the last
// stage. It picks one of twelve ending scripts ("e00.msg".."e11.msg") by
// player type and whether the run used a continue, marks the ending seen in
// the score data and runs the script: text lines, pictures loaded on a
// worker thread into sprite-file slots 28-31, picture sprites, music and
// fades. A script may chain to another file (the staff roll, "staff.msg").
// When the script ends the ending asks for the title's name entry.
//
// A script is a .msg file; the ending runs the one whose byte offset is the
// file's second 32-bit word. Instructions: u16 time, u8 opcode, u8 argument
// size, then the arguments (32-bit integers or a zero-terminated string).
// Every read stays inside the file image: a script that runs off its end
// ends the ending.

#include <atomic>
#include <cstdint>

#include "core/manager.hpp"
#include "core/meklib.hpp"

struct SprtGroupInf;

// Opcodes of the ending scripts.
enum EndingOpcode : uint8_t {
    ENDING_END = 0,
    ENDING_TEXT = 3,
    ENDING_CLEAR_TEXT = 4,
    ENDING_WAIT = 5,
    ENDING_WAIT_BLOCK = 6,
    ENDING_LOAD_PICTURE = 7,
    ENDING_PICTURE = 8,
    ENDING_TEXT_COLOR = 9,
    ENDING_MUSIC = 10,
    ENDING_MUSIC_FADE = 11,
    ENDING_CHAIN = 12,
    ENDING_FADE_IN = 13,
    ENDING_FADE_OUT = 14,
    ENDING_PICTURE_NORMAL = 15,
    ENDING_PICTURE_HARD = 16,
    ENDING_PICTURE_LUNATIC = 17,
};

constexpr int32_t kEndingCount = 12;
constexpr int32_t kEndingTextLines = 5;
constexpr int32_t kEndingPictureSlots = 4;
constexpr int32_t kEndingPicturePlaces = 16;
constexpr int32_t kEndingFirstPictureSlot = 28;  // sprite-file slots 28-31
constexpr int32_t kEndingSpriteLayer = 23;
constexpr int32_t kEndingNameSize = 128;         // picture file names, terminator included

// The script runner.
struct EndingMsgInf {
    // Bits of m_runnerFlags.
    static constexpr uint32_t kStaffRoll = 0x2;
    static constexpr uint32_t kPictureLoading = 0x4;

    TimerInf m_clock;
    TimerInf m_wait;
    int32_t m_lines[kEndingTextLines];
    const uint8_t* m_ip;          // the current instruction
    const uint8_t* m_scriptEnd;   // the end of the file image the script lies in
    char m_pictureName[kEndingNameSize];  // for the picture thread
    int32_t m_pictureSlot;
    // The picture thread clears kPictureLoading when its file is stored;
    // the main thread reads the file only after seeing the bit clear.
    std::atomic<uint32_t> m_runnerFlags{0};
    int32_t m_nextLine;
    uint32_t m_textColor;
    SprtGroupInf* m_pictures[kEndingPictureSlots];
    int32_t m_places[kEndingPicturePlaces];
    // The loading sprite shown for a picture load, hidden by the main thread
    // once the load has finished.
    int32_t m_loadingShown;
    ThreadInf m_thread;

    EndingMsgInf();
    // Stops the picture thread, then deletes the text-line sprites.
    ~EndingMsgInf();
    EndingMsgInf(const EndingMsgInf&) = delete;
    EndingMsgInf& operator=(const EndingMsgInf&) = delete;

    // Starts at the script of the file image (the offset in its second
    // word); false when the offset lies outside the image.
    bool begin(const uint8_t* file, uint32_t size);
    // Everything back to a fresh runner except the picture thread record,
    // which must be stopped first (a chain does it).
    void resetState();
    void createTextLines();
    void deleteTextLines();

    // Once a frame: 0 go on, -1 the script ended.
    int32_t execute();

    static uint32_t pictureThreadProc(void* arg);

private:
    // Runs one instruction: 0 next, 1 leave the frame (0), -1 ended.
    int32_t runInstruction(uint8_t op, const uint8_t* args, uint32_t size);
    int32_t wait(int32_t frames, bool block);
    void printLine(const char* text);
    void placePicture(const uint8_t* args, uint32_t size);
};

struct EndingInf;
extern EndingInf* g_endingInf;

struct EndingInf : ManagerInf<EndingInf, g_endingInf> {
    static constexpr int32_t kCalcPriority = 29;
    static constexpr int32_t kDrawPriority = 54;

    // Bits of m_viewFlags.
    static constexpr uint32_t kFirstViewing = 0x1;
    static constexpr uint32_t kFirstNoContinue = 0x2;

    // Registers both tasks (active), marks the ending in the score data,
    // loads its script and starts the runner. 0, or -1 ("Data is corrupt."
    // logged) when the script cannot be read.
    int32_t initialize();
    // Removes the tasks, destroys the runner, releases slots 28-31, frees
    // the script and clears g_screenEffectCancel.
    ~EndingInf();

    // The ending for the run of the game state: player type, + 6 without a
    // continue.
    static int32_t endingIndex();
    // Loads a script file into m_file (the previous one freed); false when
    // it cannot be read.
    bool loadScript(const char* name);

    static int32_t onCalc(void* owner);
    static int32_t onDraw(void* owner);

    // The scene switch's entries: 0, or -1 when the ending cannot start.
    static int32_t createScene();
    static void deleteScene();

    uint8_t* m_file = nullptr;
    uint32_t m_fileSize = 0;
    EndingMsgInf* m_msg = nullptr;
    int32_t m_index = 0;
    uint32_t m_viewFlags = 0;
    int32_t m_passes = 0;
};
