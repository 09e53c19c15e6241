#pragma once
// The whole-run driver's harness: the real program runs on the main thread
// (runProgram with the supervisor's hooks) while a script runs on a second
// thread, one frame at a time. The replaced pacer clock hands the script a
// turn after every frame and waits until the script asks for the next one,
// so the script reads and sets the game's globals only while the program
// stands still between two frames. Time moves on only by the pacer's own
// sleeps: frames run as fast as the machine allows.
//
// The script presses keys as a person would (SDL key events into the
// program's event queue), waits for what the program shows (scenes, menu
// states, game objects), each wait bounded in frames (or, for the work of
// the program's threads, in time against a hang), and takes pictures
// with the program's screenshot key. What it did goes to "wholerun.txt" in
// the run folder: one "step" line per step reached, one "picture" line per
// screenshot, and "done" or "fail <why>" at the end.

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

namespace wholerun {

// A scenario: true when it reached its end; false after fail() said why.
using Scenario = bool (*)();

// Runs the program with the scenario: the program's exit status, or 3 when
// the scenario failed (the program is then asked to close).
int runWithScenario(Scenario scenario);

// ---- for the scenarios (script thread only)

// One frame of the program; false once the program has ended.
bool frame();
// n frames; false once the program has ended.
bool frames(int n);
// Frames until pred holds (checked before each frame), at most maxFrames.
// False with a fail line naming what when it never held. For what the
// program's frames bring about by themselves (menus, play).
bool waitFor(const std::function<bool()>& pred, int maxFrames, const char* what);
// Frames until pred holds, where it waits for the program's own threads
// (the loading screen, the stage and title loaders, the replay list, the
// ending's pictures): those take real time, which the fast frames outrun,
// so the wait is bounded in time, against a hang only.
bool waitForThreads(const std::function<bool()>& pred, const char* what);

// Key state as the keyboard reports it to the program.
void keyDown(SDL_Scancode key);
void keyUp(SDL_Scancode key);
void releaseAllKeys();
// A press of one key: held for two frames, then released for `gap` frames
// (menus see one press).
bool tap(SDL_Scancode key, int gap = 6);

// A step reached: its line in the report; false (with a fail line) when
// the log holds an error line.
bool step(const char* name);
// The screenshot key, then frames until the program has written the file;
// its line in the report names the picture.
bool picture(const char* name);
// A comment line in the report.
void note(const std::string& text);
// The reason the scenario stops; returns false.
bool fail(const std::string& why);

// Frames the program has run since it started.
uint64_t programFrames();

// A job run at every frame's turn, before the script goes on (null: none).
void setEveryFrame(void (*job)());

// What a fail line adds about the program's state.
void setDescriber(std::string (*describe)());

}  // namespace wholerun
