// custom: edits kiro.cfg in the current directory in one dialog.
#include "config_tool.hpp"
#include "platform/dialog/imgui_host.hpp"
#include "platform/system/files.hpp"

int main() {
    platform::ignoreFileSizeLimitSignal();
    platform::ImGuiDialogHost host;
    if (!platform::dialogsCanBeShown(host, "custom")) return 1;
    // Whether the dialog was saved or left, the tool ends with 0.
    runConfigTool(host);
    return 0;
}
