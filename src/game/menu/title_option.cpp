// The options screen (music and effect volumes, defaults) and the key
// configuration of the pad buttons. Changes reach the configuration record
// at once; the program writes it to kiro.cfg at exit.
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "game/menu/title.hpp"
#include "game/menu/title_common.hpp"

using namespace titlemenu;

// Drives two title screens, each as steps kept in m_subState: 0 builds the menu, 1 waits for it to
// open, 2 takes input, and 4 waits ten frames before deleting the script and changing state. The
// option screen writes volumes straight into g_mother.m_config, and applyVolumes passes them on to
// the sound control and the digits. The key screen works on a copy, m_keys, which reaches
// g_input.m_padMap and the configuration only when its back item is confirmed. Both screens share
// m_cursor, so the option screen pushes it before handing over and the key screen pops it on
// return.
TitlePadReader g_titlePadButtons = getPadButtons;

namespace {

constexpr int32_t kScriptOptionMenu = 1;
constexpr int32_t kScriptKeyMenu = 2;
constexpr int32_t kOptionItems = 5;
constexpr int32_t kKeyItems = 7;
constexpr int32_t kItemMusic = 0, kItemSe = 1, kItemKeys = 2, kItemDefaults = 3, kItemBack = 4;
constexpr int32_t kKeyReset = 5, kKeyBack = 6;
constexpr int32_t kVolumeStep = 5;
constexpr int32_t kDigitSprite = 44;
constexpr int32_t kDigitShadowSprite = 55;
constexpr int32_t kPadButtons = 31;  // buttons 0-30 can be assigned

// The pad-map entries the key configuration edits, in item order.
constexpr int kKeyMapEntries[TitleInf::kKeyEntries] = {kPadMapShot, kPadMapBomb, kPadMapFocus, kPadMapPause,
                                                      kPadMapSkip};

// Opens a menu of `count` items on its first item.
void openMenu(TitleInf& title, int32_t script, int32_t count) {
    // m_wrap is not set here, so the menu keeps whatever wrapping the cursor had before.
    title.m_cursor.m_count = count;
    title.m_cursor.m_index = 0;
    title.m_cursor.m_disabledCount = 0;
    title.m_menuScript = script;
    title.createScript(script);
}

// The sum is taken in a signed 32-bit value and then clamped to 0-100, so a byte volume cannot
// wrap when stepped: 3 with -5 gives -2 and becomes 0, 98 with +5 gives 103 and becomes 100. The
// result always fits the uint8_t it is cast back to.
int32_t stepVolume(int32_t volume, int32_t delta) {
    volume += delta;
    if (volume < 0) volume = 0;
    if (volume > 100) volume = 100;
    return volume;
}

}  // namespace

// Must follow each change of a configured volume, since neither the sound control nor the digits
// read the configuration by themselves. The child sprites belong to the option script, so that
// script is created first.
void TitleInf::applyVolumes() {
    ConfigInf& cfg = g_mother.m_config;
    g_soundCtrl.m_musicVolume = cfg.m_musicVolume;
    g_soundCtrl.addSoundQueue(SOUND_CMD_VOLUME, "SetVol", 0);
    g_soundCtrl.m_seVolume = cfg.m_seVolume;
    // Children 29-31 / 33-35 the music volume, 37-39 / 41-43 the effects';
    // a leading zero is not shown.
    const int32_t values[2] = {cfg.m_musicVolume, cfg.m_seVolume};
    for (int32_t v = 0; v < 2; ++v) {
        const int32_t value = values[v] > 999 ? 999 : values[v];
        const int32_t digits[3] = {value / 100, value / 10 % 10, value % 10};
        for (int32_t k = 0; k < 3; ++k) {
            // The units digit is always shown, so volume 0 reads as a single 0. For 80 the digits
            // are 0, 8, 0 and only the hundreds place is hidden.
            const bool shown = k == 2 || (k == 1 && value >= 10) || (k == 0 && value >= 100);
            // The effects' tens digit, for example, is 29 + 8 + 1 = child 38, with its shadow four
            // further on at 42.
            const int32_t base = 29 + 8 * v + k;
            setChildSprite(kScriptOptionMenu, base, kDigitSprite + digits[k], shown);
            setChildSprite(kScriptOptionMenu, base + 4, kDigitShadowSprite + digits[k], shown);
        }
    }
}

