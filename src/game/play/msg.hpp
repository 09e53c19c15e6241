#pragma once
// The dialogue runner: one script of the stage's dialogue file (.msg, see
// msgformat.hpp), run once per frame by the side panel's calc task. It shows
// the portraits of the player's character and the boss, a frame, a two-line
// text box with two annotation lines and the boss's caption, selects who
// speaks, waits for the player to confirm, starts or fades the music and,
// with its stage-clear instruction, ends the stage.
//
// There is at most one runner, the side panel's m_msg. It reads the file
// image in place; the image belongs to the side panel and outlives it.

#include <cstdint>

#include "core/meklib.hpp"
#include "game/play/msgformat.hpp"
#include "platform/gfx/math.hpp"

// Bits of MsgInf::m_msgFlags.
enum MsgFlag : uint32_t {
    MSG_FLAG_SKIPPABLE = 0x1,  // the skip key runs the script ahead
    MSG_FLAG_BOLD = 0x2,       // font slot 1 instead of 0
};

struct MsgInf {
    static constexpr int32_t kSpriteLayer = 23;
    static constexpr int32_t kTextFontSize = 16;
    static constexpr int kTextSpriteCount = 4;  // line 1, line 2, annotation of line 1, of line 2
    static constexpr uint32_t kTextColours[3] = {0xF8F08F, 0x8088FF, 0xD8D8D8};  // by speaker

    // Starts script `script` of the file image: the timers, the four text
    // sprites, and every bullet, laser and enemy cancelled. A script number
    // or offset that does not fit the image gives a runner that ends at
    // once (isValid() false).
    MsgInf(const uint8_t* image, uint32_t size, int32_t script);
    ~MsgInf() = default;
    MsgInf(const MsgInf&) = delete;
    MsgInf& operator=(const MsgInf&) = delete;

    // One frame: 0 while the script runs, -1 once it has ended.
    int32_t execute();
    // Deletes the eight sprites and clears their ids.
    void releaseSprites();
    bool isValid() const { return m_msgScript != nullptr; }

    int32_t m_scriptIndex;
    TimerInf m_frameTimer;   // frames since the start (stepped by the side panel)
    TimerInf m_scriptTimer;  // the script clock, frozen while a wait runs
    TimerInf m_waitTimer;
    int32_t m_playerPortrait;
    int32_t m_bossPortrait;
    int32_t m_frameSprite;
    int32_t m_textSprites[kTextSpriteCount];
    int32_t m_bossCaption;
    const uint8_t* m_msgScript;  // the next instruction; none once ended or invalid
    platform::Vec3 m_textPositions[3];
    int32_t m_releaseCounter;    // > 0: the enemy scripts waiting for the dialogue go on
    uint32_t m_msgFlags;         // MsgFlag bits
    int32_t m_lineIndex;
    int32_t m_boxOpen;
    int32_t m_speaker;           // 0 player, 1 boss, 2 a third voice
    uint32_t m_textColours[3];

    // The file image the script is read from, so no instruction is read
    // beyond it.
    const uint8_t* m_image;
    uint32_t m_imageSize;

private:
    // Runs the current instruction: 1 moved on, 0 waits this frame, -1 ended.
    // The instruction at m_msgScript, when it and its arguments lie in the image.
    bool readInstr(MsgInstrInf* instr) const;
    // The end of the script: the section ends; -1.
    int32_t endScript();
    int32_t runInstruction(const MsgInstrInf& instr, const uint8_t* args);
    int32_t waitForConfirm(int32_t frames);
    void changeSpeaker(int32_t speaker);
    void printLine(int index, const uint8_t* text, uint32_t size);
    void nextLine(const uint8_t* text, uint32_t size);
    void setFace(int32_t portrait, const int32_t* children, const int32_t* bases, int32_t n);
    void stageClear();
};

// Unscrambles a stored text into a static buffer of kMsgTextBufferSize
// bytes, valid until the next call; a text that does not end within the
// buffer is cut at 127 bytes. The ending's scripts use it too.
const char* unscrambleMsgText(const uint8_t* stored);
// The same, reading at most `size` stored bytes (a text at the end of a
// file image); the result always ends within the buffer.
const char* unscrambleMsgText(const uint8_t* stored, uint32_t size);

// The all-clear bonus in points of the stage-clear instruction on stage 6
// (difficulty 0-4) and stage 7.
int32_t calcAllClearBonus(int32_t stage, int32_t difficulty, int32_t pointValue, int32_t bombs, int32_t lives,
                          int32_t power);
