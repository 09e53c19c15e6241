/*
 * Turns the keyboard and one pad into a single 32-bit word of input bits per call of updateInput,
 * with keys and buttons for the same function merged by OR. The keyboard is read by scan code
 * through its device or else by virtual key, the pad through its device or else as a joystick;
 * both routes end in the same bits. The new word and the one before it go into g_input, and update
 * shows how two such words and the hold counters give presses, releases and repeats. getKeyState
 * and getPadButtons bypass the bits and return raw tables.
 */
#include "core/input_words.hpp"

#include <cstring>

#include "core/mother.hpp"
#include "core/mainwindow.hpp"
#include "platform/input/input.hpp"
#include "platform/input/keyboard.hpp"
#include "platform/input/keys.hpp"

InputInf g_inputRecords[3];
// Another name for record 0, so a write through either is seen by both.
InputInf& g_input = g_inputRecords[0];

namespace {

struct KeyBits {
    uint8_t key;
    uint32_t bits;
};

// Several keys may share a bit, and the numpad corners give two directions at once. kVirtualKeys
// below lists the same functions, so a key added to one table belongs in the other too, or it
// works on only one of the two keyboard routes.
constexpr KeyBits kScanKeys[] = {
    {platform::scan::Z, INPUT_SHOT},
    {platform::scan::X, INPUT_BOMB},
    {platform::scan::LeftShift, INPUT_FOCUS},
    {platform::scan::Up, INPUT_UP},
    {platform::scan::Numpad8, INPUT_UP},
    {platform::scan::Down, INPUT_DOWN},
    {platform::scan::Numpad2, INPUT_DOWN},
    {platform::scan::Left, INPUT_LEFT},
    {platform::scan::Numpad4, INPUT_LEFT},
    {platform::scan::Right, INPUT_RIGHT},
    {platform::scan::Numpad6, INPUT_RIGHT},
    {platform::scan::Numpad7, INPUT_UP | INPUT_LEFT},
    {platform::scan::Numpad9, INPUT_UP | INPUT_RIGHT},
    {platform::scan::Numpad1, INPUT_DOWN | INPUT_LEFT},
    {platform::scan::Numpad3, INPUT_DOWN | INPUT_RIGHT},
    {platform::scan::Escape, INPUT_PAUSE},
    {platform::scan::LeftControl, INPUT_SKIP},
    {platform::scan::Q, INPUT_Q},
    {platform::scan::S, INPUT_S},
    {platform::scan::P, INPUT_SNAPSHOT},
    {platform::scan::Home, INPUT_SNAPSHOT},
    {platform::scan::Return, INPUT_ENTER},
    {platform::scan::D, INPUT_D},
    {platform::scan::R, INPUT_R},
    {platform::scan::F10, INPUT_VIDEO_MODE},
};

constexpr KeyBits kVirtualKeys[] = {
    {'Z', INPUT_SHOT},
    {'X', INPUT_BOMB},
    {platform::vkey::Shift, INPUT_FOCUS},
    {platform::vkey::Up, INPUT_UP},
    {platform::vkey::Numpad8, INPUT_UP},
    {platform::vkey::Down, INPUT_DOWN},
    {platform::vkey::Numpad2, INPUT_DOWN},
    {platform::vkey::Left, INPUT_LEFT},
    {platform::vkey::Numpad4, INPUT_LEFT},
    {platform::vkey::Right, INPUT_RIGHT},
    {platform::vkey::Numpad6, INPUT_RIGHT},
    {platform::vkey::Numpad7, INPUT_UP | INPUT_LEFT},
    {platform::vkey::Numpad9, INPUT_UP | INPUT_RIGHT},
    {platform::vkey::Numpad1, INPUT_DOWN | INPUT_LEFT},
    {platform::vkey::Numpad3, INPUT_DOWN | INPUT_RIGHT},
    {platform::vkey::Escape, INPUT_PAUSE},
    {platform::vkey::Control, INPUT_SKIP},
    {'Q', INPUT_Q},
    {'S', INPUT_S},
    {'P', INPUT_SNAPSHOT},
    {platform::vkey::Home, INPUT_SNAPSHOT},
    {platform::vkey::Return, INPUT_ENTER},
    {'D', INPUT_D},
    {'R', INPUT_R},
    {platform::vkey::F10, INPUT_VIDEO_MODE},
};

// The key is a byte and the table has 256 entries, so every index is in range.
template <size_t N>
uint32_t keyWord(const KeyBits (&keys)[N], const uint8_t (&table)[256]) {
    uint32_t word = 0;
    for (const KeyBits& k : keys)
        if (table[k.key] & platform::kKeyDown) word |= k.bits;
    return word;
}

// The map entries play reads, with the bit each gives.
struct PadFunction {
    int entry;
    uint32_t bit;
};
constexpr PadFunction kPadFunctions[] = {
    {kPadMapShot, INPUT_SHOT}, {kPadMapBomb, INPUT_BOMB}, {kPadMapFocus, INPUT_FOCUS},
    {kPadMapPause, INPUT_PAUSE}, {kPadMapSkip, INPUT_SKIP},
};

// All zero until initGamepad has read the axis ranges; padWordFromJoystick derives its thresholds
// from them.
platform::JoystickCaps g_joystickCaps{};

bool applicationInactive() { return g_window.m_inactive != 0; }

}  // namespace

