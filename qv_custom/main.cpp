// custom: edits kiro.cfg in the current directory in one dialog.
#include "config_tool.hpp"
#include "platform/dialog/imgui_host.hpp"

int main() {
    platform::ImGuiDialogHost host;
    // Whether the dialog was saved, left or could not be shown at all, the
    // tool ends with 0.
    runConfigTool(host);
    return 0;
}
