#pragma once
// The configuration record: the 60-byte image of kiro.cfg in the current
// directory. The game reads, checks and rewrites it at start-up and writes it
// again at exit; the configuration tool edits it; replay headers embed a copy.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t CONFIG_VERSION = 0x00120001;
constexpr uint32_t CONFIG_SIZE = 60;
constexpr int PAD_MAP_SIZE = 9;
constexpr const char* CONFIG_FILE_NAME = "kiro.cfg";
// Where a file that fails the check is kept before the defaults replace it.
constexpr const char* CONFIG_BAD_FILE_NAME = "kiro.cfg.bad";

// Option bits of ConfigInf::m_options. All others stay 0.
enum ConfigOption : uint32_t {
    CFG_OPT_16BIT_COLOR = 0x1,     // 16-bit textures; an R5G6B5 back buffer in full screen
    CFG_OPT_REF_RASTERIZER = 0x2,  // create only the reference device
    CFG_OPT_NO_FOG = 0x4,
    CFG_OPT_NO_DIRECTINPUT = 0x8,  // keyboard state and the simple joystick calls instead
    CFG_OPT_BGM_IN_MEMORY = 0x10,  // music loaded whole instead of streamed
    CFG_OPT_VSYNC = 0x20,          // full screen keeps the display's refresh rate
    CFG_OPT_NO_LOCALE = 0x40,      // only logged at load
    CFG_OPT_ASK_VIDEO_MODE = 0x100,
    CFG_OPT_FOCUS_WHILE_SHOOTING = 0x200,
};

// Little-endian, no padding: the record is the file, byte for byte.
struct ConfigInf {
    uint32_t m_version;
    int16_t m_padMap[PAD_MAP_SIZE];  // pad button per game function, -1 none
    int16_t m_padSensitivity[2];     // axis thresholds (-1000..1000), first and second axis
    uint8_t m_colorMode;             // 0 32-bit, 1 16-bit
    uint8_t m_musicMode;             // 0..2; 0 keeps preloaded tracks from starting
    uint8_t m_seSwitch;              // 0 no sound effects, 1 normal
    uint8_t m_videoMode;             // 0 full screen 640x480; windows 1 640x480, 2 960x720, 3 1280x960
    uint8_t m_frameSkip;             // 0 none, 1 draw every 2nd frame, 2 every 3rd
    uint8_t m_reserved1f;            // 0..2, checked at load, not used otherwise
    uint8_t m_musicVolume;           // percent
    uint8_t m_seVolume;              // percent
    uint8_t m_hints;                 // 0 off, 1 read the user hint file, 2 also rewrite the automatic one
    uint8_t m_latency;               // 0 stable, 1 normal, 2 automatic, 3 fast
    uint8_t m_reserved24[4];
    int32_t m_windowX;  // left edge of the window; INT32_MIN lets the system choose
    int32_t m_windowY;
    uint8_t m_reserved30[8];
    uint32_t m_options;  // ConfigOption bits

    // Zeroes the record, then sets the defaults. The pad map is copied from
    // padMap, the input state's current map. (Inline with the load check, so
    // the configuration tool has the record without the engine.)
    void setDefaults(const int16_t (&padMap)[PAD_MAP_SIZE]) {
        std::memset(this, 0, sizeof *this);
        m_version = CONFIG_VERSION;
        std::memcpy(m_padMap, padMap, sizeof m_padMap);
        m_padSensitivity[0] = 600;
        m_padSensitivity[1] = 600;
        m_colorMode = 0;
        m_musicMode = 1;
        m_seSwitch = 1;
        m_videoMode = 0;
        m_frameSkip = 0;
        m_reserved1f = 2;
        m_musicVolume = 100;
        m_seVolume = 80;
        m_hints = 0;
        m_latency = 2;
        m_windowX = INT32_MIN;
        m_windowY = INT32_MIN;
        m_options = CFG_OPT_ASK_VIDEO_MODE;
    }

    bool hasOption(uint32_t bit) const { return (m_options & bit) != 0; }
};

static_assert(std::endian::native == std::endian::little, "the record is read and written as it lies in memory");
static_assert(sizeof(ConfigInf) == CONFIG_SIZE);
static_assert(offsetof(ConfigInf, m_version) == 0x00);
static_assert(offsetof(ConfigInf, m_padMap) == 0x04);
static_assert(offsetof(ConfigInf, m_padSensitivity) == 0x16);
static_assert(offsetof(ConfigInf, m_colorMode) == 0x1a);
static_assert(offsetof(ConfigInf, m_musicMode) == 0x1b);
static_assert(offsetof(ConfigInf, m_seSwitch) == 0x1c);
static_assert(offsetof(ConfigInf, m_videoMode) == 0x1d);
static_assert(offsetof(ConfigInf, m_frameSkip) == 0x1e);
static_assert(offsetof(ConfigInf, m_reserved1f) == 0x1f);
static_assert(offsetof(ConfigInf, m_musicVolume) == 0x20);
static_assert(offsetof(ConfigInf, m_seVolume) == 0x21);
static_assert(offsetof(ConfigInf, m_hints) == 0x22);
static_assert(offsetof(ConfigInf, m_latency) == 0x23);
static_assert(offsetof(ConfigInf, m_reserved24) == 0x24);
static_assert(offsetof(ConfigInf, m_windowX) == 0x28);
static_assert(offsetof(ConfigInf, m_windowY) == 0x2c);
static_assert(offsetof(ConfigInf, m_reserved30) == 0x30);
static_assert(offsetof(ConfigInf, m_options) == 0x38);

// The game's load check: exactly 60 bytes, the version word, and the six
// bounded bytes within their bounds (colour < 2, music mode < 3, sound
// effects < 2, video mode < 4, frame skip < 3, the reserved byte < 3).
inline bool isConfigImageValid(const uint8_t* bytes, uint32_t size) {
    // The length first: nothing is read from a file of another size.
    if (!bytes || size != CONFIG_SIZE) return false;
    ConfigInf c;
    std::memcpy(&c, bytes, sizeof c);
    return c.m_version == CONFIG_VERSION && c.m_colorMode < 2 && c.m_musicMode < 3 && c.m_seSwitch < 2 &&
           c.m_videoMode < 4 && c.m_frameSkip < 3 && c.m_reserved1f < 3;
}

// The supervisor's start-up load of kiro.cfg (MotherInf::loadConfig), on the
// supervisor's record, the game input state's pad map and the supervisor's
// keep-refresh flag: sets the defaults, takes the file when it passes the
// check (its pad map then goes into inputPadMap; one that fails it is kept
// as CONFIG_BAD_FILE_NAME, replacing an older one), logs what it did and the
// option lines, and writes the record back at once. 0, or -1 when the record
// cannot be written (two error lines in the log; start-up ends).
int loadConfig(ConfigInf& config, int16_t (&inputPadMap)[PAD_MAP_SIZE], uint32_t& keepRefresh);