// The caller keeps hold between calls; it counts the frames each bit has been down and falls to 0
// on release. A bit is held from its 8th frame and repeats first on its 26th.
void InputInf::update(uint32_t word, uint32_t previous, uint32_t (&hold)[32], uint32_t& repeat, uint32_t& held,
                      uint32_t& pressed, uint32_t& released) {
    repeat = 0;
    held = 0;
    for (int i = 0; i < 32; ++i) {
        const uint32_t bit = 1u << i;
        if (word & bit) {
            ++hold[i];
            if (hold[i] >= 8) held |= bit;
            if (hold[i] >= 26) {
                repeat |= bit;
                // Going back to 18 makes the next repeat come 8 frames later, so on frames 26, 34,
                // 42 and so on. The bit stays held, as 18 is still at least 8, and the counter
                // never grows past 26.
                hold[i] -= 8;
            }
        } else {
            hold[i] = 0;
        }
    }
    // Edges between the two words: with previous 0011 and word 0110 in binary, pressed is 0100 and
    // released is 0001. The bit set in both appears in neither.
    pressed = word & ~previous;
    released = previous & ~word;
}

void InputInf::setDefaultPadMap() {
    // The index is the map entry and the value the device button; -1 means no button, which the
    // pad readers skip.
    static constexpr int16_t kDefault[PAD_MAP_SIZE] = {0, 1, 2, 4, -1, -1, -1, -1, 3};
    std::memcpy(m_padMap, kDefault, sizeof m_padMap);
}

uint32_t keyWordFromScanCodes(const uint8_t (&table)[256]) { return keyWord(kScanKeys, table); }
uint32_t keyWordFromVirtualKeys(const uint8_t (&table)[256]) { return keyWord(kVirtualKeys, table); }

uint32_t padWordFromState(const platform::PadState& state, const int16_t (&map)[PAD_MAP_SIZE], int32_t sensitivityX,
                          int32_t sensitivityY) {
    uint32_t word = 0;
    for (const PadFunction& f : kPadFunctions) {
        const int button = map[f.entry];
        // The map comes from kiro.cfg: a button the device does not have
        // counts as none.
        if (button < 0 || button >= kPadDeviceButtons) continue;
        if (state.buttons[button] & platform::kPadButtonDown) word |= f.bit;
    }
    // The axes are centred on 0 with negative y as up, and the comparison is strict: with a
    // sensitivity of 500, x = 500 gives nothing and x = 501 gives right.
    if (state.x < -sensitivityX) word |= INPUT_LEFT;
    if (state.x > sensitivityX) word |= INPUT_RIGHT;
    if (state.y < -sensitivityY) word |= INPUT_UP;
    if (state.y > sensitivityY) word |= INPUT_DOWN;
    return word;
}

uint32_t padWordFromJoystick(const platform::JoystickPos& pos, const platform::JoystickCaps& caps,
                             const int16_t (&map)[PAD_MAP_SIZE]) {
    uint32_t word = 0;
    for (const PadFunction& f : kPadFunctions) {
        const int button = map[f.entry];
        // This also keeps a -1 entry out of the shift below, where a negative count is undefined.
        if (button < 0 || button >= kJoystickButtons) continue;
        if (pos.buttons & (1u << button)) word |= f.bit;
    }
    // The middle half of each axis counts as centred. For a range of 0 to 65535 the centre is
    // 32767 and the quarter 16383, so left is below 16384 and right above 49150.
    const uint32_t centreX = (caps.xMin + caps.xMax) / 2, quarterX = (caps.xMax - caps.xMin) / 4;
    const uint32_t centreY = (caps.yMin + caps.yMax) / 2, quarterY = (caps.yMax - caps.yMin) / 4;
    if (pos.x > centreX + quarterX) word |= INPUT_RIGHT;
    if (pos.x < centreX - quarterX) word |= INPUT_LEFT;
    if (pos.y > centreY + quarterY) word |= INPUT_DOWN;
    if (pos.y < centreY - quarterY) word |= INPUT_UP;
    return word;
}

