// The script tester (see scripttest.hpp).
#include "game/menu/scripttest.hpp"

#include <cstdlib>
#include <new>

#include "core/fileio.hpp"
#include "core/input_words.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "game/menu/viewer_menu.hpp"
#include "script/spt.hpp"
#include "script/sptresource.hpp"

SptTestInf* g_sptTestInf = nullptr;
using namespace viewermenu;

// Either registration failing gives -1, and a calc failure skips the draw registration. A task
// that did register is taken out by removeTasks in the destructor.
int32_t SptTestInf::initialize() {
    if (!addCalcTask(onCalc, kCalcPriority, true) || !addDrawTask(onDraw, kDrawPriority, true)) return -1;
    return 0;
}

SptTestInf::~SptTestInf() {
    // The loader uses the image and the script set: it ends first.
    m_loader.stop();
    // The loader reads this list for the file name, so it may be emptied only after the stop
    // above.
    m_files.clear();
    removeTasks();
    // Deletion runs against the order of building: the script was created from the resource, and
    // the resource was given the image.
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

// Null also covers a load that failed or gave no subs. The sub row of onCalc and the "Ecl not
// load" text both rely on that null.
const char* SptTestInf::chosenSub() const {
    if (!m_resource || m_resource->subCount() == 0) return nullptr;
    const SptSubEntryInf* e = m_resource->subEntry(m_sub.m_index);
    return e ? e->name : nullptr;
}

// Started from the menu state only, after the state has become STATE_LOADING. In that state onCalc
// and onDraw leave the script, resource and sub cursor alone, so they can be replaced here without
// a lock.
uint32_t SptTestInf::loaderThread(void* arg) {
    auto* self = static_cast<SptTestInf*>(arg);
    const std::string name = fileAt(self->m_files, self->m_file);
    delete self->m_script;
    self->m_script = nullptr;
    delete self->m_resource;
    self->m_resource = nullptr;
    std::free(self->m_image);
    // The size goes back to 0 before the load, so a size from the previous file cannot be paired
    // with the new image.
    self->m_imageSize = 0;
    // The list comes from the folder on disk; the file itself from the
    // archive, by its base name.
    self->m_image = loadFile(name.c_str(), &self->m_imageSize, false);
    self->m_resource = new (std::nothrow) SptResourceInf();
    if (self->m_resource && self->m_image) self->m_resource->addScript(self->m_image, self->m_imageSize);
    const int32_t subs = self->m_resource ? self->m_resource->subCount() : 0;
    // The cursor's count stays at least 1: 5 subs give 5, none gives 1. With none, chosenSub still
    // returns null.
    self->m_sub = wrapping(subs > 0 ? subs : 1);
    // This must be the last write: once the main thread reads STATE_MENU it uses the resource and
    // the sub cursor again.
    self->m_state.store(STATE_MENU);
    return 0;
}

int32_t SptTestInf::onCalc(void* owner) {
    auto* self = static_cast<SptTestInf*>(owner);
    const uint32_t pressed = g_input.m_livePressed;
    const uint32_t keys = pressed | g_input.m_liveRepeat;
    switch (self->m_state.load()) {
    case STATE_START:
        listFiles(self->m_files, self->m_row, kRows, self->m_file, self->m_sub);
        self->m_state.store(STATE_MENU);
        return CHAIN_NEXT;
    case STATE_MENU:
        moveRow(self->m_row, keys);
        switch (self->m_row.m_index) {
        case 0:
            moveAcross(self->m_file, keys);
            if (!self->m_files.empty() && (pressed & kConfirm)) {
                // The state changes before the thread starts. The other way round, a quick loader
                // could store STATE_MENU first and have it overwritten, leaving the menu in the
                // loading state.
                self->m_state.store(STATE_LOADING);
                self->m_loader.start(loaderThread, self);
            }
            break;
        case 1:
            if (!self->chosenSub()) break;
            moveAcross(self->m_sub, keys);
            // A sub starts when confirm is released, while the file row acts on the press.
            if (g_input.m_liveReleased & kConfirm) {
                delete self->m_script;
                self->m_script = SptInf::create(self->m_resource, self->chosenSub());
                // If create gives no script, the menu simply stays.
                if (self->m_script) self->m_state.store(STATE_RUNNING);
            }
            break;
        default:
            if (pressed & kConfirm) g_mother.requestScene(SCENE_QUIT);
            break;
        }
        return CHAIN_NEXT;
    case STATE_RUNNING:
        // A negative result ends the run. Only the script is deleted; the resource and the sub
        // cursor stay, so the same sub can be run again without loading the file.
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
    // Read once, because the loader thread may change the state between the two comparisons below.
    const int32_t state = self->m_state.load();
    if (state == STATE_MENU) {
        text->m_color = kWhite;
        drawFileRow(*text, self->m_files, self->m_file);
        // Sub names come from outside too: printed as text.
        if (const char* sub = self->chosenSub())
            text->addFormatText(Vec3{42.0f, 26.0f, 0.0f}, "Ecl %s", sub);
        else
            text->addText("Ecl not load", Vec3{42.0f, 26.0f, 0.0f});
        drawQuitRow(*text, self->m_row);
    } else if (state == STATE_LOADING) {
        drawLoading(*text, 32.0f, self->m_files, self->m_file);
    }
    return CHAIN_NEXT;
}
