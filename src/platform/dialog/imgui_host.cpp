/*
 * Shows dialogs, message boxes and a folder chooser in SDL windows, each with its own OpenGL and
 * ImGui context. One loop, runUntil, takes events, plays an injected step, draws all windows,
 * hands the front window's stored input to its dialog, then runs timers; a box or chooser opens
 * one more window and runs the same loop nested inside its caller. The last window in the list is
 * the front one and the only one that takes input. Drawing a dialog only queues its clicks and
 * edits, so its procedure can safely open further windows once the frame is finished.
 */
#include "platform/dialog/imgui_host.hpp"

#include <epoxy/gl.h>

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <numbers>

#include "platform/dialog/folder_chooser.hpp"
#include "platform/gfx/png_write.hpp"
#include "platform/gfx/window.hpp"
#include "platform/text/text_font.hpp"

namespace platform {

namespace {

// makeContext tries these in order and takes the first that exists and loads; when none does,
// ImGui's built-in font is used.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};
// Pixel height of the dialog font: about the size of a classic 8-point
// dialog font on a 96-dpi screen.
constexpr float kFontPixels = 13.0f;
constexpr int kBeepRate = 44100;  // frames a second of the beep's tone
// The log view's fixed-width face, so that text laid out in columns (the
// patcher's failure banner) keeps them; a pixel smaller, so that a line of
// 53 characters fits the patcher's log without wrapping.
constexpr float kLogFontPixels = 12.0f;

// The log view's face as fontconfig finds it: Liberation Mono, else the
// fixed-pitch fallback; empty when there is none.
std::string logFontFile() {
    TextFont font;
    FontSpec wanted;
    wanted.face = "Liberation Mono";
    wanted.height = static_cast<int>(kLogFontPixels);
    wanted.pitchAndFamily = kFixedPitch | kFamilyModern;
    return font.create(wanted) == 0 ? font.file() : std::string();
}

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
// Hides the frame line behind a group box caption, so it has to equal the window background set in
// applyStyle and the clear colour in render.
constexpr ImU32 kFaceColor = rgb(240, 240, 240);
constexpr ImU32 kFrameColor = rgb(160, 160, 160);
constexpr ImU32 kAccentColor = rgb(0, 120, 215);

// Style colours are float vectors, while draw lists take the packed form that rgb makes.
ImVec4 colour(int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); }

// Decides which part of HostWindow is in use and how keys, close requests and drawing are handled.
enum class WindowKind { Dialog, Box, Chooser };

// User input seen while drawing a dialog; handed to the dialog after the
// frame, when the procedure may open message boxes of its own.
struct PendingInput {
    // Click uses id, Trackbar id and value, Type id and text, Key only key, and Close none of
    // them.
    enum class Kind { Click, Trackbar, Type, Key, Close };
    PendingInput(Kind k, int i = DLG_NO_ID, int32_t v = 0, std::string t = {}, DialogKey dk = DialogKey::Enter)
        : kind(k), id(i), value(v), text(std::move(t)), key(dk) {}
    Kind kind;
    int id = DLG_NO_ID;
    int32_t value = 0;
    std::string text;
    DialogKey key = DialogKey::Enter;
};

// State of a message box. A button, a key or a close request sets result, and the loop started by
// messageBox ends once it is no longer 0.
struct BoxState {
    std::string text;
    MessageIcon icon = MessageIcon::Information;
    MessageButtons buttons = MessageButtons::Ok;
    int focus = 0;   // focused button
    int result = 0;  // 0 while open
};

// State of the folder chooser. selected is an index into the chooser's entries, so it goes back to
// -1 after each walk that replaces them.
struct ChooserState {
    std::unique_ptr<FolderChooser> chooser;
    std::string title;
    int selected = -1;
    int result = 0;  // 0 while open, 1 accepted, -1 cancelled
};

// One window with everything it needs. After a failed opening some of the handles are still null,
// so closeWindow tests each before releasing it.
struct HostWindow {
    WindowKind kind = WindowKind::Dialog;
    SDL_Window* sdl = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    uint32_t sdlId = 0;
    // Set only when both ImGui backends have started; closeWindow shuts the two down together or
    // not at all.
    bool backendsUp = false;
    // Dialog base units in pixels: average character width and line height.
    float baseX = 6, baseY = 13;
    ImFont* logFont = nullptr;  // the log view's fixed-width face; none: the dialog font
    float unitX() const { return baseX / 4.0f; }
    float unitY() const { return baseY / 8.0f; }
    int width = 0, height = 0;

    // Null for boxes and choosers. Not owned: a modal dialog lives in runModal, a modeless one in
    // Impl::modeless.
    Dialog* dialog = nullptr;
    // Filled by key and close events and by drawDialog, emptied by dispatch.
    std::vector<PendingInput> pending;
    // For each control, the scrollSerial that the log view last followed.
    std::vector<uint32_t> lastScroll;
    // The focus index seen in the last frame. -2 matches no index, not even the -1 for no focus,
    // so the first frame counts as a change of focus.
    int lastFocus = -2;
    // A request for one frame: the edit that has just received the dialog's focus takes ImGui's
    // keyboard focus and clears this.
    bool focusEdit = false;
    // A pointer position set by injected input, until the real mouse moves.
    ImVec2 injectedMouse;
    bool hasInjectedMouse = false;

    BoxState box;
    ChooserState chooser;
};

std::string withoutCarriageReturns(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

// Breaks text into lines no wider than width, at spaces as a desktop
// dialog does (ImGui's own wrapping also breaks after punctuation). Each
// '\n' starts a new line; a word wider than the line gets a line of its own.
std::vector<std::string> wrapLines(ImFont* font, const std::string& text, float width) {
    std::vector<std::string> lines;
    auto measure = [&](const std::string& s) { return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, s.c_str()).x; };
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Text with "\r\n" line ends leaves the '\r' at the end of each paragraph; it must not be
        // measured or drawn.
        if (!para.empty() && para.back() == '\r') para.pop_back();
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            // The next word with the spaces before it.
            size_t j = i;
            while (j < para.size() && para[j] == ' ') ++j;
            while (j < para.size() && para[j] != ' ') ++j;
            std::string piece = para.substr(i, j - i);
            // With room for four characters, "aa bb" is read as "aa" and " bb"; together they are
            // too wide, so "aa" becomes a line and the next one starts with "bb", without its
            // leading space. An empty line takes any piece, which is why an overlong word cannot
            // loop here for ever.
            if (!line.empty() && measure(line + piece) > width) {
                lines.push_back(line);
                size_t k = piece.find_first_not_of(' ');
                piece = k == std::string::npos ? std::string() : piece.substr(k);
                line.clear();
            }
            line += piece;
            i = j;
        }
        // Also reached for an empty paragraph, so blank lines are kept: "a\n\nb" gives three
        // lines, and an empty text gives one empty line.
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The width of the widest line, and one font height for each line with no gap between. drawLines
// steps by the same height, so a box sized from this holds what is drawn.
ImVec2 wrappedSize(ImFont* font, const std::vector<std::string>& lines) {
    float w = 0;
    for (const std::string& l : lines) w = std::max(w, font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, l.c_str()).x);
    return ImVec2(w, font->FontSize * static_cast<float>(lines.size()));
}

// Places each line itself, because ImGui would otherwise add its item spacing between them and the
// text would outgrow wrappedSize.
void drawLines(const std::vector<std::string>& lines, ImVec2 at) {
    const float h = ImGui::GetFontSize();
    for (size_t i = 0; i < lines.size(); ++i) {
        ImGui::SetCursorPos(ImVec2(at.x, at.y + h * static_cast<float>(i)));
        ImGui::TextUnformatted(lines[i].c_str());
    }
}

// One pixel drawn, one left out, along all four edges. b lies just outside the rectangle: the
// bottom row is at b.y - 1 and the right column at b.x - 1.
void dottedRect(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 col) {
    for (float x = a.x; x < b.x; x += 2) {
        dl->AddRectFilled(ImVec2(x, a.y), ImVec2(x + 1, a.y + 1), col);
        dl->AddRectFilled(ImVec2(x, b.y - 1), ImVec2(x + 1, b.y), col);
    }
    for (float y = a.y; y < b.y; y += 2) {
        dl->AddRectFilled(ImVec2(a.x, y), ImVec2(a.x + 1, y + 1), col);
        dl->AddRectFilled(ImVec2(b.x - 1, y), ImVec2(b.x, y + 1), col);
    }
}

