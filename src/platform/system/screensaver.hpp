#pragma once
// Keeps the screen saver and display power saving off while the game runs.

namespace platform {

// Remembers whether the screen saver was allowed and switches it off.
// Works before and after the video system starts.
void inhibitScreenSaver();
// Puts back what inhibitScreenSaver found.
void restoreScreenSaver();

}  // namespace platform
