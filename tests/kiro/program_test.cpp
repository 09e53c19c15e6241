// The game program run as it is started: in a fresh folder, under the
// offscreen video driver, with its own instance-lock folder.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "archive/arcwriter.hpp"
#include "core/config.hpp"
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

class Program {
public:
    // Starts the game in dir. Its standard error goes to a file in aside
    // (by default dir), which also holds its instance lock. Without
    // `offscreen` no video driver is named, as on a desktop.
    explicit Program(const fs::path& dir, const fs::path& aside = {}, bool offscreen = true)
        : m_aside(aside.empty() ? dir : aside) {
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            const int err = open((m_aside / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (err >= 0) dup2(err, 2);
            if (offscreen) setenv("SDL_VIDEODRIVER", "offscreen", 1);
            else unsetenv("SDL_VIDEODRIVER");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_RUNTIME_DIR", m_aside.c_str(), 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            execl(KIRO_BINARY, KIRO_BINARY, static_cast<char*>(nullptr));
            _exit(121);
        }
    }
    ~Program() {
        if (m_pid > 0 && !m_done) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit code, or -1 when it hangs (it is killed then).
    int wait() {
        m_done = true;
        return testsupport::waitExit(m_pid);
    }

    // Waits until the program turns a termination signal into a close
    // request (its input service has started), then sends one.
    bool requestClose() { return testsupport::waitCatchesSigterm(m_pid) && kill(m_pid, SIGTERM) == 0; }

    std::string stderrText() const { return text(testsupport::readBytes(m_aside / "stderr.txt")); }

private:
    fs::path m_aside;
    pid_t m_pid = -1;
    bool m_done = false;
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

// With no display and no video driver named, the game cannot be seen: it
// says so on stderr and in the log and ends with status 1 instead of
// running unseen.
TEST_F(KiroTest, WithoutADisplayItSaysSoAndEndsWithStatusOne) {
    testsupport::writeBytes(dir / "kiro.cfg", windowedConfig());
    Program kiro(dir.path(), {}, false);
    ASSERT_EQ(kiro.wait(), 1);
    const std::string line = "Cannot open the game window: no display can be opened";
    EXPECT_NE(log().find(line), std::string::npos) << log();
    EXPECT_NE(kiro.stderrText().find(line), std::string::npos) << kiro.stderrText();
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

}  // namespace