// Works on the current ImGui context, so the caller has to make the window's context current
// first. The window padding and border are zero because the dialogs place each control by its own
// pixel position.
void applyStyle() {
    ImGuiStyle& st = ImGui::GetStyle();
    ImGui::StyleColorsLight(&st);
    st.WindowPadding = ImVec2(0, 0);
    st.WindowRounding = 0;
    st.WindowBorderSize = 0;
    st.ChildRounding = 0;
    st.ChildBorderSize = 1;
    st.FrameRounding = 0;
    st.FrameBorderSize = 1;
    st.FramePadding = ImVec2(4, 2);
    st.ItemSpacing = ImVec2(4, 4);
    st.ItemInnerSpacing = ImVec2(5, 4);
    st.ScrollbarRounding = 0;
    st.ScrollbarSize = 15;
    st.GrabRounding = 0;
    st.DisabledAlpha = 0.45f;
    ImVec4* c = st.Colors;
    c[ImGuiCol_Text] = colour(0, 0, 0);
    c[ImGuiCol_TextDisabled] = colour(109, 109, 109);
    c[ImGuiCol_WindowBg] = colour(240, 240, 240);
    // Child windows are transparent by default; the log view pushes white for itself.
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_Border] = colour(122, 122, 122);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = colour(255, 255, 255);
    c[ImGuiCol_FrameBgHovered] = colour(255, 255, 255);
    c[ImGuiCol_FrameBgActive] = colour(255, 255, 255);
    c[ImGuiCol_CheckMark] = colour(32, 32, 32);
    c[ImGuiCol_Button] = colour(225, 225, 225);
    c[ImGuiCol_ButtonHovered] = colour(229, 241, 251);
    c[ImGuiCol_ButtonActive] = colour(204, 228, 247);
    c[ImGuiCol_Header] = colour(204, 232, 255);
    c[ImGuiCol_HeaderHovered] = colour(229, 243, 255);
    c[ImGuiCol_HeaderActive] = colour(204, 232, 255);
    c[ImGuiCol_PlotHistogram] = colour(6, 176, 37);
    c[ImGuiCol_ScrollbarBg] = colour(240, 240, 240);
    c[ImGuiCol_ScrollbarGrab] = colour(205, 205, 205);
    c[ImGuiCol_ScrollbarGrabHovered] = colour(166, 166, 166);
    c[ImGuiCol_ScrollbarGrabActive] = colour(96, 96, 96);
    c[ImGuiCol_TextSelectedBg] = colour(0, 120, 215);
    // The selection is drawn over the field, so it is made translucent.
    c[ImGuiCol_TextSelectedBg].w = 0.35f;
}

}  // namespace

// All state of the host. Apart from wake, which worker threads reach through the change listener,
// its methods belong to the thread that drives the dialogs.
struct ImGuiDialogHost::Impl {
    // One step of simulated input. Move, Down and Up use x and y, KeyDown and KeyUp use key, Text
    // uses text, and Close needs nothing more.
    struct Injected {
        enum class Kind { Move, Down, Up, KeyDown, KeyUp, Text, Close };
        Injected(Kind k, int px = 0, int py = 0) : kind(k), x(px), y(py) {}
        Kind kind;
        int x = 0, y = 0;
        DialogKey key = DialogKey::Enter;
        std::string text;
    };

    bool videoReady = false;
    std::string unavailable;  // why videoReady is false
    uint32_t wakeEvent = 0;
    // True while a wake event is waiting in SDL's queue. Many changes from a worker between two
    // frames thus cost a single event.
    std::atomic<bool> wakePending{false};
    std::vector<std::unique_ptr<HostWindow>> windows;  // the front window last
    // Owns the modeless dialogs. A destroyed one stays here until runMessageLoop finishes, because
    // its procedure may still be running when it is destroyed and callers may hold its pointer.
    std::vector<std::unique_ptr<Dialog>> modeless;
    std::function<void(Dialog*, int)> hook;
    std::deque<Injected> injected;
    // Counts the passes of the loop, nested loops included; the frame hook receives it.
    int frame = 0;
    // Frames still to be drawn without waiting for events. ImGui answers input over several
    // frames, so each event asks for at least three.
    int busyFrames = 0;
    // Milliseconds until the earliest timer of the open dialogs, -1 when none runs; waitBudget
    // keeps the wait for events within it.
    int64_t nextTimerMs = -1;
    bool quit = false;
    int quitCode = 0;
    uint32_t beepDevice = 0;  // SDL_AudioDeviceID, opened at the first beep

