// The launch-path check with a fake start-up title, files and shortcuts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "core/startup.hpp"

namespace {

std::set<std::string> g_files;
std::map<std::string, std::string> g_links;
int g_resolved = 0;

bool exists(const char* path) { return g_files.count(path) != 0; }

int resolve(const char* path, char* out, size_t size) {
    ++g_resolved;
    auto it = g_links.find(path);
    if (it == g_links.end()) return -1;
    std::snprintf(out, size, "%s", it->second.c_str());
    return 0;
}

const char* kOwn = "C:\\Games\\kiro\\kiro.exe";

TEST(LaunchPath, ComparesTheTitleOrTheShortcutTargetByteForByte) {
    g_files = {kOwn, "C:\\Games\\kiro\\KIRO.EXE", "D:\\a.lnk", "D:\\b.LNK", "D:\\noext", "D:\\other.exe",
               "D:\\c.lnk", "D:\\dead.lnk"};
    g_links = {{"D:\\a.lnk", "D:\\b.LNK"}, {"D:\\b.LNK", kOwn}, {"D:\\c.lnk", "C:\\Games\\kiro\\KIRO.EXE"}};
    struct Case {
        const char* title;
        uint8_t elsewhere;
    };
    const Case cases[] = {
        {"", 0},                          // no title: started directly
        {kOwn, 0},                        // the program's own file
        {"C:\\Games\\kiro\\KIRO.EXE", 1}, // the same file in another letter case
        {"D:\\a.lnk", 0},                 // a shortcut to a shortcut to the program
        {"D:\\c.lnk", 1},                 // a shortcut to another form of the path
        {"D:\\other.exe", 1},
        {"D:\\noext", 0},                 // no extension: not a path to compare
        {"D:\\missing.exe", 0},           // no such file
        {"D:\\dead.lnk", 1},              // a shortcut that cannot be resolved
    };
    const LaunchPathOps ops{exists, resolve};
    for (const Case& c : cases) EXPECT_EQ(checkLaunchPath(kOwn, c.title, ops), c.elsewhere) << c.title;
}

TEST(LaunchPath, ShortcutCycleEndsAfterEightLevels) {
    g_files = {kOwn, "D:\\x.lnk", "D:\\y.lnk"};
    g_links = {{"D:\\x.lnk", "D:\\y.lnk"}, {"D:\\y.lnk", "D:\\x.lnk"}};
    g_resolved = 0;
    EXPECT_EQ(checkLaunchPath(kOwn, "D:\\x.lnk", {exists, resolve}), 1);
    EXPECT_EQ(g_resolved, kMaxShortcutLevels);
}

TEST(LaunchPath, LongTitlesAndTargetsAreCutToThePathBuffers) {
    const std::string longTitle = "D:\\a." + std::string(400, 'b');
    g_files = {longTitle.substr(0, 260)};
    EXPECT_EQ(checkLaunchPath(kOwn, longTitle.c_str(), {exists, resolve}), 1);
    const std::string longTarget(1000, 'b');
    g_files = {"D:\\l.lnk"};
    g_links = {{"D:\\l.lnk", longTarget}};
    EXPECT_EQ(checkLaunchPath(kOwn, "D:\\l.lnk", {exists, resolve}), 1);
}

}  // namespace
