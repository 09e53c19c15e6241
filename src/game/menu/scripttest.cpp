// The script tester (see scripttest.hpp).
#include "game/menu/scripttest.hpp"

#include <cstdlib>
#include <new>

#include "core/fileio.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "platform/system/files.hpp"
#include "script/spt.hpp"
#include "script/sptresource.hpp"

SptTestInf* g_sptTestInf = nullptr;
const char* g_scriptFolder = "../../data";

namespace {

constexpr uint32_t kConfirm = INPUT_SHOT | INPUT_ENTER;
constexpr uint32_t kLoadingColor = 0xFFFF4040u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

MenuCursorInf wrapping(int32_t count) {
    MenuCursorInf c;
    c.m_count = count;
    c.m_wrap = 1;
    return c;
}

}  // namespace

int32_t SptTestInf::initialize() {
    if (!addCalcTask(onCalc, kCalcPriority, true) || !addDrawTask(onDraw, kDrawPriority, true)) return -1;
    return 0;
}

SptTestInf::~SptTestInf() {
    // The loader uses the image and the script set: it ends first.
    m_loader.stop();
    m_files.clear();
    removeTasks();
    delete m_script;
    m_script = nullptr;
    delete m_resource;
    m_resource = nullptr;
    std::free(m_image);
    m_image = nullptr;
    if (g_sprtCtrl) {
        g_sprtCtrl->releaseAnim(6);
        g_sprtCtrl->releaseAnim(5);
    }
}

const char* SptTestInf::chosenSub() const {
    if (!m_resource || m_resource->subCount() == 0) return nullptr;
    const SptSubEntryInf* e = m_resource->subEntry(m_sub.m_index);
    return e ? e->name : nullptr;
}

uint32_t SptTestInf::loaderThread(void* arg) {
    auto* self = static_cast<SptTestInf*>(arg);
    const int32_t i = self->m_file.m_index;
    const std::string name = i >= 0 && i < static_cast<int32_t>(self->m_files.size()) ? self->m_files[i] : "";
    delete self->m_script;
    self->m_script = nullptr;
    delete self->m_resource;
    self->m_resource = nullptr;
    std::free(self->m_image);
    self->m_imageSize = 0;
    // The list comes from the folder on disk; the file itself from the
    // archive, by its base name.
    self->m_image = loadFile(name.c_str(), &self->m_imageSize, false);
    self->m_resource = new (std::nothrow) SptResourceInf();
    if (self->m_resource && self->m_image) self->m_resource->addScript(self->m_image, self->m_imageSize);
    const int32_t subs = self->m_resource ? self->m_resource->subCount() : 0;
    self->m_sub = wrapping(subs > 0 ? subs : 1);
    self->m_state.store(STATE_MENU);
    return 0;
}

int32_t SptTestInf::onCalc(void* owner) {
    auto* self = static_cast<SptTestInf*>(owner);
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    switch (self->m_state.load()) {
    case STATE_START:
        self->m_files = platform::listDir(g_scriptFolder, kScriptPattern);
        self->m_row = wrapping(kRows);
        self->m_file = wrapping(static_cast<int32_t>(self->m_files.size()));
        self->m_sub = wrapping(1);
        self->m_state.store(STATE_MENU);
        return CHAIN_NEXT;
    case STATE_MENU:
        if (keys & INPUT_DOWN)
            self->m_row.move(1);
        else if (keys & INPUT_UP)
            self->m_row.move(-1);
        switch (self->m_row.m_index) {
        case 0:
            if (keys & INPUT_RIGHT)
                self->m_file.move(1);
            else if (keys & INPUT_LEFT)
                self->m_file.move(-1);
            if (!self->m_files.empty() && (pressed & kConfirm)) {
                self->m_state.store(STATE_LOADING);
                self->m_loader.start(loaderThread, self);
            }
            break;
        case 1:
            if (!self->chosenSub()) break;
            if (keys & INPUT_RIGHT)
                self->m_sub.move(1);
            else if (keys & INPUT_LEFT)
                self->m_sub.move(-1);
            if (g_input.m_liveReleased & kConfirm) {
                delete self->m_script;
                self->m_script = SptInf::create(self->m_resource, self->chosenSub());
                if (self->m_script) self->m_state.store(STATE_RUNNING);
            }
            break;
        default:
            if (pressed & kConfirm) g_mother.requestScene(SCENE_QUIT);
            break;
        }
        return CHAIN_NEXT;
    case STATE_RUNNING:
        if (!self->m_script || self->m_script->run(1.0f) < 0) {
            delete self->m_script;
            self->m_script = nullptr;
            self->m_state.store(STATE_MENU);
        }
        return CHAIN_NEXT;
    default: return CHAIN_NEXT;  // loading: the loader ends the state
    }
}

int32_t SptTestInf::onDraw(void* owner) {
    auto* self = static_cast<SptTestInf*>(owner);
    AsciiInf* text = g_asciiInf;
    if (!text) return CHAIN_NEXT;
    using platform::Vec3;
    text->addText("Spt Test\n", Vec3{0.0f, 0.0f, 0.0f});
    const int32_t state = self->m_state.load();
    if (state == STATE_MENU) {
        text->m_color = kWhite;
        const int32_t f = self->m_file.m_index;
        // File and sub names come from outside: printed as text.
        if (self->m_files.empty() || f < 0 || f >= static_cast<int32_t>(self->m_files.size()))
            text->addText("File not found.", Vec3{42.0f, 16.0f, 0.0f});
        else
            text->addFormatText(Vec3{42.0f, 16.0f, 0.0f}, "File %s", self->m_files[f].c_str());
        if (const char* sub = self->chosenSub())
            text->addFormatText(Vec3{42.0f, 26.0f, 0.0f}, "Ecl %s", sub);
        else
            text->addText("Ecl not load", Vec3{42.0f, 26.0f, 0.0f});
        text->addText("Quit", Vec3{42.0f, 36.0f, 0.0f});
        text->addText(">", Vec3{32.0f, 16.0f + 10.0f * static_cast<float>(self->m_row.m_index), 0.0f});
    } else if (state == STATE_LOADING) {
        const int32_t f = self->m_file.m_index;
        text->m_color = kLoadingColor;
        text->addFormatText(Vec3{32.0f, 16.0f, 0.0f}, "Loading %s",
                            f >= 0 && f < static_cast<int32_t>(self->m_files.size()) ? self->m_files[f].c_str() : "");
        text->m_color = kWhite;
    }
    return CHAIN_NEXT;
}