    Impl() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            unavailable = std::string("no display can be opened (") + SDL_GetError() + ")";
            return;
        }
        // A dialog nobody sees would wait for its answer for ever.
        unavailable = noDisplayReason();
        if (unavailable.empty()) {
            wakeEvent = SDL_RegisterEvents(1);
            // SDL returns the largest 32-bit value when no event type is left to register.
            videoReady = wakeEvent != static_cast<uint32_t>(-1);
            if (!videoReady) unavailable = "no events can be registered";
        }
        // The destructor gives the video subsystem back only when videoReady is set, so a start
        // that fails after SDL was opened has to return it here.
        if (!videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Windows go first, because closeWindow still calls into the dialog a window shows; only then
    // may the modeless dialogs be freed. The video subsystem goes last, since closing windows
    // needs it.
    ~Impl() {
        while (!windows.empty()) closeWindow(windows.back().get());
        for (auto& d : modeless) d->setChangeListener(nullptr);
        modeless.clear();
        if (beepDevice != 0) {
            SDL_CloseAudioDevice(beepDevice);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        if (videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The beep is a short tone of the sound device, queued so that the
    // dialog goes on at once: a higher one for the simple beep, a lower and
    // longer one for the stop sound, faded in and out against clicks.
    void beep(Beep kind) {
        // The device is opened once and kept until the destructor. After a failure the audio
        // subsystem is given back and beepDevice stays 0, so the next beep tries again.
        if (beepDevice == 0) {
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
            SDL_AudioSpec want{};
            want.freq = kBeepRate;
            want.format = AUDIO_S16SYS;
            want.channels = 1;
            want.samples = 1024;
            beepDevice = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
            if (beepDevice == 0) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                return;
            }
        }
        const bool stop = kind == Beep::Stop;
        const double hz = stop ? 440.0 : 880.0;
        // The stop sound has 44100 * 250 / 1000 = 11025 frames and the simple beep 5292. The fade
        // is 220 frames at either end.
        const int frames = kBeepRate * (stop ? 250 : 120) / 1000;
        const int fade = kBeepRate * 5 / 1000;
        std::vector<int16_t> tone(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            // Rises from 0 at the first frame to 1 after the fade and falls back to 0 at the last
            // one; frame 110 of a fade of 220 has half the loudness.
            const double edge = std::min({1.0, static_cast<double>(i) / fade, static_cast<double>(frames - 1 - i) / fade});
            tone[static_cast<size_t>(i)] =
                static_cast<int16_t>(8000.0 * edge * std::sin(2.0 * std::numbers::pi * hz * i / kBeepRate));
        }
        // Drops what is left of an earlier beep, so that quick beeps replace one another and do
        // not queue up.
        SDL_ClearQueuedAudio(beepDevice);
        SDL_QueueAudio(beepDevice, tone.data(), static_cast<uint32_t>(tone.size() * sizeof tone[0]));
        // SDL opens audio devices paused; without this the queued tone would not sound.
        SDL_PauseAudioDevice(beepDevice, 0);
    }

    // The window that takes input, null when none is open.
    HostWindow* front() const { return windows.empty() ? nullptr : windows.back().get(); }

    // Null once the dialog's window has been closed. It compares addresses without reading d, so
    // it can also test a dialog that may be gone.
    HostWindow* windowOf(const Dialog* d) const {
        for (auto& w : windows)
            if (w->kind == WindowKind::Dialog && w->dialog == d) return w.get();
        return nullptr;
    }

    // May run on any thread, so it touches no window and no ImGui state. The exchange lets only
    // the first caller push an event; handleEvent clears the flag when that event arrives.
    void wake() {
        if (!videoReady || wakePending.exchange(true)) return;
        SDL_Event e{};
        e.type = wakeEvent;
        SDL_PushEvent(&e);
    }

    // ---- windows ----

    // Creates the ImGui context with the dialog font and measures the base
    // units, so that the window's size can follow from them.
    void makeContext(HostWindow& w) {
        w.imgui = ImGui::CreateContext();
        ImGui::SetCurrentContext(w.imgui);
        ImGuiIO& io = ImGui::GetIO();
        // Nothing is written beside the program: the dialog tool runs in the
        // folder of the file it edits.
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        ImFont* font = nullptr;
        for (const char* file : kFontFiles) {
            std::error_code ec;
            if (!std::filesystem::exists(file, ec)) continue;
            font = io.Fonts->AddFontFromFileTTF(file, kFontPixels);
            if (font) break;
        }
        if (!font) font = io.Fonts->AddFontDefault();
        const std::string logFile = logFontFile();
        // Loaded after the dialog font on purpose: fontOf takes the first font of the atlas as the
        // dialog font, and ImGui uses the first one by default.
        w.logFont = logFile.empty() ? nullptr : io.Fonts->AddFontFromFileTTF(logFile.c_str(), kLogFontPixels);
        io.Fonts->Build();
        // The horizontal base unit is the average width of the letters,
        // rounded; the vertical one the line height.
        const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        float w52 = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, letters).x;
        // The string has 52 letters, so w52 / 26 is twice the average width; adding 1, halving and
        // rounding down rounds the average to the nearest pixel. A width of 338 gives 13, then 14
        // / 2 = 7, for an average of 6.5.
        w.baseX = std::floor((w52 / 26.0f + 1.0f) / 2.0f);
        w.baseY = std::ceil(font->FontSize);
        applyStyle();
    }

    // The dialog font of w, usable before the window has drawn a frame. It leaves w's ImGui
    // context current.
    ImFont* fontOf(HostWindow& w) {
        ImGui::SetCurrentContext(w.imgui);
        return ImGui::GetIO().Fonts->Fonts[0];
    }

    // Opens the SDL window and GL context for w at the given pixel size,
    // centred over the window in front (or the screen). False on failure
    // (w is then cleaned up by closeWindow).
    bool openWindow(HostWindow& w, const std::string& title, int width, int height) {
        w.width = width;
        w.height = height;
        int x = static_cast<int>(SDL_WINDOWPOS_CENTERED), y = static_cast<int>(SDL_WINDOWPOS_CENTERED);
        // adopt adds w to the list only after this call, so the front window here is still the one
        // that w will cover.
        if (HostWindow* owner = front()) {
            int ox, oy, ow, oh;
            SDL_GetWindowPosition(owner->sdl, &ox, &oy);
            SDL_GetWindowSize(owner->sdl, &ow, &oh);
            // An owner at 100 that is 400 wide puts a window 200 wide at 100 + 100 = 200. A window
            // 900 wide would land at -150 and is moved to 0, so that its left edge and the start
            // of its title stay on the screen.
            x = std::max(0, ox + (ow - width) / 2);
            y = std::max(0, oy + (oh - height) / 2);
        }
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before. Version 3.3 core is what the "#version 330" shaders below need.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        // Created hidden, so that a dialog's Init can fill its controls before the user sees them;
        // show reveals it.
        w.sdl = SDL_CreateWindow(title.c_str(), x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w.sdl) return false;
        w.sdlId = SDL_GetWindowID(w.sdl);
        w.gl = SDL_GL_CreateContext(w.sdl);
        if (!w.gl) return false;
        SDL_GL_MakeCurrent(w.sdl, w.gl);
        SDL_GL_SetSwapInterval(1);
        ImGui::SetCurrentContext(w.imgui);
        if (!ImGui_ImplSDL2_InitForOpenGL(w.sdl, w.gl)) return false;
        if (!ImGui_ImplOpenGL3_Init("#version 330")) {
            // backendsUp is still false here, so closeWindow will not shut down the SDL backend
            // that has already started.
            ImGui_ImplSDL2_Shutdown();
            return false;
        }
        w.backendsUp = true;
        return true;
    }

    // Releases a window in any state of opening and then frees it: w and every pointer to it are
    // dangling afterwards. The dialog is left alive, because the window does not own it.
    void closeWindow(HostWindow* w) {
        // The listener calls wake on this host; the dialog can live on without a window and must
        // not keep calling it.
        if (w->dialog) w->dialog->setChangeListener(nullptr);
        if (w->imgui) {
            // Shutting down the OpenGL backend deletes GL objects, which needs this window's own
            // context to be current.
            if (w->gl) SDL_GL_MakeCurrent(w->sdl, w->gl);
            ImGui::SetCurrentContext(w->imgui);
            if (w->backendsUp) {
                ImGui_ImplOpenGL3_Shutdown();
                ImGui_ImplSDL2_Shutdown();
            }
            ImGui::DestroyContext(w->imgui);
        }
        if (w->gl) SDL_GL_DeleteContext(w->gl);
        if (w->sdl) SDL_DestroyWindow(w->sdl);
        for (auto it = windows.begin(); it != windows.end(); ++it)
            if (it->get() == w) {
                windows.erase(it);
                break;
            }
    }

    // Takes w into the window list and opens it; null on failure.
    HostWindow* adopt(std::unique_ptr<HostWindow> w, const std::string& title, int width, int height) {
        HostWindow* raw = w.get();
        bool ok = openWindow(*raw, title, width, height);
        // Done even when opening failed, so that closeWindow finds w in the list and frees it the
        // same way as an open window.
        windows.push_back(std::move(w));
        if (!ok) {
            closeWindow(raw);
            return nullptr;
        }
        return raw;
    }

    HostWindow* openDialogWindow(Dialog& d) {
        auto w = std::make_unique<HostWindow>();
        w->kind = WindowKind::Dialog;
        w->dialog = &d;
        makeContext(*w);
        const DialogTemplate& t = d.dialogTemplate();
        w->lastScroll.assign(t.controls.size(), 0);
        // With an average character width of 7 pixels a horizontal unit is 1.75 pixels, so a
        // template 200 units wide gives 350. With a line height of 13 a vertical unit is 1.625,
        // and 100 units give 162.5, rounded to 163.
        int width = static_cast<int>(std::lround(t.width * w->unitX()));
        int height = static_cast<int>(std::lround(t.height * w->unitY()));
        // An empty template size still gives a window of at least one pixel each way.
        HostWindow* raw = adopt(std::move(w), t.title, std::max(width, 1), std::max(height, 1));
        // Set only once the window is open; from here on a change made by a worker thread wakes
        // the loop for a redraw.
        if (raw) d.setChangeListener([this] { wake(); });
        return raw;
    }

    void show(HostWindow& w) {
        SDL_ShowWindow(w.sdl);
        SDL_RaiseWindow(w.sdl);
        busyFrames = std::max(busyFrames, 3);
    }

    // ---- input ----

    bool textInputActive(HostWindow& w) {
        // Reflects the last frame drawn: true while an ImGui text field is being edited.
        ImGui::SetCurrentContext(w.imgui);
        return ImGui::GetIO().WantTextInput;
    }

    // Keys the host handles itself rather than ImGui.
    bool interceptKey(HostWindow& w, const SDL_Keysym& k, DialogKey& out) {
        switch (k.sym) {
        case SDLK_TAB:
            // The chooser keeps no focus of its own for the host to move, so Tab is left to ImGui
            // there.
            if (w.kind == WindowKind::Chooser) return false;
            out = (k.mod & KMOD_SHIFT) ? DialogKey::ShiftTab : DialogKey::Tab;
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = DialogKey::Enter;
            return true;
        case SDLK_ESCAPE:
            out = DialogKey::Escape;
            return true;
        default:
            break;
        }
        // While a text field is edited, Space and the arrows belong to its text and caret. Enter,
        // Escape and, in dialogs, Tab were already taken above, so they work from inside an edit
        // too.
        if (w.kind == WindowKind::Chooser || (w.kind == WindowKind::Dialog && textInputActive(w))) return false;
        switch (k.sym) {
        case SDLK_SPACE: out = DialogKey::Space; return true;
        case SDLK_LEFT: out = DialogKey::Left; return true;
        case SDLK_RIGHT: out = DialogKey::Right; return true;
        case SDLK_UP: out = DialogKey::Up; return true;
        case SDLK_DOWN: out = DialogKey::Down; return true;
        default: return false;
        }
    }

    // index counts the buttons from the left: 0 is Yes and 1 is No. A box with OK alone gives
    // DLG_OK for whatever index. Setting the result is what ends the box's loop.
    void pressBoxButton(HostWindow& w, int index) {
        if (w.box.buttons == MessageButtons::YesNo)
            w.box.result = index == 0 ? DLG_YES : DLG_NO;
        else
            w.box.result = DLG_OK;
    }

    // A dialog's key is queued until the frame has been drawn, since it may run the procedure.
    // Boxes and choosers have no procedure, so their keys take effect at once.
    void keyFor(HostWindow& w, DialogKey k) {
        switch (w.kind) {
        case WindowKind::Dialog:
            w.pending.push_back({PendingInput::Kind::Key, DLG_NO_ID, 0, {}, k});
            break;
        case WindowKind::Box: {
            // Tab and the arrows all step the focus forward and wrap round. With two buttons that
            // is the same as stepping back, and with one button the focus stays at 0.
            const int count = w.box.buttons == MessageButtons::YesNo ? 2 : 1;
            if (k == DialogKey::Enter || k == DialogKey::Space) pressBoxButton(w, w.box.focus);
            // A Yes/No box has no cancel choice: Escape does nothing there.
            else if (k == DialogKey::Escape && count == 1) pressBoxButton(w, 0);
            else if (k != DialogKey::Escape) w.box.focus = (w.box.focus + 1) % count;
            break;
        }
        case WindowKind::Chooser:
            if (k == DialogKey::Enter) chooserAccept(w);
            else if (k == DialogKey::Escape) w.chooser.result = -1;
            break;
        }
    }

    // A dialog's procedure decides what closing means, so it only gets a queued Close. A Yes/No
    // box ignores the request, as it does Escape, and stays open until a button is chosen.
    void closeRequest(HostWindow& w) {
        switch (w.kind) {
        case WindowKind::Dialog:
            w.pending.push_back({PendingInput::Kind::Close});
            break;
        case WindowKind::Box:
            if (w.box.buttons == MessageButtons::Ok) w.box.result = DLG_OK;
            break;
        case WindowKind::Chooser:
            w.chooser.result = -1;
            break;
        }
    }

    // Returns 0 for events that belong to no window; handleEvent lets those pass to the front
    // window.
    static uint32_t eventWindowId(const SDL_Event& e) {
        switch (e.type) {
        case SDL_WINDOWEVENT: return e.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return e.key.windowID;
        case SDL_TEXTINPUT: return e.text.windowID;
        case SDL_TEXTEDITING: return e.edit.windowID;
        case SDL_MOUSEMOTION: return e.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e.button.windowID;
        case SDL_MOUSEWHEEL: return e.wheel.windowID;
        default: return 0;
        }
    }

    void handleEvent(const SDL_Event& e, bool& closeSeen) {
        busyFrames = std::max(busyFrames, 3);
        if (e.type == wakeEvent) {
            // Cleared before the frame that follows is drawn, so a change made after that frame
            // took its snapshot pushes a new event and is not missed.
            wakePending = false;
            return;
        }
        HostWindow* top = front();
        if (!top) return;
        if (e.type == SDL_QUIT) {
            // Also sent right after the last window's close event, and on
            // an interrupt signal: one close request in either case.
            if (!closeSeen) closeRequest(*top);
            closeSeen = true;
            return;
        }
        const uint32_t id = eventWindowId(e);
        if (id != 0 && id != top->sdlId) return;  // the windows behind a modal one take no input
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
            closeSeen = true;
            closeRequest(*top);
            return;
        }
        ImGui::SetCurrentContext(top->imgui);
        // Motion that SDL derives from touches does not count as the real mouse, so the injected
        // position stays.
        if (e.type == SDL_MOUSEMOTION && e.motion.windowID == top->sdlId && e.motion.which != SDL_TOUCH_MOUSEID)
            top->hasInjectedMouse = false;
        if (e.type == SDL_KEYDOWN) {
            DialogKey k;
            // A press that the host handles is not passed on, so ImGui cannot act on the same
            // press a second time.
            if (interceptKey(*top, e.key.keysym, k)) {
                keyFor(*top, k);
                return;
            }
        }
        ImGui_ImplSDL2_ProcessEvent(&e);
    }

    // Waits for the first event at most, then takes everything already queued, so that one frame
    // answers a whole burst. closeSeen covers one such burst and joins a window close and the quit
    // event that comes with it into one request.
    void pumpEvents(int timeoutMs) {
        SDL_Event e;
        bool closeSeen = false;
        int got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) : SDL_PollEvent(&e);
        while (got) {
            handleEvent(e, closeSeen);
            got = SDL_PollEvent(&e);
        }
    }

    // Tab and ShiftTab share a key code; playInjected tells them apart by the shift modifier, just
    // as interceptKey does when it reads them back.
    static SDL_Keycode keycodeOf(DialogKey k) {
        switch (k) {
        case DialogKey::Enter: return SDLK_RETURN;
        case DialogKey::Escape: return SDLK_ESCAPE;
        case DialogKey::Tab:
        case DialogKey::ShiftTab: return SDLK_TAB;
        case DialogKey::Space: return SDLK_SPACE;
        case DialogKey::Left: return SDLK_LEFT;
        case DialogKey::Right: return SDLK_RIGHT;
        case DialogKey::Up: return SDLK_UP;
        case DialogKey::Down: return SDLK_DOWN;
        }
        return SDLK_UNKNOWN;
    }

    // Plays one injected step per frame, so that ImGui sees the mouse
    // arrive before the button goes down.
    void playInjected() {
        HostWindow* top = front();
        // A step waits in the queue while no window is open.
        if (injected.empty() || !top) return;
        Injected step = injected.front();
        injected.pop_front();
        SDL_Event e{};
        switch (step.kind) {
        case Injected::Kind::Move:
            // Offscreen windows never get the mouse focus, so ImGui would not
            // see a warped pointer: the position is also handed over directly.
            SDL_WarpMouseInWindow(top->sdl, step.x, step.y);
            top->injectedMouse = ImVec2(static_cast<float>(step.x), static_cast<float>(step.y));
            top->hasInjectedMouse = true;
            return;
        case Injected::Kind::Down:
        case Injected::Kind::Up:
            e.type = step.kind == Injected::Kind::Down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            e.button.windowID = top->sdlId;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = step.kind == Injected::Kind::Down ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = step.x;
            e.button.y = step.y;
            break;
        case Injected::Kind::KeyDown:
        case Injected::Kind::KeyUp:
            e.type = step.kind == Injected::Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.windowID = top->sdlId;
            e.key.state = step.kind == Injected::Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = keycodeOf(step.key);
            e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
            e.key.keysym.mod = step.key == DialogKey::ShiftTab ? KMOD_LSHIFT : KMOD_NONE;
            break;
        case Injected::Kind::Text:
            e.type = SDL_TEXTINPUT;
            e.text.windowID = top->sdlId;
            // The event has a text buffer of fixed size; the copy is cut to fit it and always ends
            // with a zero.
            SDL_strlcpy(e.text.text, step.text.c_str(), sizeof(e.text.text));
            break;
        case Injected::Kind::Close:
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = top->sdlId;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
        }
        // The event comes back through pumpEvents in the next pass, so injected input takes the
        // same way through handleEvent as the user's.
        SDL_PushEvent(&e);
    }

    // ---- drawing ----

    void beginFullWindow(HostWindow& w, const char* name) {
        // One ImGui window without decoration covers the whole SDL window, so ImGui's positions
        // are window pixels. ImGui's own keyboard navigation is off because the focus is kept by
        // the Dialog and the box state.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w.width), static_cast<float>(w.height)));
        ImGui::Begin(name, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                         ImGuiWindowFlags_NoNav);
    }

    void drawDialog(HostWindow& w, bool active) {
        Dialog& d = *w.dialog;
        const DialogTemplate& t = d.dialogTemplate();
        // One copy for the whole frame: a worker thread may change controls meanwhile, and the
        // frame should not mix old and new values. It is read by the same index as the template's
        // controls.
        std::vector<ControlState> st = d.snapshot();
        const float ux = w.unitX(), uy = w.unitY();
        const ImGuiIO& io = ImGui::GetIO();
        const float fontH = ImGui::GetFontSize();

        const int focus = d.indexOf(d.focus());
        // Only a change of focus is acted on. Asking for ImGui's focus in every frame would keep
        // restarting the edit, and releasing the old edit stops it from taking keys that are meant
        // for the newly focused control.
        if (focus != w.lastFocus) {
            w.focusEdit = focus >= 0 && t.controls[static_cast<size_t>(focus)].kind == ControlKind::Edit;
            if (!w.focusEdit && io.WantTextInput) ImGui::ClearActiveID();
            w.lastFocus = focus;
        }

        beginFullWindow(w, "##dialog");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // Everything the controls report goes through here, so a window behind a modal one can be
        // drawn without queuing input.
        auto push = [&](PendingInput in) {
            if (active) w.pending.push_back(std::move(in));
        };

        for (size_t i = 0; i < t.controls.size(); ++i) {
            const ControlTemplate& c = t.controls[i];
            const ControlState& s = st[i];
            // Position and size are rounded separately, as in controlRect: x = 7 at 1.75 pixels a
            // unit is 12.25 and is drawn at 12.
            const ImVec2 p0(std::round(c.x * ux), std::round(c.y * uy));
            const ImVec2 size(std::round(c.width * ux), std::round(c.height * uy));
            const ImVec2 p1(p0.x + size.x, p0.y + size.y);
            const bool focused = static_cast<int>(i) == focus && active;
            const std::string caption = stripMnemonics(s.text);
            // ImGui does not draw what follows "##" but uses it in the control's identity, so two
            // controls with the same caption stay distinct.
            const std::string label = caption + "##c" + std::to_string(i);
            ImGui::PushID(static_cast<int>(i));
            ImGui::BeginDisabled(!s.enabled);
            switch (c.kind) {
            case ControlKind::Static: {
                ImGui::PushClipRect(p0, p1, true);
                drawLines(wrapLines(ImGui::GetFont(), caption, size.x), p0);
                ImGui::PopClipRect();
                break;
            }
            case ControlKind::GroupBox: {
                // The top edge of the frame runs through the middle of the caption line, and the
                // caption then blanks out the part of the edge behind it.
                const float mid = std::round(p0.y + fontH / 2);
                dl->AddRect(ImVec2(p0.x, mid), p1, kFrameColor);
                ImVec2 ts = ImGui::CalcTextSize(caption.c_str());
                ImVec2 tp(p0.x + std::round(w.baseX * 1.5f), p0.y);
                if (!caption.empty()) {
                    dl->AddRectFilled(ImVec2(tp.x - 2, tp.y), ImVec2(tp.x + ts.x + 2, tp.y + ts.y), kFaceColor);
                    dl->AddText(tp, ImGui::GetColorU32(ImGuiCol_Text), caption.c_str());
                }
                break;
            }
            case ControlKind::CheckBox:
            case ControlKind::RadioButton: {
                // Without padding the box is exactly one font height, which the centring below and
                // the focus rectangle count on.
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
                ImGui::SetCursorPos(ImVec2(p0.x, std::round(p0.y + (size.y - fontH) / 2)));
                bool pressed;
                if (c.kind == ControlKind::CheckBox) {
                    // ImGui toggles this copy only. The real state changes when dispatch hands the
                    // click to the dialog, which toggles it there; writing it here as well would
                    // toggle it twice.
                    bool v = s.checked;
                    pressed = ImGui::Checkbox(label.c_str(), &v);
                } else {
                    pressed = ImGui::RadioButton(label.c_str(), s.checked);
                }
                ImGui::PopStyleVar();
                if (pressed) push(PendingInput(PendingInput::Kind::Click, c.id));
                if (focused) {
                    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
                    // Moves the left side past the box, so that the dots surround the caption
                    // alone: a font of 13 with an inner spacing of 5 gives 13 + 5 - 2 = 16 pixels.
                    a.x += fontH + ImGui::GetStyle().ItemInnerSpacing.x - 2;
                    dottedRect(dl, ImVec2(a.x, a.y - 1), ImVec2(b.x + 2, b.y + 1), rgb(0, 0, 0));
                }
                break;
            }
            case ControlKind::PushButton: {
                ImGui::SetCursorPos(p0);
                if (ImGui::Button(label.c_str(), size)) push(PendingInput(PendingInput::Kind::Click, c.id));
                if (c.style & CONTROL_DEFAULT) dl->AddRect(p0, p1, kAccentColor);
                if (focused) dottedRect(dl, ImVec2(p0.x + 3, p0.y + 3), ImVec2(p1.x - 3, p1.y - 3), rgb(0, 0, 0));
                break;
            }
            case ControlKind::Trackbar:
                drawTrackbar(w, c, s, p0, size, focused, push);
                break;
            case ControlKind::Edit: {
                ImGui::SetCursorPos(p0);
                ImGui::SetNextItemWidth(size.x);
                // ImGui makes a field as high as its font plus twice the padding, so the padding
                // is derived from the template's height: 23 pixels with a font of 13 gives 5, and
                // 13 + 10 is 23 again.
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                                    ImVec2(4, std::max(0.0f, std::floor((size.y - fontH) / 2))));
                if (static_cast<int>(i) == focus && w.focusEdit && active) {
                    ImGui::SetKeyboardFocusHere();
                    w.focusEdit = false;
                }
                // ImGui edits a copy; the new text reaches the dialog through the queued Type
                // input, before the next frame takes its snapshot.
                std::string buf = s.text;
                if (ImGui::InputText("##edit", &buf)) push(PendingInput(PendingInput::Kind::Type, c.id, 0, buf));
                // A click into the field moves the dialog's focus along. lastFocus is set with it,
                // or the next frame would take this for a change made by the dialog and ask for
                // the keyboard focus again.
                if (ImGui::IsItemActivated() && active) {
                    d.setFocus(c.id);
                    w.lastFocus = static_cast<int>(i);
                }
                ImGui::PopStyleVar();
                break;
            }
            case ControlKind::LogEdit: {
                ImGui::SetCursorPos(p0);
                ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(255, 255, 255));
                ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 2));
                ImGui::BeginChild("##log", size, true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
                if (w.logFont) ImGui::PushFont(w.logFont);
                // A wrap position of 0 means the right edge of the child window.
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextUnformatted(withoutCarriageReturns(s.text).c_str());
                ImGui::PopTextWrapPos();
                if (w.logFont) ImGui::PopFont();
                // Follows the end only when scrollToEnd was called since the last frame, so the
                // user can scroll back in between. It has to come after the text, because the
                // cursor then stands at the last line, which is brought to the bottom.
                if (s.scrollSerial != w.lastScroll[i]) {
                    ImGui::SetScrollHereY(1.0f);
                    w.lastScroll[i] = s.scrollSerial;
                }
                ImGui::EndChild();
                ImGui::PopStyleVar();
                ImGui::PopStyleColor();
                break;
            }
            case ControlKind::ProgressBar: {
                ImGui::SetCursorPos(p0);
                // Computed as double because the difference of two 32-bit limits can exceed 32
                // bits. An empty range shows an empty bar; a range of 0 to 200 at position 50
                // fills a quarter.
                const double span = static_cast<double>(s.high) - s.low;
                float frac = span > 0 ? static_cast<float>((static_cast<double>(s.pos) - s.low) / span) : 0.0f;
                ImGui::ProgressBar(frac, size, "");
                break;
            }
            }
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::End();
    }

    template <class Push>
    void drawTrackbar(HostWindow& w, const ControlTemplate& c, const ControlState& s, ImVec2 p0, ImVec2 size,
                      bool focused, Push& push) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float thumbW = std::round(w.baseY * 0.85f);
        const float thumbH = std::min(size.y - 2, std::round(w.baseY * 1.6f));
        // The thumb's centre at the low and the high end, half a thumb and 2 pixels inside the
        // control. A control at 10 that is 200 wide with a thumb of 11 runs from 17.5 to 202.5.
        const float x0 = p0.x + thumbW / 2 + 2, x1 = p0.x + size.x - thumbW / 2 - 2;
        const float cy = std::round(p0.y + size.y / 2);
        ImGui::SetCursorPos(p0);
        // Covers the whole control, so pressing anywhere on it moves the thumb there and dragging
        // goes on from that point.
        ImGui::InvisibleButton("##track", size);
        const double span = static_cast<double>(s.high) - s.low;
        if (ImGui::IsItemActive() && span > 0 && x1 > x0) {
            // The pointer may leave the control during a drag; the clamp keeps the value at the
            // nearer end. Halfway along a range of 0 to 100 gives 50.
            float mx = ImGui::GetIO().MousePos.x;
            double t = std::clamp((mx - x0) / (x1 - x0), 0.0f, 1.0f);
            int32_t v = static_cast<int32_t>(std::llround(s.low + t * span));
            // Queued only when the value differs, so holding the mouse still sends no further
            // HScroll.
            if (v != s.pos) push(PendingInput(PendingInput::Kind::Trackbar, c.id, v));
        }
        if (ImGui::IsItemActivated()) w.dialog->setFocus(c.id);
        const bool enabled = s.enabled;
        // The channel, sunken, and the thumb on it.
        dl->AddRectFilled(ImVec2(x0 - thumbW / 2, cy - 2), ImVec2(x1 + thumbW / 2, cy + 2), rgb(231, 234, 234));
        dl->AddRect(ImVec2(x0 - thumbW / 2, cy - 2), ImVec2(x1 + thumbW / 2, cy + 2), rgb(214, 214, 214));
        const double t = span > 0 ? (static_cast<double>(s.pos) - s.low) / span : 0.0;
        const float tx = std::round(static_cast<float>(x0 + t * (x1 - x0)));
        const ImVec2 ta(tx - thumbW / 2, cy - thumbH / 2), tb(tx + thumbW / 2, cy + thumbH / 2);
        dl->AddRectFilled(ta, tb, enabled ? (ImGui::IsItemActive() ? rgb(204, 204, 204) : kAccentColor)
                                          : rgb(204, 204, 204));
        if (focused) dottedRect(dl, p0, ImVec2(p0.x + size.x, p0.y + size.y), rgb(0, 0, 0));
    }

    // The shapes are placed by fractions of s, so they scale with the icon; the stroke widths stay
    // fixed in pixels.
    void drawIcon(ImDrawList* dl, ImVec2 p, float s, MessageIcon icon) {
        const ImVec2 c(p.x + s / 2, p.y + s / 2);
        const ImU32 white = rgb(255, 255, 255);
        switch (icon) {
        case MessageIcon::Error: {
            dl->AddCircleFilled(c, s / 2, rgb(232, 17, 35), 32);
            const float k = s * 0.2f;
            dl->AddLine(ImVec2(c.x - k, c.y - k), ImVec2(c.x + k, c.y + k), white, 3.0f);
            dl->AddLine(ImVec2(c.x - k, c.y + k), ImVec2(c.x + k, c.y - k), white, 3.0f);
            break;
        }
        case MessageIcon::Warning: {
            dl->AddTriangleFilled(ImVec2(c.x, p.y + 1), ImVec2(p.x + s, p.y + s - 1), ImVec2(p.x, p.y + s - 1),
                                  rgb(255, 185, 0));
            dl->AddRectFilled(ImVec2(c.x - 1.5f, p.y + s * 0.32f), ImVec2(c.x + 1.5f, p.y + s * 0.7f), rgb(0, 0, 0));
            dl->AddRectFilled(ImVec2(c.x - 1.5f, p.y + s * 0.77f), ImVec2(c.x + 1.5f, p.y + s * 0.85f), rgb(0, 0, 0));
            break;
        }
        case MessageIcon::Information: {
            dl->AddCircleFilled(c, s / 2, rgb(0, 120, 215), 32);
            dl->AddRectFilled(ImVec2(c.x - 2, p.y + s * 0.22f), ImVec2(c.x + 2, p.y + s * 0.32f), white);
            dl->AddRectFilled(ImVec2(c.x - 2, p.y + s * 0.40f), ImVec2(c.x + 2, p.y + s * 0.78f), white);
            break;
        }
        }
    }

    // Sizes of a message box in pixels. messageBox computes them once to size the window and
    // drawBox again in every frame, so both have to use boxLayout.
    struct BoxLayout {
        float pad, icon, wrap, buttonW, buttonH, bandH;
        std::vector<std::string> lines;
        ImVec2 text;
        int width, height;
    };

    BoxLayout boxLayout(HostWindow& w) {
        ImFont* font = fontOf(w);
        BoxLayout l{};
        l.pad = std::round(w.baseY);
        l.icon = 32;
        // The text may be as wide as 70 average characters before it wraps.
        l.wrap = std::round(w.baseX * 70);
        l.buttonW = std::round(50 * w.unitX());
        l.buttonH = std::round(14 * w.unitY());
        l.bandH = l.buttonH + 2 * std::round(w.baseY * 0.8f);
        l.lines = wrapLines(font, w.box.text, l.wrap);
        l.text = wrappedSize(font, l.lines);
        const int count = w.box.buttons == MessageButtons::YesNo ? 2 : 1;
        float buttons = count * l.buttonW + (count - 1) * 8 + 2 * l.pad;
        // Two pads left of the icon, one between icon and text, and one to the right of the text,
        // in total the same as drawBox uses. With a pad of 13 this is 84 pixels plus the text.
        float body = l.pad + l.icon + l.pad + l.text.x + 2 * l.pad;
        // Wide enough for the text, for the buttons, and never less than 30 average characters.
        l.width = static_cast<int>(std::max({body, buttons, std::round(w.baseX * 30)}));
        // A single line with a pad of 13 and a band of 43 gives 26 + 32 + 43 = 101, the icon being
        // higher than the text.
        l.height = static_cast<int>(2 * l.pad + std::max(l.icon, l.text.y) + l.bandH);
        return l;
    }

    void drawBox(HostWindow& w, bool active) {
        BoxLayout l = boxLayout(w);
        ImGui::SetCurrentContext(w.imgui);
        beginFullWindow(w, "##box");
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float bandY = static_cast<float>(w.height) - l.bandH;
        dl->AddRectFilled(ImVec2(0, 0), ImVec2(static_cast<float>(w.width), bandY), rgb(255, 255, 255));
        drawIcon(dl, ImVec2(l.pad * 2, l.pad), l.icon, w.box.icon);
        // Text lower than the icon is centred beside it; higher text starts level with the icon's
        // top.
        float textY = l.pad + std::max(0.0f, (l.icon - l.text.y) / 2);
        drawLines(l.lines, ImVec2(l.pad * 3 + l.icon, textY));
        const bool yesNo = w.box.buttons == MessageButtons::YesNo;
        const char* names[2] = {yesNo ? "Yes" : "OK", "No"};
        const int count = yesNo ? 2 : 1;
        // The buttons end one pad from the right edge, with 8 pixels between them.
        float x = static_cast<float>(w.width) - l.pad - count * l.buttonW - (count - 1) * 8;
        const float y = bandY + (l.bandH - l.buttonH) / 2;
        for (int b = 0; b < count; ++b) {
            ImGui::SetCursorPos(ImVec2(x, y));
            if (ImGui::Button(names[b], ImVec2(l.buttonW, l.buttonH)) && active) pressBoxButton(w, b);
            if (b == w.box.focus) {
                dl->AddRect(ImVec2(x, y), ImVec2(x + l.buttonW, y + l.buttonH), kAccentColor);
                dottedRect(dl, ImVec2(x + 3, y + 3), ImVec2(x + l.buttonW - 3, y + l.buttonH - 3), rgb(0, 0, 0));
            }
            x += l.buttonW + 8;
        }
        ImGui::End();
    }

    void chooserAccept(HostWindow& w) {
        // When the path is refused, result stays 0 and the chooser remains open, showing the
        // reason under the path field.
        if (w.chooser.chooser->accept()) w.chooser.result = 1;
    }

    void drawChooser(HostWindow& w, bool active) {
        FolderChooser& fc = *w.chooser.chooser;
        const float pad = std::round(w.baseY * 0.8f);
        const float buttonW = std::round(50 * w.unitX()), buttonH = std::round(14 * w.unitY());
        const float fullW = static_cast<float>(w.width) - 2 * pad;
        beginFullWindow(w, "##chooser");
        ImGui::SetCursorPos(ImVec2(pad, pad));
        ImGui::PushTextWrapPos(pad + fullW);
        ImGui::TextUnformatted(w.chooser.title.c_str());
        ImGui::PopTextWrapPos();
        ImGui::SetCursorPosX(pad);
        // Room kept below the list for three rows (the label, the path field and the error) and
        // the buttons; the list takes the rest, but at least 60 pixels.
        const float bottom = 3 * ImGui::GetFrameHeightWithSpacing() + buttonH + 2 * pad;
        const float listH = std::max(60.0f, static_cast<float>(w.height) - ImGui::GetCursorPosY() - bottom);
        // Opening a folder replaces the very list that the loop below walks through, so a double
        // click is only noted there and carried out after the loop.
        std::string openEntry;
        if (ImGui::BeginListBox("##folders", ImVec2(fullW, listH))) {
            const auto& entries = fc.entries();
            for (size_t i = 0; i < entries.size(); ++i) {
                const bool sel = static_cast<int>(i) == w.chooser.selected;
                // The index keeps the rows distinct for ImGui, whatever the folders are called.
                const std::string label = (entries[i] == ".." ? std::string("[..]") : entries[i]) + "##f" +
                                          std::to_string(i);
                if (ImGui::Selectable(label.c_str(), sel, ImGuiSelectableFlags_AllowDoubleClick) && active) {
                    w.chooser.selected = static_cast<int>(i);
                    // A double click walks into the folder; a single click only puts its path into
                    // the text field, ready for OK.
                    if (ImGui::IsMouseDoubleClicked(0)) {
                        openEntry = entries[i];
                    } else {
                        std::filesystem::path p(fc.folder());
                        fc.setPathText(entries[i] == ".." ? p.parent_path().string() : (p / entries[i]).string());
                    }
                }
            }
            ImGui::EndListBox();
        }
        if (!openEntry.empty() && fc.open(openEntry)) w.chooser.selected = -1;
        ImGui::SetCursorPosX(pad);
        ImGui::TextUnformatted("Folder:");
        ImGui::SetCursorPosX(pad);
        ImGui::SetNextItemWidth(fullW);
        std::string buf = fc.pathText();
        if (ImGui::InputText("##path", &buf) && active) fc.setPathText(buf);
        ImGui::SetCursorPosX(pad);
        // Printed through "%s", so that the text is never read as a format.
        if (!fc.error().empty()) ImGui::TextColored(colour(200, 0, 0), "%s", fc.error().c_str());
        const float y = static_cast<float>(w.height) - pad - buttonH;
        float x = static_cast<float>(w.width) - pad - 2 * buttonW - 8;
        ImGui::SetCursorPos(ImVec2(x, y));
        if (ImGui::Button("OK", ImVec2(buttonW, buttonH)) && active) chooserAccept(w);
        ImGui::SetCursorPos(ImVec2(x + buttonW + 8, y));
        if (ImGui::Button("Cancel", ImVec2(buttonW, buttonH)) && active) w.chooser.result = -1;
        ImGui::End();
    }

    // Draws one frame of w; with readback, also reads it back before it is
    // shown.
    void render(HostWindow& w, bool active, std::vector<uint8_t>* readback = nullptr, int* rw = nullptr,
                int* rh = nullptr) {
        SDL_GL_MakeCurrent(w.sdl, w.gl);
        ImGui::SetCurrentContext(w.imgui);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        // Comes after the SDL backend has set the mouse and before ImGui::NewFrame reads it; in
        // any other place the override would be lost.
        if (active && w.hasInjectedMouse) io.MousePos = w.injectedMouse;
        if (!active) {
            // The windows behind a modal one are drawn but see no mouse.
            io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
            for (bool& down : io.MouseDown) down = false;
        }
        ImGui::NewFrame();
        switch (w.kind) {
        case WindowKind::Dialog: drawDialog(w, active); break;
        case WindowKind::Box: drawBox(w, active); break;
        case WindowKind::Chooser: drawChooser(w, active); break;
        }
        ImGui::Render();
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(w.sdl, &dw, &dh);
        glViewport(0, 0, dw, dh);
        glClearColor(240 / 255.0f, 240 / 255.0f, 240 / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (readback && dw > 0 && dh > 0) {
            std::vector<uint8_t> rows(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4);
            // Rows are read without padding, as the buffer of four bytes a pixel expects.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            // Read before the swap, because the back buffer's content is undefined after it.
            glReadBuffer(GL_BACK);
            glReadPixels(0, 0, dw, dh, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
            readback->resize(rows.size());
            const size_t stride = static_cast<size_t>(dw) * 4;
            // OpenGL delivers the bottom row first, while the caller gets the top row first: with
            // three rows, output row 0 is taken from row 2.
            for (int y = 0; y < dh; ++y)
                std::copy_n(rows.data() + static_cast<size_t>(dh - 1 - y) * stride, stride,
                            readback->data() + static_cast<size_t>(y) * stride);
            *rw = dw;
            *rh = dh;
        }
        SDL_GL_SwapWindow(w.sdl);
    }

    void renderAll() {
        // Only the last window is active; the others are redrawn so that a worker's progress stays
        // visible behind a message box.
        for (size_t i = 0; i < windows.size(); ++i) render(*windows[i], i + 1 == windows.size());
    }

    void dispatch(HostWindow& w) {
        if (w.kind != WindowKind::Dialog || w.pending.empty()) return;
        std::vector<PendingInput> inputs;
        // The inputs are taken out first. A procedure may open a message box, whose nested loop
        // draws this window again and may even close it, so neither the window nor its queue is
        // touched after this point.
        inputs.swap(w.pending);
        Dialog* d = w.dialog;
        for (PendingInput& in : inputs) {
            // Input left over after the dialog has ended is dropped; the procedure gets no further
            // commands from this frame.
            if (d->isEnded()) break;
            switch (in.kind) {
            case PendingInput::Kind::Click: d->click(in.id); break;
            case PendingInput::Kind::Trackbar: d->moveTrackbar(in.id, in.value); break;
            case PendingInput::Kind::Type: d->typeText(in.id, in.text); break;
            case PendingInput::Kind::Key: d->pressKey(in.key); break;
            case PendingInput::Kind::Close: d->requestClose(); break;
            }
        }
    }

    void runTimers() {
        // A timer's procedure can open and close windows, which changes the list, so the dialogs
        // are collected before the first timer runs.
        std::vector<Dialog*> live;
        for (auto& w : windows)
            if (w->kind == WindowKind::Dialog && !w->dialog->isEnded()) live.push_back(w->dialog);
        nextTimerMs = -1;
        for (Dialog* d : live) {
            if (!windowOf(d) || d->isEnded()) continue;  // closed by an earlier timer
            int64_t next = d->runTimers();
            // Keeps the smallest wait. Dialogs without a timer return -1 and are passed over.
            if (next >= 0 && (nextTimerMs < 0 || next < nextTimerMs)) nextTimerMs = next;
        }
    }

    // Destroyed modeless dialogs lose their windows.
    void dropDestroyed() {
        // Goes backwards, because closing a window removes it from the list and shifts only the
        // entries after it.
        for (size_t i = windows.size(); i-- > 0;)
            if (i < windows.size() && windows[i]->kind == WindowKind::Dialog && windows[i]->dialog->isDestroyed())
                closeWindow(windows[i].get());
    }

    // Returns 0, so that frames follow without a pause, while a hook is set, injected steps remain
    // or recent input is settling. Otherwise it waits for an event until the next timer: 40 stays
    // 40, an overdue 0 becomes 1, and 900 or no timer at all gives 250.
    int waitBudget() {
        if (hook || !injected.empty() || busyFrames > 0) {
            if (busyFrames > 0) --busyFrames;
            return 0;
        }
        int64_t t = nextTimerMs < 0 ? 250 : std::clamp<int64_t>(nextTimerMs, 1, 250);
        return static_cast<int>(t);
    }

    // Null while a message box or chooser is in front, which is how a frame hook can tell.
    Dialog* frontDialog() const {
        HostWindow* w = front();
        return w && w->kind == WindowKind::Dialog ? w->dialog : nullptr;
    }

    // The host's one loop; nested for message boxes and the chooser.
    void runUntil(const std::function<bool()>& done) {
        // done is asked again after the events, which may have answered a box, and after dispatch,
        // which may have ended the dialog, so nothing more is drawn or timed for it. With no
        // window left nothing could ever satisfy done, so the loop leaves then as well.
        while (!done()) {
            pumpEvents(waitBudget());
            playInjected();
            if (done() || windows.empty()) break;
            renderAll();
            if (HostWindow* top = front()) dispatch(*top);
            if (done()) break;
            runTimers();
            // Runs before the hook, so that the hook never gets a dialog whose window is about to
            // close.
            dropDestroyed();
            ++frame;
            if (hook) hook(frontDialog(), frame);
        }
    }
};

ImGuiDialogHost::ImGuiDialogHost() : m_impl(std::make_unique<Impl>()) {}
ImGuiDialogHost::~ImGuiDialogHost() = default;

bool ImGuiDialogHost::isAvailable() const { return m_impl->videoReady; }

const std::string& ImGuiDialogHost::unavailableReason() const { return m_impl->unavailable; }

// Tells whether dialogs can be used at all and, if not, prints the reason to stderr after the
// program's name.
bool dialogsCanBeShown(const ImGuiDialogHost& host, const char* program) {
    if (host.isAvailable()) return true;
    std::fprintf(stderr, "%s: %s\n", program, host.unavailableReason().c_str());
    std::fflush(stderr);
    return false;
}

int ImGuiDialogHost::runModal(const DialogTemplate& tpl, DialogProc proc) {
    if (!m_impl->videoReady) return -1;
    Dialog dialog(*this, tpl, std::move(proc), true);
    HostWindow* w = m_impl->openDialogWindow(dialog);
    if (!w) return -1;
    // The window exists but is still hidden. A procedure that ends the dialog during Init is never
    // shown, yet it still receives Destroy below.
    dialog.send(DialogMessage::Init, 0);
    if (!dialog.isEnded()) {
        m_impl->show(*w);
        // Also stops when the window is gone, as no input could reach the dialog any more.
        m_impl->runUntil([&] { return dialog.isEnded() || !m_impl->windowOf(&dialog); });
    }
    dialog.send(DialogMessage::Destroy, 0);
    // Looked up again, since the window may have been closed during the loop and w would then be
    // dangling.
    if (HostWindow* still = m_impl->windowOf(&dialog)) m_impl->closeWindow(still);
    return dialog.isEnded() ? dialog.result() : -1;
}

Dialog* ImGuiDialogHost::createModeless(const DialogTemplate& tpl, DialogProc proc) {
    if (!m_impl->videoReady) return nullptr;
    m_impl->modeless.push_back(std::make_unique<Dialog>(*this, tpl, std::move(proc), false));
    Dialog* d = m_impl->modeless.back().get();
    HostWindow* w = m_impl->openDialogWindow(*d);
    if (!w) {
        // The procedure has not run yet, so the dialog added above is still the last one.
        m_impl->modeless.pop_back();
        return nullptr;
    }
    d->send(DialogMessage::Init, 0);
    // A dialog destroyed during its own Init loses its window at once, but the pointer returned
    // stays valid because the dialog remains in the list.
    if (d->isDestroyed()) {
        m_impl->dropDestroyed();
        return d;
    }
    m_impl->show(*w);
    return d;
}

int ImGuiDialogHost::runMessageLoop() {
    Impl& m = *m_impl;
    // Forgets the quit of an earlier loop, which would otherwise end this one at once.
    m.quit = false;
    m.runUntil([&] { return m.quit; });
    // The loop leaves as soon as quit is seen, so a dialog that was destroyed in the same step
    // still has its window.
    m.dropDestroyed();
    // Dialogs destroyed by now can go.
    std::erase_if(m.modeless, [](const std::unique_ptr<Dialog>& d) { return d->isDestroyed(); });
    // Without a quit the loop ended because no window was left; that gives -1.
    return m.quit ? m.quitCode : -1;
}

// Only notes the wish; runMessageLoop sees it at its next check. The loop of an open box or
// chooser does not look at it, so that window has to be answered first.
void ImGuiDialogHost::postQuit(int code) {
    m_impl->quit = true;
    m_impl->quitCode = code;
}

int ImGuiDialogHost::messageBox(Dialog* owner, const std::string& text, const std::string& caption,
                                MessageIcon icon, MessageButtons buttons) {
    Impl& m = *m_impl;
    // Used when there is no display or the box's window cannot be opened; the answer is turned
    // into the same ids.
    auto fallback = [&] {
        bool yes = showMessageBox(caption.c_str(), text.c_str(), icon, buttons);
        return buttons == MessageButtons::YesNo ? (yes ? DLG_YES : DLG_NO) : DLG_OK;
    };
    if (!m.videoReady) return fallback();
    (void)owner;  // every box is drawn over the window in front
    auto box = std::make_unique<HostWindow>();
    box->kind = WindowKind::Box;
    box->box.text = text;
    box->box.icon = icon;
    box->box.buttons = buttons;
    m.makeContext(*box);
    // The window's size depends on the measured text, so the context and its fonts are made before
    // the window.
    Impl::BoxLayout l = m.boxLayout(*box);
    HostWindow* w = m.adopt(std::move(box), caption, l.width, l.height);
    if (!w) return fallback();
    m.show(*w);
    m.runUntil([&] { return w->box.result != 0; });
    int result = w->box.result != 0 ? w->box.result : (buttons == MessageButtons::YesNo ? DLG_NO : DLG_OK);
    m.closeWindow(w);
    return result;
}

bool ImGuiDialogHost::chooseFolder(Dialog*, const std::string& title, std::string& path) {
    Impl& m = *m_impl;
    if (!m.videoReady) return false;
    auto win = std::make_unique<HostWindow>();
    win->kind = WindowKind::Chooser;
    // Starts at the caller's path, or in the current directory when that is not a folder.
    win->chooser.chooser = std::make_unique<FolderChooser>(path);
    win->chooser.title = title;
    m.makeContext(*win);
    const int width = static_cast<int>(std::lround(230 * win->unitX()));
    const int height = static_cast<int>(std::lround(250 * win->unitY()));
    HostWindow* w = m.adopt(std::move(win), "Browse for Folder", width, height);
    if (!w) return false;
    m.show(*w);
    m.runUntil([&] { return w->chooser.result != 0; });
    const bool ok = w->chooser.result == 1;
    // Copied before closeWindow frees the chooser; path is left alone in every other case.
    if (ok) path = w->chooser.chooser->chosen();
    m.closeWindow(w);
    return ok;
}

void ImGuiDialogHost::beep(Beep kind) { m_impl->beep(kind); }

// Does nothing for a dialog that has no window.
void ImGuiDialogHost::flash(Dialog& dialog) {
    if (HostWindow* w = m_impl->windowOf(&dialog)) SDL_FlashWindow(w->sdl, SDL_FLASH_BRIEFLY);
}

// The hook is called after each pass of the loop, nested loops included. While one is set the loop
// does not wait for events, so it keeps drawing frames.
void ImGuiDialogHost::setFrameHook(std::function<void(Dialog*, int)> hook) { m_impl->hook = std::move(hook); }

// Draws one more frame of the front window and reads it as RGBA, top row first. False when no
// window is open or its drawable area is empty.
bool ImGuiDialogHost::capture(std::vector<uint8_t>& rgba, int& width, int& height) {
    HostWindow* w = m_impl->front();
    if (!w) return false;
    width = height = 0;
    m_impl->render(*w, true, &rgba, &width, &height);
    return width > 0 && height > 0;
}

bool ImGuiDialogHost::saveScreenshot(const std::string& pngPath) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!capture(rgba, w, h)) return false;
    return writePngFile(pngPath, w, h, rgba.data());
}