// Items before the cursor get interrupt 30, the cursor's item and those
// after it 31; a volume item's digits go with their item.
void TitleInf::updateOptionItems() {
    // With the cursor on item 2, items 0 and 1 get 30 and items 2 to 4 get 31. Call it again after
    // any change of m_cursor.m_index, or the items keep the look of the old position.
    for (int32_t i = 0; i < kOptionItems; ++i) {
        const int32_t n = i < m_cursor.m_index ? 30 : 31;
        interruptChild(kScriptOptionMenu, 19 + i, n);
        interruptChild(kScriptOptionMenu, 24 + i, n);
        // The digit children are found with 8 * i, which works because the two volume items are
        // items 0 and 1.
        if (i != kItemMusic && i != kItemSe) continue;
        for (int32_t k = 0; k < 3; ++k) {
            interruptChild(kScriptOptionMenu, 29 + 8 * i + k, n);
            interruptChild(kScriptOptionMenu, 33 + 8 * i + k, n);
        }
    }
}

void TitleInf::runOption() {
    ConfigInf& cfg = g_mother.m_config;
    const uint32_t pressed = g_input.m_livePressed;
    // Volume steps also answer to key repeat, so holding a direction keeps changing the value;
    // confirm and cancel below look at new presses only.
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    switch (m_subState) {
    case 0:
        openMenu(*this, kScriptOptionMenu, kOptionItems);
        applyVolumes();
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() >= 7) {
            setSubState(2);
            showChoice(kScriptOptionMenu, 17);
            updateOptionItems();
        }
        return;
    case 2: {
        if (moveCursor(m_cursor, pressed, g_input.m_liveRepeat)) {
            showChoice(kScriptOptionMenu, 7);
            updateOptionItems();
        }
        const int32_t item = m_cursor.m_index;
        // While the cursor rests on the effect volume a sample sounds every 60 frames. Count 0 is
        // excluded because 0 % 60 is also 0, and changed() keeps a timer that stands still on a
        // multiple from playing it again.
        if (item == kItemSe && m_timer.current() > 0 && m_timer.current() % 60 == 0 && m_timer.changed())
            playSE(kSeSample);
        if (item == kItemMusic || item == kItemSe) {
            uint8_t& volume = item == kItemMusic ? cfg.m_musicVolume : cfg.m_seVolume;
            if (keys & INPUT_LEFT) {
                volume = static_cast<uint8_t>(stepVolume(volume, -kVolumeStep));
                applyVolumes();
            } else if (keys & INPUT_RIGHT) {
                volume = static_cast<uint8_t>(stepVolume(volume, kVolumeStep));
                applyVolumes();
            }
        }
        const bool cancel = (pressed & kCancel) != 0;
        // Cancel on another item only moves the cursor to the back item; it takes a second cancel
        // there to leave. Past this block a cancel can therefore only mean the back item.
        if (cancel && item != kItemBack) {
            playSE(kSeCancel);
            m_cursor.m_index = kItemBack;
            showChoice(kScriptOptionMenu, 7);
            updateOptionItems();
            return;
        }
        if (!cancel && !(pressed & kConfirm)) return;
        if (item == kItemKeys) {
            interruptScript(kScriptOptionMenu, 6);
            playSE(kSeConfirm);
            setSubState(4);
        } else if (item == kItemDefaults) {
            // Only the volumes and the hints value are reset; the pad map is left alone.
            cfg.m_musicVolume = 100;
            cfg.m_seVolume = 80;
            cfg.m_hints = 0;
            applyVolumes();
            playSE(kSeConfirm);
        } else if (item == kItemBack) {
            interruptScript(kScriptOptionMenu, 6);
            playSE(kSeCancel);
            setSubState(4);
        }
        return;
    }
    case 4:
        if (m_timer.current() < 10) return;
        deleteScript(kScriptOptionMenu);
        // The cursor does not move during step 4, so its index still tells which item closed the
        // menu. It is pushed before the key screen's openMenu overwrites it.
        if (m_cursor.m_index == kItemKeys) {
            m_cursor.push();
            setState(TITLE_KEYCONFIG);
        } else {
            setState(TITLE_MAIN);
            m_cursor.pop();
        }
        return;
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Key configuration

void TitleInf::showKeys() {
    // Draws m_keys, not the map in use. Each button number takes two digits, each on a pair of
    // children: button 12 puts sprite 45 on the tens and 46 on the units, and button 5 shows as
    // 05. A negative entry is hidden, with 0 standing in so that the sprite numbers stay in range.
    for (int32_t k = 0; k < kKeyEntries; ++k) {
        const int32_t button = m_keys[k] < 0 ? 0 : m_keys[k] % 100;
        const bool shown = m_keys[k] >= 0;
        setChildSprite(kScriptKeyMenu, 59 + 2 * k, kDigitSprite + button / 10, shown);
        setChildSprite(kScriptKeyMenu, 60 + 2 * k, kDigitSprite + button / 10, shown);
        setChildSprite(kScriptKeyMenu, 69 + 2 * k, kDigitSprite + button % 10, shown);
        setChildSprite(kScriptKeyMenu, 70 + 2 * k, kDigitSprite + button % 10, shown);
    }
}

void TitleInf::runKeyConfig() {
    const uint32_t pressed = g_input.m_livePressed;
    // Overwrites the edited copy with the map in use, which discards unconfirmed changes. It
    // serves for opening, for the reset item and for cancelling.
    auto reload = [this] {
        for (int32_t k = 0; k < kKeyEntries; ++k) m_keys[k] = g_input.m_padMap[kKeyMapEntries[k]];
    };
    switch (m_subState) {
    case 0:
        openMenu(*this, kScriptKeyMenu, kKeyItems);
        reload();
        showKeys();
        setSubState(1);
        return;
    case 1:
        if (m_timer.current() >= 6) {
            setSubState(2);
            showChoice(kScriptKeyMenu, 17);
        }
        return;
    case 2: {
        if (moveCursor(m_cursor, pressed, g_input.m_liveRepeat)) {
            showChoice(kScriptKeyMenu, 7);
        }
        const int32_t item = m_cursor.m_index;
        // Items 0 to 4 are the editable entries, in the order of kKeyMapEntries, so the item
        // number indexes m_keys directly.
        if (item < kKeyEntries && g_titlePadButtons) {
            uint8_t buttons[128];
            g_titlePadButtons(buttons);
            for (int32_t b = 0; b < kPadButtons; ++b) {
                if (!(buttons[b] & 0x80)) continue;
                // The pad state is read as held, not as newly pressed; without this test a held
                // button would redraw and sound on every frame.
                if (m_keys[item] != b) {
                    // A button already used by another entry is swapped rather than doubled. With
                    // entries 0 and 1 on buttons 0 and 1, pressing button 1 on entry 0 gives entry
                    // 1 button 0 and entry 0 button 1. The swap must come before m_keys[item] is
                    // overwritten.
                    for (int32_t k = 0; k < kKeyEntries; ++k)
                        if (k != item && m_keys[k] == b) m_keys[k] = m_keys[item];
                    m_keys[item] = static_cast<int16_t>(b);
                    showKeys();
                    playSE(kSeConfirm);
                }
                // Only the lowest-numbered held button counts in a frame.
                break;
            }
        }
        if ((pressed & kCancel) && item == kKeyBack) {
            reload();
            interruptScript(kScriptKeyMenu, 6);
            playSE(kSeCancel);
            setSubState(4);
        } else if ((pressed & kConfirm) && item == kKeyReset) {
            // Reset goes back to the map in use since the last confirmed change, not to built-in
            // defaults.
            reload();
            showKeys();
            playSE(kSeConfirm);
        } else if ((pressed & kConfirm) && item == kKeyBack) {
            // The edited entries go into the live map first, because the loop below copies that
            // whole map, including entries this screen does not edit, into the configuration.
            for (int32_t k = 0; k < kKeyEntries; ++k) g_input.m_padMap[kKeyMapEntries[k]] = m_keys[k];
            for (int i = 0; i < PAD_MAP_SIZE; ++i) g_mother.m_config.m_padMap[i] = g_input.m_padMap[i];
            playSE(kSeCancel);
            interruptScript(kScriptKeyMenu, 6);
            setSubState(4);
        }
        return;
    }
    case 4:
        if (m_timer.current() < 10) return;
        deleteScript(kScriptKeyMenu);
        setState(TITLE_OPTION);
        m_cursor.pop();
        return;
    default: return;
    }
}
