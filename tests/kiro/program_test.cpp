// The game program run as it is started: in a fresh folder, under the
// offscreen video driver, with its own instance-lock folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "archive/arcwriter.hpp"
#include "core/config.hpp"
#include "platform/system/files.hpp"
#include "platform/system/instance_lock.hpp"
#include "support/program_run.hpp"
#include "support/test_config.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kHeader = "Orvane log ----------------------------------------------- \r\n";

std::vector<uint8_t> defaultConfig() {
    ConfigInf cfg;
    testsupport::setTestDefaults(cfg);
    const auto* p = reinterpret_cast<const uint8_t*>(&cfg);
    return {p, p + sizeof cfg};
}

// A valid configuration that starts without asking, in a 640x480 window.
std::vector<uint8_t> windowedConfig() {
    std::vector<uint8_t> b = defaultConfig();
    ConfigInf cfg;
    std::memcpy(&cfg, b.data(), sizeof cfg);
    cfg.m_options = 0;
    cfg.m_videoMode = 1;
    cfg.m_seVolume = 55;
    std::memcpy(b.data(), &cfg, sizeof cfg);
    return b;
}

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// How a program is started besides its folder.
struct Launch {
    fs::path aside;                        // its standard error and instance lock, when not its folder
    bool offscreen = true;                 // without it no video driver is named, as on a desktop
    const char* binary = KIRO_BINARY;
    rlim_t fileSizeLimit = RLIM_INFINITY;  // its RLIMIT_FSIZE
};

class Program {
public:
    // Starts the game in dir. Its standard error goes to a file in aside
    // (by default dir), which also holds its instance lock. Without
    // `offscreen` no video driver is named, as on a desktop.
    explicit Program(const fs::path& dir, const fs::path& aside = {}, bool offscreen = true)
        : Program(dir, Launch{aside, offscreen}) {}

