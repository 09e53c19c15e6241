// Every tool that writes a file, run as a build rule runs it, against an
// output it cannot write: a path in a folder that does not exist, /dev/full
// (every write fails) and a device node standing at the output's name. Each
// must say so on stderr and exit non-zero, and the device node must stay
// (a tool that wrote by renaming over it would have put a plain file there).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/arcwriter.hpp"
#include "pack/Launch.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::readBytes;
using testsupport::TempDir;
using testsupport::writeBytes;

struct Result {
    int code;
    std::string err;
};

// Runs argv with stderr caught in a file of dir.
Result run(const fs::path& dir, const std::vector<std::string>& args) {
    const std::string errFile = (dir / "stderr.txt").string();
    std::vector<std::string> sh = {"/bin/sh", "-c", "\"$@\" 2>\"$0\"", errFile};
    sh.insert(sh.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (const std::string& a : sh) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const int code = Vrel::launchProgram(argv.data(), true);
    const std::vector<uint8_t> err = fs::exists(errFile) ? readBytes(errFile) : std::vector<uint8_t>{};
    fs::remove(errFile);
    return {code, std::string(err.begin(), err.end())};
}

// A tool whose command writes one file; inputs are made in dir first.
struct FileTool {
    const char* name;
    std::function<std::vector<std::string>(const fs::path& dir, const std::string& out)> command;
};

// A tool run as `tool INPUT OUTPUT` on a text form written into dir first.
FileTool textTool(const char* name, const char* tool, const char* input, const std::string& text) {
    return {name, [=](const fs::path& dir, const std::string& out) -> std::vector<std::string> {
                writeBytes(dir / input, std::vector<uint8_t>(text.begin(), text.end()));
                return {tool, (dir / input).string(), out};
            }};
}

const std::vector<FileTool>& fileTools() {
    static const std::vector<FileTool> tools = {
        {"arcpack",
         [](const fs::path& dir, const std::string& out) -> std::vector<std::string> {
             writeBytes(dir / "entry.txt", {'a', 'b', 'c'});
             return {ARCPACK_PATH, out, (dir / "entry.txt").string()};
         }},
        textTool("scpt-asm", SCPT_ASM_PATH, "main.txt", "sub main\n0 op0\n"),
        textTool("sht-build", SHT_BUILD_PATH, "shot.txt", "levels 1\n"),
        textTool("std-build", STD_BUILD_PATH, "stage.txt", "anim stage.anm\n"),
        textTool("msg-build", MSG_BUILD_PATH, "dialogue.txt", "script\n0 end\n"),
        {"make_patch_sample payload",
         [](const fs::path&, const std::string& out) -> std::vector<std::string> {
             return {MAKE_PATCH_SAMPLE_PATH, "payload", out};
         }},
    };
    return tools;
}

// A tool whose command writes files into a folder; `first` is the name of
// a file it writes there.
struct FolderTool {
    const char* name;
    const char* first;
    std::function<std::vector<std::string>(const fs::path& dir, const std::string& folder)> command;
};

const std::vector<FolderTool>& folderTools() {
    static const std::vector<FolderTool> tools = {
        {"arcdump -x", "entry.txt",
         [](const fs::path& dir, const std::string& folder) -> std::vector<std::string> {
             EXPECT_EQ(arcwrite::writeArchive((dir / "in.dat").string(), {{"entry.txt", {'a', 'b'}}}), 0);
             return {ARCDUMP_PATH, (dir / "in.dat").string(), "-x", folder};
         }},
        {"make_patch_sample inputs", "kiro.dat",
         [](const fs::path&, const std::string& folder) -> std::vector<std::string> {
             return {MAKE_PATCH_SAMPLE_PATH, "inputs", folder};
         }},
        {"make_sample", "qvbgm.dat",
         [](const fs::path&, const std::string& folder) -> std::vector<std::string> {
             return {MAKE_SAMPLE_PATH, folder};
         }},
        {"make_bgm", "qvbgm.dat",
         [](const fs::path& dir, const std::string& folder) -> std::vector<std::string> {
             fs::create_directories(dir / "music");
             std::ofstream(dir / "music" / "t.txt") << "tempo 120\nvoice sine 0.5 0\nA4:1\n";
             return {MAKE_BGM_PATH, (dir / "music").string(), folder};
         }},
    };
    return tools;
}

bool isCharDevice(const fs::path& p, dev_t rdev) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

// A node of the kernel's "full" device (1, 7) at p; false where this user
// may not make device nodes.
bool makeFullDevice(const fs::path& p) {
    return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
}

TEST(ToolOutput, AFileToolReportsAnOutputItCannotWrite) {
    for (const FileTool& tool : fileTools()) {
        SCOPED_TRACE(tool.name);
        TempDir temp;
        const fs::path& dir = temp.path();

        // The same command writes a file where it can, so the failures
        // below are the output's.
        const fs::path good = dir / "good.out";
        Result r = run(dir, tool.command(dir, good.string()));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(good));
        EXPECT_GT(fs::file_size(good), 0u);

        const fs::path missing = dir / "absent" / "out.bin";
        r = run(dir, tool.command(dir, missing.string()));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("cannot write " + missing.string()), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "absent"));

        r = run(dir, tool.command(dir, "/dev/full"));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("cannot write /dev/full"), std::string::npos) << r.err;
        EXPECT_TRUE(isCharDevice("/dev/full", makedev(1, 7)));

        const fs::path node = dir / "node.out";
        if (!makeFullDevice(node)) continue;
        r = run(dir, tool.command(dir, node.string()));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("cannot write " + node.string()), std::string::npos) << r.err;
        EXPECT_TRUE(isCharDevice(node, makedev(1, 7))) << "the device node was replaced";
        // No half-written file is left beside it.
        for (const fs::directory_entry& e : fs::directory_iterator(dir))
            EXPECT_EQ(e.path().filename().string().rfind("node.out.", 0), std::string::npos) << e.path();
    }
}

TEST(ToolOutput, AFolderToolReportsAFileItCannotWrite) {
    for (const FolderTool& tool : folderTools()) {
        SCOPED_TRACE(tool.name);
        TempDir temp;
        const fs::path& dir = temp.path();
        const fs::path good = dir / "good";
        fs::create_directories(good);
        Result r = run(dir, tool.command(dir, good.string()));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_regular_file(good / tool.first));

        // A folder that does not exist; arcdump makes its folder, so it
        // writes there.
        if (std::string(tool.name) != "arcdump -x") {
            const fs::path missing = dir / "absent";
            r = run(dir, tool.command(dir, missing.string()));
            EXPECT_NE(r.code, 0);
            EXPECT_NE(r.err.find("cannot write " + missing.string()), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(missing));
        }

        const fs::path out = dir / "out";
        fs::create_directories(out);
        if (!makeFullDevice(out / tool.first)) continue;
        r = run(dir, tool.command(dir, out.string()));
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("cannot write " + (out / tool.first).string()), std::string::npos) << r.err;
        EXPECT_TRUE(isCharDevice(out / tool.first, makedev(1, 7))) << "the device node was replaced";
    }
}

}  // namespace
