#pragma once
// The frame loop and its three pacers. The loop dispatches a pending window
// message instead of a frame, resets the device when it can be reset or a
// video-mode change waits, and otherwise runs one frame through the pacer of
// the moment: asynchronous (presents at once and paces itself by sleeps),
// vertical sync (the present waits for the refresh) or timer (a frame only
// once the deadline has passed, missed frames dropped).

#include <cstdint>

constexpr double kFrameTime = 1.0 / 60.0;
constexpr double kAsyncLateTime = 1.0 / 59.0;  // a present later than this does not wait
constexpr double kAsyncSleepFloor = 0.013;     // waits for the raster start after this
constexpr double kAsyncSlackMargin = 2.5;      // milliseconds
constexpr double kVsyncSlackMargin = 3.5;      // milliseconds
constexpr double kTimerSleepThreshold = 0.0015;

// Seconds since start-up, under lock 5 (worker threads read the clock too).
double getCurrentTime();

// The clock and the sleeps the pacers use. Tests put in a fake clock whose
// sleeps move its time on.
struct PacerClockInf {
    double (*now)();
    void (*sleep)(uint32_t ms);
    void (*sleepUs)(uint32_t us);  // the short wait up to a deadline
};
extern PacerClockInf g_pacerClock;

enum class Pacer { Async, Vsync, Timer };
// Chosen anew for every frame: asynchronous with the asynchronous bit, vertical
// sync when the device presents on the refresh and frame skip is 0, else the
// timer.
Pacer choosePacer();

// One frame with the pacer's timing step: 0 go on, 1 end the program, 2
// restart the engine.
int32_t runFrameAsync();
int32_t runFrameTimer();
int32_t runFrameVsync();
void presentAsync();
void presentTimer();
void presentVsync();

// The frame itself: the calc chain every time, the draw chain and the
// pacer's present step every frame-skip + 1 frames.
int32_t runOneFrame(void (*present)());

// The adaptive sleep of the asynchronous pacer after one present with this
// slack (milliseconds): the sleep rises by 1 after 15 presents in a row with
// more slack than it, and falls at once to the slack otherwise.
struct AdaptiveSleepInf;
void adaptSleep(AdaptiveSleepInf& record, int32_t slack);

// Clock floor 0; the deadline and the frame starts become now, the present
// start and the last present end a second now.
void takeClockBaselines();

// The device reset of the loop: 0 go on (also when the device is still
// lost), -1 the reset failed for good.
int resetDevice();

// Runs until a pacer ends it or a reset fails: 1 end the program, 2 restart
// the engine, 0 after a failed reset.
int32_t runFrameLoop();

// Frames whose calc chain has run since the program started.
uint64_t framesRun();

// Called after every present while the frame-rate counter (and the boss
// card) exist; their owners set and clear them.
extern void (*g_fpsMeasure)();
extern void (*g_cardRecordTime)();