    // Under a file-size limit, standard error goes through a pipe, which
    // the limit does not cut short.
    Program(const fs::path& dir, const Launch& launch) : m_aside(launch.aside.empty() ? dir : launch.aside) {
        const bool limited = launch.fileSizeLimit != RLIM_INFINITY;
        int pipeEnds[2] = {-1, -1};
        if (limited && pipe(pipeEnds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            const int err = limited ? pipeEnds[1] : open((m_aside / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            if (launch.offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
            else unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_RUNTIME_DIR", m_aside.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            const rlimit size{launch.fileSizeLimit, launch.fileSizeLimit};
            if (limited && setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(122);
            execl(launch.binary, launch.binary, static_cast<char*>(nullptr));
            _exit(121);
        }
        if (limited) {
            close(pipeEnds[1]);
            m_stderrPipe = pipeEnds[0];
        }
    }
    ~Program() {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_stderrPipe >= 0) close(m_stderrPipe);
    }

    // The exit code, or -1 when it hangs (it is killed then).
    int wait() {
        m_done = true;
        const int rc = testsupport::waitExit(m_pid);
        char buf[4096];
        ssize_t n;
        while (m_stderrPipe >= 0 && (n = read(m_stderrPipe, buf, sizeof buf)) > 0) m_piped.append(buf, static_cast<size_t>(n));
        return rc;
    }

    // Waits until the program turns a termination signal into a close
    // request (its input service has started), then sends one.
    bool requestClose() { return testsupport::waitCatchesSigterm(m_pid) && kill(m_pid, SIGTERM) == 0; }

    std::string stderrText() const {
        return m_stderrPipe >= 0 ? m_piped : text(testsupport::readBytes(m_aside / "stderr.txt"));
    }

private:
    fs::path m_aside;
    pid_t m_pid = -1;
    bool m_done = false;
    int m_stderrPipe = -1;
    std::string m_piped;
};

class KiroTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string log() const { return text(testsupport::readBytes(dir / "log.txt")); }
};

TEST_F(KiroTest, OpensItsWindowRunsTheLoopAndQuitsThroughSceneThree) {
    testsupport::writeBytes(dir / "kiro.cfg", windowedConfig());
    Program kiro(dir.path());
    // The missing archive is an error: the run reports failure.
    ASSERT_EQ(kiro.wait(), 1);
    const std::string l = log();
    EXPECT_EQ(l.rfind(kHeader, 0), 0u) << l;
    EXPECT_NE(l.find("DirectInput initialized normally.\r\n"), std::string::npos) << l;
    EXPECT_NE(l.find("Using T&L HAL!\r\n"), std::string::npos) << l;
    // No data archive in the folder: logged as an error, shown at exit.
    EXPECT_NE(l.find("error : Data file is missing.\r\n"), std::string::npos) << l;
    EXPECT_NE(kiro.stderrText().find("error : Data file is missing."), std::string::npos);

    const std::vector<uint8_t> cfgBytes = testsupport::readBytes(dir / "kiro.cfg");
    ASSERT_EQ(cfgBytes.size(), CONFIG_SIZE);
    EXPECT_TRUE(isConfigImageValid(cfgBytes.data(), CONFIG_SIZE));
    ConfigInf cfg;
    std::memcpy(&cfg, cfgBytes.data(), sizeof cfg);
    EXPECT_EQ(cfg.m_seVolume, 55);
    EXPECT_EQ(cfg.m_videoMode, 1);
    EXPECT_NE(cfg.m_windowX, INT32_MIN) << "the window's position is stored at exit";
}

// Without a valid kiro.cfg the defaults are written at once; they ask for
// the video mode, and closing that dialog ends the program.
TEST_F(KiroTest, MissingOrCorruptConfigIsRewrittenWithTheDefaults) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;  // empty: no file
        const char* line;
    };
    std::vector<uint8_t> shortFile = windowedConfig();
    shortFile.pop_back();
    std::vector<uint8_t> badVersion = windowedConfig();
    badVersion[0] ^= 1;
    std::vector<uint8_t> badMode = windowedConfig();
    badMode[0x1d] = 4;
    const Case cases[] = {
        {"first start", {}, "Config data not found. Config data initialized.\r\n"},
        {"59 bytes", shortFile, "Config data is corrupt. Config data reinitialized\r\n"},
        {"another version", badVersion, "Config data is corrupt. Config data reinitialized\r\n"},
        {"video mode 4", badMode, "Config data is corrupt. Config data reinitialized\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        if (!c.file.empty()) testsupport::writeBytes(folder / "kiro.cfg", c.file);
        Program kiro(folder.path());
        ASSERT_TRUE(kiro.requestClose());
        ASSERT_EQ(kiro.wait(), 0);
        EXPECT_TRUE(testsupport::readBytes(folder / "kiro.cfg") == defaultConfig());
        const std::string l = text(testsupport::readBytes(folder / "log.txt"));
        EXPECT_EQ(l.rfind(std::string(kHeader) + c.line, 0), 0u) << l;
        // The bytes the defaults replaced are kept beside them.
        const std::string kept = "The old file is kept as kiro.cfg.bad\r\n";
        if (c.file.empty()) {
            EXPECT_FALSE(fs::exists(folder / "kiro.cfg.bad"));
            EXPECT_EQ(l.find(kept), std::string::npos) << l;
        } else {
            EXPECT_TRUE(testsupport::readBytes(folder / "kiro.cfg.bad") == c.file);
            EXPECT_EQ(l.find(std::string(kHeader) + c.line + kept), 0u) << l;
        }
        EXPECT_EQ(l.find("Using T&L HAL!"), std::string::npos) << "no engine start";
    }
}

// A data archive that holds only the version file: the loading screen
// finds no sig.anm and ends the program, writing the score file on its way.
std::vector<uint8_t> versionOnlyArchive() {
    std::vector<uint8_t> file;
    EXPECT_TRUE(arcwrite::build({{"kiro_0100b.ver", {'1'}}}, file));
    return file;
}

// A damaged score file reads as the defaults, which the exit writes: the
// player's bytes are kept as scorekiro.dat.bad first (an older copy is
// replaced), and a file that reads whole is not copied.
TEST_F(KiroTest, ADamagedScoreFileIsKeptBesideTheOneWrittenAtExit) {
    testsupport::writeBytes(dir / "kiro.cfg", windowedConfig());
    testsupport::writeBytes(dir / "kiroe.dat", versionOnlyArchive());
    const std::string kept = "Score data is corrupt. The old file is kept as scorekiro.dat.bad\r\n";
    const std::vector<uint8_t> damaged = {'Q', 'V', 'S', '1', 0, 0, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0xFF, 0xFF};
    testsupport::writeBytes(dir / "scorekiro.dat", damaged);
    testsupport::writeBytes(dir / "scorekiro.dat.bad", {1, 2, 3});
    {
        Program kiro(dir.path());
        ASSERT_NE(kiro.wait(), -1);
    }
    std::string l = log();
    ASSERT_NE(l.find("error : sig.anm cannot be read. Data is corrupt.\r\n"), std::string::npos) << l;
    EXPECT_TRUE(testsupport::readBytes(dir / "scorekiro.dat.bad") == damaged);
    EXPECT_NE(l.find(kept), std::string::npos) << l;
    const std::vector<uint8_t> written = testsupport::readBytes(dir / "scorekiro.dat");
    ASSERT_GE(written.size(), 24u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "QVS1");

    // The file of that run reads whole: the next run keeps nothing.
    testsupport::writeBytes(dir / "scorekiro.dat.bad", {4});
    {
        Program kiro(dir.path());
        ASSERT_NE(kiro.wait(), -1);
    }
    l = log();
    EXPECT_EQ(l.find(kept), std::string::npos) << l;
    EXPECT_TRUE(testsupport::readBytes(dir / "scorekiro.dat.bad") == std::vector<uint8_t>{4});
}

TEST_F(KiroTest, SecondInstanceIsRefusedAndLeavesTheConfigAlone) {
    std::vector<uint8_t> cfg = windowedConfig();
    cfg[0x20] = 12;
    testsupport::writeBytes(dir / "kiro.cfg", cfg);
    platform::InstanceLock running;
    ASSERT_EQ(running.acquire("Kiro App", dir.path().string()), 0);
    Program kiro(dir.path());
    ASSERT_EQ(kiro.wait(), 1);
    EXPECT_TRUE(testsupport::readBytes(dir / "kiro.cfg") == cfg);
    const std::string l = log();
    EXPECT_EQ(l.rfind(std::string(kHeader) + "Cannot start twice.\r\n", 0), 0u) << l;
    // The log holds an error: it is shown before it is written.
    EXPECT_NE(kiro.stderrText().find("Cannot start twice."), std::string::npos);
}

// With no display and no video driver named, nothing of a program can be
// seen: each says so on stderr (the game also in its log) and ends with
// status 1 instead of running unseen, the game also when the defaults of a
// missing kiro.cfg ask for the video mode in a dialog.
TEST_F(KiroTest, WithoutADisplayEachProgramSaysSoAndEndsWithStatusOne) {
    struct Case {
        const char* name;
        const char* binary;
        bool config;
    } cases[] = {
        {"the game", KIRO_BINARY, true},
        {"the game asking for the video mode", KIRO_BINARY, false},
        {"custom", CUSTOM_BINARY, true},
        {"patcher", PATCHER_BINARY, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir folder;
        if (c.config) testsupport::writeBytes(folder / "kiro.cfg", windowedConfig());
        Program program(folder.path(), Launch{{}, false, c.binary});
        ASSERT_EQ(program.wait(), 1);
        EXPECT_NE(program.stderrText().find("no display can be opened"), std::string::npos) << program.stderrText();
        if (c.binary == std::string(KIRO_BINARY)) {
            const std::string l = text(testsupport::readBytes(folder / "log.txt"));
            EXPECT_NE(l.find("Cannot open the game window: no display can be opened"), std::string::npos) << l;
        }
    }
}

const char* const kWriteErrorLines[] = {"Cannot write file: kiro.cfg\r\n", "Folder write-protected or disk full?\r\n"};

TEST_F(KiroTest, UnwritableConfigEndsStartUpWithTheTwoErrorLines) {
    // A folder in the way of kiro.cfg: the log beside it is still written.
    fs::create_directories(dir / "kiro.cfg" / "x");
    Program kiro(dir.path());
    ASSERT_EQ(kiro.wait(), 1);
    const std::string l = log();
    for (const char* line : kWriteErrorLines) EXPECT_NE(l.find(line), std::string::npos) << l;
    EXPECT_EQ(l.find("Using T&L HAL!"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir / "kiro.cfg"));
}

TEST_F(KiroTest, ReadOnlyFolderShowsTheTwoErrorLines) {
    if (geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop the superuser";
    // Nothing can be written: the lines reach only the message box.
    testsupport::TempDir locked;
    fs::permissions(locked.path(), fs::perms::owner_read | fs::perms::owner_exec);
    Program kiro(locked.path(), dir.path());
    const int rc = kiro.wait();
    fs::permissions(locked.path(), fs::perms::owner_all);
    ASSERT_EQ(rc, 1);
    EXPECT_FALSE(fs::exists(locked / "log.txt"));
    EXPECT_FALSE(fs::exists(locked / "kiro.cfg"));
    const std::string err = kiro.stderrText();
    for (const char* line : kWriteErrorLines)
        EXPECT_NE(err.find(std::string(line, std::strlen(line) - 2)), std::string::npos) << err;
}

// A FIFO in the place of a data or configuration file would block its open
// for ever; it is taken for a missing file, and the program ends as it does
// without that file.
TEST_F(KiroTest, AFifoInPlaceOfTheConfigIsNotWaitedOn) {
    ASSERT_EQ(mkfifo((dir / "kiro.cfg").c_str(), 0644), 0);
    Program kiro(dir.path());
    ASSERT_NE(kiro.wait(), -1) << "blocked on the FIFO";
    const std::string l = log();
    for (const char* line : kWriteErrorLines) EXPECT_NE(l.find(line), std::string::npos) << l;
}

TEST_F(KiroTest, AFifoInPlaceOfTheArchiveCountsAsAMissingArchive) {
    testsupport::writeBytes(dir / "kiro.cfg", windowedConfig());
    ASSERT_EQ(mkfifo((dir / "kiroe.dat").c_str(), 0644), 0);
    Program kiro(dir.path());
    ASSERT_NE(kiro.wait(), -1) << "blocked on the FIFO";
    EXPECT_NE(log().find("error : Data file is missing.\r\n"), std::string::npos) << log();
}

// kiro.cfg is outside input: a window position near the 32-bit limit must
// neither overflow (the sanitizer build stops on that) nor put the window
// off the desktop.
TEST_F(KiroTest, AWindowPositionNearTheLimitKeepsTheWindowOnTheDesktop) {
    std::vector<uint8_t> b = windowedConfig();
    ConfigInf cfg;
    std::memcpy(&cfg, b.data(), sizeof cfg);
    cfg.m_windowX = INT32_MAX - 10;
    cfg.m_windowY = INT32_MAX - 10;
    std::memcpy(b.data(), &cfg, sizeof cfg);
    testsupport::writeBytes(dir / "kiro.cfg", b);
    Program kiro(dir.path());
    const int rc = kiro.wait();
    ASSERT_NE(rc, -1);
    EXPECT_LT(rc, 128) << "ended by a signal";
    const std::vector<uint8_t> after = testsupport::readBytes(dir / "kiro.cfg");
    ASSERT_EQ(after.size(), CONFIG_SIZE);
    std::memcpy(&cfg, after.data(), sizeof cfg);
    EXPECT_GE(cfg.m_windowX, 0);
    EXPECT_LT(cfg.m_windowX, 1 << 16);
    EXPECT_GE(cfg.m_windowY, 0);
    EXPECT_LT(cfg.m_windowY, 1 << 16);
}

// What is beside a file in a folder: names that begin with the file's name
// and a dot (a temporary of a write), but not its kept copy.
std::vector<std::string> besideOf(const fs::path& dir, const std::string& name) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(name + ".", 0) == 0 && n != name + ".bad") found.push_back(n);
    }
    return found;
}

// Under a file-size limit a write past it fails as on a full disk, instead
// of a signal ending the game with the temporary half written.
TEST_F(KiroTest, AFileSizeLimitFailsTheWriteAndTheOldFileStays) {
    std::vector<uint8_t> cfg = windowedConfig();
    cfg[0x20] = 12;
    testsupport::writeBytes(dir / "kiro.cfg", cfg);
    Launch limited;
    limited.fileSizeLimit = CONFIG_SIZE - 20;
    Program kiro(dir.path(), limited);
    ASSERT_EQ(kiro.wait(), 1);
    EXPECT_TRUE(testsupport::readBytes(dir / "kiro.cfg") == cfg);
    EXPECT_TRUE(besideOf(dir.path(), "kiro.cfg").empty());
    for (const char* line : kWriteErrorLines)
        EXPECT_NE(kiro.stderrText().find(std::string(line, std::strlen(line) - 2)), std::string::npos) << kiro.stderrText();
}

// A kiro.cfg that is a link is read but never written through: start-up
// ends, and the message says why.
TEST_F(KiroTest, AConfigThatIsALinkEndsStartUpWithAMessageNamingTheLink) {
    testsupport::writeBytes(dir / "real.cfg", windowedConfig());
    fs::create_symlink("real.cfg", dir / "kiro.cfg");
    Program kiro(dir.path());
    ASSERT_EQ(kiro.wait(), 1);
    const std::string l = log();
    EXPECT_NE(l.find("Cannot write file: kiro.cfg\r\nkiro.cfg is a symbolic link"), std::string::npos) << l;
    EXPECT_EQ(l.find("write-protected"), std::string::npos) << l;
    EXPECT_TRUE(fs::is_symlink(dir / "kiro.cfg"));
    EXPECT_TRUE(testsupport::readBytes(dir / "real.cfg") == windowedConfig());
}

// A huge kiro.cfg (3 GiB that take no room on the disk) is too long from
// its first bytes: it is neither read nor kept whole.
TEST_F(KiroTest, AHugeConfigIsKeptOnlyAsFarAsItWasRead) {
    ASSERT_TRUE(testsupport::growSparse(dir / "kiro.cfg", uint64_t{3} << 30));
    Program kiro(dir.path());
    ASSERT_TRUE(kiro.requestClose());
    ASSERT_EQ(kiro.wait(), 0);
    EXPECT_TRUE(testsupport::readBytes(dir / "kiro.cfg") == defaultConfig());
    EXPECT_TRUE(testsupport::readBytes(dir / "kiro.cfg.bad") == std::vector<uint8_t>(CONFIG_SIZE + 1, 0));
    EXPECT_NE(log().find("Config data is corrupt."), std::string::npos) << log();
}

// What the game writes as its score file: the header's tag, and as many
// bytes after the header as it says.
bool isScoreFile(const std::vector<uint8_t>& b) {
    if (b.size() < 24 || std::string(b.begin(), b.begin() + 4) != "QVS1") return false;
    uint32_t packed = 0;
    std::memcpy(&packed, b.data() + 16, 4);
    return b.size() == 24u + packed;
}

// A score file is kept beside the new one when it did not read whole: also
// for bytes behind a whole file, and for a huge file only as far as the
// largest score file reaches (24 header bytes and a body of 7 x 17908 +
// 1096 = 126452 bytes packed at 9 bits a byte with a 14-bit end code:
// 142261 bytes), and one byte more.
TEST_F(KiroTest, DamagedScoreFilesAreKeptUpToTheLargestScoreFile) {
    testsupport::writeBytes(dir / "kiro.cfg", windowedConfig());
    testsupport::writeBytes(dir / "kiroe.dat", versionOnlyArchive());
    {
        Program kiro(dir.path());
        ASSERT_NE(kiro.wait(), -1);
    }
    const std::vector<uint8_t> whole = testsupport::readBytes(dir / "scorekiro.dat");
    ASSERT_TRUE(isScoreFile(whole));
    std::vector<uint8_t> trailed = whole;
    trailed.push_back(0x5a);

    testsupport::writeBytes(dir / "scorekiro.dat", trailed);
    {
        Program kiro(dir.path());
        ASSERT_NE(kiro.wait(), -1);
    }
    EXPECT_TRUE(testsupport::readBytes(dir / "scorekiro.dat.bad") == trailed);
    EXPECT_NE(log().find("Score data is corrupt."), std::string::npos) << log();
    EXPECT_TRUE(isScoreFile(testsupport::readBytes(dir / "scorekiro.dat")));

    fs::remove(dir / "scorekiro.dat");
    ASSERT_TRUE(testsupport::growSparse(dir / "scorekiro.dat", uint64_t{3} << 30));
    {
        Program kiro(dir.path());
        ASSERT_NE(kiro.wait(), -1);
    }
    EXPECT_EQ(fs::file_size(dir / "scorekiro.dat.bad"), 24u + 142261u + 1u);
    EXPECT_TRUE(isScoreFile(testsupport::readBytes(dir / "scorekiro.dat")));
}

// Writers of a run killed before their renames leave temporaries; the next
// start removes them, but not the temporary of a writer still at work (here
// this process, as the patcher or custom beside the game).
TEST_F(KiroTest, TemporariesOfAKilledRunAreGoneAfterTheNextStart) {
    testsupport::writeBytes(dir / "kiro.cfg", windowedConfig());
    testsupport::writeBytes(dir / "kiroe.dat", versionOnlyArchive());
    const char* const files[] = {"kiro.cfg", "kiro.cfg.bad", "scorekiro.dat", "scorekiro.dat.bad", "log.txt"};
    for (const char* name : files) {
        const pid_t pid = fork();
        if (pid == 0) {
            platform::ReplacementFile f;
            if (f.open((dir / name).string()) != 0) _exit(1);
            std::fputs("partial", f.file());
            std::fflush(f.file());
            _exit(0);  // as a kill: the temporary stays
        }
        ASSERT_EQ(testsupport::waitExit(pid), 0) << name;
        ASSERT_EQ(besideOf(dir.path(), name).size(), 1u) << name;
    }
    platform::ReplacementFile atWork;
    ASSERT_EQ(atWork.open((dir / "scorekiro.dat").string()), 0);
    const std::vector<std::string> held = besideOf(dir.path(), "scorekiro.dat");
    ASSERT_EQ(held.size(), 2u);
    {
        Program kiro(dir.path());
        ASSERT_NE(kiro.wait(), -1);
    }
    ASSERT_NE(log().find("sig.anm cannot be read"), std::string::npos) << log();
    for (const char* name : files) {
        const std::vector<std::string> left = besideOf(dir.path(), name);
        if (std::string(name) != "scorekiro.dat") {
            EXPECT_TRUE(left.empty()) << name << ": " << left.front();
        }
    }
    const std::vector<std::string> left = besideOf(dir.path(), "scorekiro.dat");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(std::count(held.begin(), held.end(), left[0]), 1) << "the writer at work keeps its temporary";
    atWork.discard();
}

}  // namespace
