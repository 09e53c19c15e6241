// patcher: applies the translation patches to the game's archive and its two
// programs in a folder the user picks, and extracts the font.
#include "installer.hpp"
#include "patch_payload.hpp"
#include "platform/dialog/imgui_host.hpp"
#include "platform/system/files.hpp"

int main() {
    platform::ignoreFileSizeLimitSignal();
    setPatchPayload(builtInPayload());
    platform::ImGuiDialogHost host;
    if (!platform::dialogsCanBeShown(host, "patcher")) return 1;
    return runPatcher(host);
}