// Pixels from the window's top left corner, computed with the same rounding as in drawDialog, so
// the result matches what is drawn. False unless a dialog is in front and has the control.
bool ImGuiDialogHost::controlRect(int id, int& x, int& y, int& width, int& height) const {
    HostWindow* w = m_impl->front();
    if (!w || w->kind != WindowKind::Dialog) return false;
    int i = w->dialog->indexOf(id);
    if (i < 0) return false;
    const ControlTemplate& c = w->dialog->dialogTemplate().controls[static_cast<size_t>(i)];
    x = static_cast<int>(std::round(c.x * w->unitX()));
    y = static_cast<int>(std::round(c.y * w->unitY()));
    width = static_cast<int>(std::round(c.width * w->unitX()));
    height = static_cast<int>(std::round(c.height * w->unitY()));
    return true;
}

// Queues three steps, which the loop plays over three passes. Each goes to the window that is in
// front when it is played, not when it was queued.
void ImGuiDialogHost::injectClickAt(int x, int y) {
    using K = Impl::Injected::Kind;
    m_impl->injected.push_back({K::Move, x, y});
    m_impl->injected.push_back({K::Down, x, y});
    m_impl->injected.push_back({K::Up, x, y});
}

// Queues a click on a control of the front dialog; nothing is queued when the control is not
// found. The position is worked out now, from the present front window.
void ImGuiDialogHost::injectClick(int controlId) {
    int x, y, w, h;
    if (!controlRect(controlId, x, y, w, h)) return;
    // Check boxes and radio buttons take the click on their box, at the left.
    HostWindow* front = m_impl->front();
    const ControlTemplate& c =
        front->dialog->dialogTemplate().controls[static_cast<size_t>(front->dialog->indexOf(controlId))];
    const bool boxed = c.kind == ControlKind::CheckBox || c.kind == ControlKind::RadioButton;
    // The box is about one line height wide and starts at the control's left edge: a line height
    // of 13 puts the click 6 pixels in. Other controls are clicked in their middle.
    injectClickAt(boxed ? x + static_cast<int>(front->baseY / 2) : x + w / 2, y + h / 2);
}

// Queues the press and the release as separate steps. For ShiftTab the shift modifier is added
// when the steps are played.
void ImGuiDialogHost::injectKey(DialogKey key) {
    using K = Impl::Injected::Kind;
    Impl::Injected down{K::KeyDown};
    down.key = key;
    Impl::Injected up{K::KeyUp};
    up.key = key;
    m_impl->injected.push_back(down);
    m_impl->injected.push_back(up);
}

// The text arrives as typed characters, so it lands in whichever field is being edited at that
// time.
void ImGuiDialogHost::injectText(const std::string& text) {
    Impl::Injected t{Impl::Injected::Kind::Text};
    t.text = text;
    m_impl->injected.push_back(t);
}

void ImGuiDialogHost::injectClose() { m_impl->injected.push_back({Impl::Injected::Kind::Close}); }

// Empty when no window is open.
std::string ImGuiDialogHost::frontTitle() const {
    HostWindow* w = m_impl->front();
    return w ? std::string(SDL_GetWindowTitle(w->sdl)) : std::string();
}

}  // namespace platform
