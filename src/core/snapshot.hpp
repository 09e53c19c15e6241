#pragma once
// Screenshots: the screenshot key saves the back buffer as a 24-bit BMP file
// "snapshot/qv%.3d.bmp" under the first free number. The picture is taken on
// the main thread just before the present; a writer thread writes the file.

#include <cstdint>

constexpr uint32_t kSnapShotWidth = 640;
constexpr uint32_t kSnapShotHeight = 480;
constexpr uint32_t kSnapShotPixelBytes = kSnapShotWidth * kSnapShotHeight * 3;
constexpr uint32_t kSnapShotHeaderBytes = 14 + 40;

// Before every present: runs the sprite manager's screen grabs, then takes a
// screenshot when the screenshot key was pressed this frame.
void checkSnapShot();

// Captures the back buffer into a file of this name: 0, or 1 for a back
// buffer of an unknown format. A 16-bit back buffer is logged, not saved.
int snapShotScreen(const char* name);

// Waits until no screenshot is being written.
void waitSnapShotWriter();