// When the pad device is in use the joystick is not consulted, even if the device fails.
uint32_t readPadWord() {
    if (g_mother.hasFlag(MOTHER_DI_PAD) && g_mother.m_diPad) {
        platform::PadDevice& pad = *g_mother.m_diPad;
        if (pad.poll() != platform::kInputOk) {
            // Tries again only while the answer is still "lost"; success or another error ends the
            // loop, and the cap of 400 keeps a lost pad from hanging the frame. Either way this
            // call reports no input, and the next one polls again.
            for (int i = 0; i < 400; ++i)
                if (pad.acquire() != platform::kInputLost) break;
            return 0;
        }
        platform::PadState state;
        if (pad.getState(&state) != platform::kInputOk) return 0;
        return padWordFromState(state, g_input.m_padMap, g_mother.m_config.m_padSensitivity[0],
                                g_mother.m_config.m_padSensitivity[1]);
    }
    platform::JoystickPos pos;
    if (platform::getJoystickPos(0, &pos) != 0) return 0;
    return padWordFromJoystick(pos, g_joystickCaps, g_input.m_padMap);
}

// Meant to run once per frame: each call moves the current word to m_livePrev, so after a second
// call in the same frame a fresh press would be in both words and no longer show as an edge.
uint32_t updateInput() {
    uint32_t word = 0;
    // An inactive window silences the keyboard only; the pad is still read below.
    if (!applicationInactive()) {
        uint8_t table[256];
        if (g_mother.hasFlag(MOTHER_DI_KEYBOARD) && g_mother.m_diKeyboard) {
            // A failed read re-acquires the device and takes no keys this
            // frame.
            if (g_mother.m_diKeyboard->getState(table) != platform::kInputOk) g_mother.m_diKeyboard->acquire();
            else word = keyWordFromScanCodes(table);
        } else {
            platform::getVirtualKeyState(table);
            word = keyWordFromVirtualKeys(table);
        }
    }
    word |= readPadWord();
    // The old word must be saved before it is overwritten and updateLive called last, once both
    // words are in place.
    g_input.m_livePrev = g_input.m_live;
    g_input.m_live = word;
    g_input.updateLive();
    return word;
}

// Returns 0 when joystick 0 or 1 answers and 1 when neither does. The axis ranges are those of
// joystick 0, the one readPadWord reads.
int initGamepad() {
    platform::JoystickPos pos;
    if (platform::getJoystickPos(0, &pos) != 0 && platform::getJoystickPos(1, &pos) != 0) {
        g_log.print("Usable gamepad not found, unfortunately.\r\n");
        return 1;
    }
    if (platform::getJoystickCaps(0, &g_joystickCaps) != 0) g_joystickCaps = {};
    return 0;
}

// The result tells how to index the table: 1 means scan codes from the keyboard device, also when
// that read failed, and 2 means virtual keys. With 0 the window is inactive and the table is all
// zero.
int getKeyState(uint8_t (&table)[256]) {
    std::memset(table, 0, sizeof table);
    if (applicationInactive()) return 0;
    if (g_mother.hasFlag(MOTHER_DI_KEYBOARD) && g_mother.m_diKeyboard) {
        if (g_mother.m_diKeyboard->getState(table) != platform::kInputOk) g_mother.m_diKeyboard->acquire();
        return 1;
    }
    platform::getVirtualKeyState(table);
    return 2;
}

// Indexed by device button number, without the pad map. A failed read leaves the table zero, and
// unlike readPadWord this does not try to re-acquire the pad.
void getPadButtons(uint8_t (&table)[128]) {
    std::memset(table, 0, sizeof table);
    if (g_mother.hasFlag(MOTHER_DI_PAD) && g_mother.m_diPad) {
        platform::PadState state;
        if (g_mother.m_diPad->poll() == platform::kInputOk && g_mother.m_diPad->getState(&state) == platform::kInputOk)
            std::memcpy(table, state.buttons, sizeof table);
        return;
    }
    platform::JoystickPos pos;
    if (platform::getJoystickPos(0, &pos) != 0) return;
    // Spreads the joystick's button bits into bytes with the same down value as the pad device, so
    // callers test both alike.
    for (int i = 0; i < kJoystickButtons; ++i)
        if (pos.buttons & (1u << i)) table[i] = platform::kPadButtonDown;
}

void clearKeyboardState() {
    uint8_t table[256];
    platform::getVirtualKeyState(table);
    // Clears just the down bit and writes the other bits back as they were read.
    for (uint8_t& b : table) b &= static_cast<uint8_t>(~platform::kKeyDown);
    platform::setVirtualKeyState(table);
}
