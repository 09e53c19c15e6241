#pragma once
// The supervisor's shared state. Every engine component reads it through the
// one static instance `g_mother`. The supervisor's draw passes are the
// engine's (mother_draw.cpp); its calc task, start-up and scene switch, which
// create the game's scene objects, live with the game (game/supervisor.hpp).

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/config.hpp"
#include "core/meklib.hpp"
#include "core/sprtinterp.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/math.hpp"
#include "platform/input/gamepad.hpp"
#include "platform/input/keyboard.hpp"
#include "platform/system/sync.hpp"

struct SprtInf;
struct SprtGroupInf;

// Lock numbers and what each guards (1, 4, 7 and 8 guard nothing).
enum LockId : int {
    LOCK_CHAIN = 0,   // task chains
    LOCK_FILE = 2,    // file access
    LOCK_LOG = 3,     // the log
    LOCK_SCENE = 5,   // scene switch and the clock
    LOCK_SUBTHREAD = 6,
    LOCK_SPRITE = 9,  // sprite lists
    LOCK_RAND = 10,   // random numbers
    LOCK_SOUND = 11,  // sound command queue
    LOCK_COUNT = 12,
};

// Flag word bits.
enum MotherFlag : uint32_t {
    MOTHER_DEVICE_RESET = 0x10,    // the device was reset in the last frame
    MOTHER_CLOSE_REQUEST = 0x80,   // the window asked to close
    MOTHER_DI_KEYBOARD = 0x400,    // the device keyboard is in use
    MOTHER_DI_PAD = 0x800,         // the device pad is in use
    MOTHER_LOCKS_LIVE = 0x8000,
};

// Scene numbers. The supervisor's calc task switches to the requested one.
enum SceneId : int32_t {
    SCENE_NONE = -2,      // before the first switch of an engine start
    SCENE_START = 0,      // creates the loading screen
    SCENE_LOADING = 1,
    SCENE_QUIT = 3,
    SCENE_TITLE = 4,
    SCENE_GAME = 7,
    SCENE_NEW_GAME = 10,
    SCENE_REPLAY_START = 11,
    SCENE_NEXT_STAGE = 12,
    SCENE_REPLAY_FROM_TITLE = 13,
    SCENE_CONTINUE = 14,
    SCENE_ENDING = 15,
    SCENE_NAME_ENTRY = 16,
    SCENE_RESTART = 17,
};

// Fog cache values.
constexpr uint32_t FOG_OFF = 0;
constexpr uint32_t FOG_ON = 1;
constexpr uint32_t FOG_INVALID = 255;

// One camera: a 3-D view with its viewport, or the pixel view of that
// viewport.
struct CameraInf {
    platform::Vec3 m_pos;
    platform::Vec3 m_dir;       // target = position + direction
    platform::Vec3 m_up;
    platform::Vec3 m_viewDir;   // unit vector written by the stage background
    platform::Vec3 m_side;      // normalised direction x up
    platform::Vec3 m_eyeOffset; // eye = position + offset
    float m_fov = 0.0f;         // vertical, radians
    platform::Matrix m_view;
    platform::Matrix m_proj;
    platform::Viewport m_viewport;
    float m_offsetX = 0.0f;     // 2-D offset (screen shake), copied into the sprite manager
    float m_offsetY = 0.0f;
    platform::Vec3 m_drift;     // added to the base position of sprites that ask for it
    FogInf m_fog;  // written by the stage background's script; its draws set the device's fog from it

    // The perspective view of the camera (near 30, far 1800).
    void setupView();
    // A view in which one unit is one pixel of the viewport, y down.
    void setupPixelView();
};

struct MotherInf {
    void* m_instance = nullptr;
    // The graphics system is open (the adapter was found); the device is
    // created on it.
    uint32_t m_d3d = 0;
    std::unique_ptr<platform::Device> m_device;
    // The input service is open for the keyboard and pad devices.
    uint32_t m_dinput = 0;
    // Window rectangle, kept while the display is full screen.
    platform::Rect m_windowRect;
    std::unique_ptr<platform::KeyboardDevice> m_diKeyboard;
    std::unique_ptr<platform::PadDevice> m_diPad;
    platform::PadCaps m_padCaps{};
    // The default transforms and the viewport read back at device creation.
    platform::Matrix m_viewMatrix;
    platform::Matrix m_projMatrix;
    platform::Viewport m_viewport;
    // Presentation parameters in use, the windowed ones kept while in full
    // screen, and the display mode of the desktop.
    platform::PresentParams m_presentParams;
    platform::PresentParams m_windowedParams;
    platform::DisplayMode m_displayMode;
    // Off-screen targets A and B (levels of textures 2 and 3 of text.anm)
    // and the back buffer; none while absent.
    platform::Surface* m_renderTargetA = nullptr;
    platform::Surface* m_renderTargetB = nullptr;
    platform::Surface* m_backBuffer = nullptr;
    // Composition sprites 1-3 (index 0-2).
    SprtInf* m_composeSprt[3] = {};

    // The configuration record, the image of kiro.cfg.
    ConfigInf m_config{};

    // 0 the play field, 1 the whole screen, 2 the stage background's view.
    CameraInf m_cameras[3];
    CameraInf* m_camera = nullptr;
    int32_t m_cameraIndex = 0;

    int32_t m_scene = 0;
    int32_t m_requestedScene = 0;
    int32_t m_previousScene = 0;
    // 1 when the game object being created starts a new run, 0 when it
    // continues with the next stage.
    uint32_t m_freshGame = 0;
    // A full-screen device keeps the display's refresh rate and presents at
    // once.
    uint32_t m_keepRefresh = 0;
    // The system text animation file (slot 0), loaded by the loading screen.
    SprtGroupInf* m_textAnm = nullptr;

    uint32_t m_flags = 0;
    uint32_t m_startTime = 0;  // milliseconds at start-up
    platform::DeviceCaps m_caps;

    // The sub-thread that loads each stage; the task-chain shutdown stops it.
    ThreadInf m_subThread;

    // Twelve recursive locks with their nesting depths. They are taken only
    // while the locks-live flag is set; before initLocks and after
    // deleteLocks, lock and unlock do nothing.
    platform::CriticalSection* m_locks[LOCK_COUNT] = {};
    int8_t m_lockDepth[LOCK_COUNT] = {};

    uint32_t m_fogState = FOG_OFF;  // FOG_OFF, FOG_ON or FOG_INVALID
    // The data-version entry, kept until shut-down and never read.
    uint8_t* m_dataVersion = nullptr;
    uint32_t m_dataVersionSize = 0;
    uint32_t m_clearColor = 0;  // ARGB

    // ---- locks (mother_locks.cpp)
    void initLocks();
    void deleteLocks();
    void lock(int n);
    void unlock(int n);

    // The flag word is read by loader threads while the main thread
    // changes it.
    void setFlag(uint32_t bits) { std::atomic_ref<uint32_t>(m_flags).fetch_or(bits); }
    void clearFlag(uint32_t bits) { std::atomic_ref<uint32_t>(m_flags).fetch_and(~bits); }
    bool hasFlag(uint32_t bits) const {
        return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_flags)).load() & bits) != 0;
    }

    // ---- cameras, fog and render targets (mother_state.cpp)
    void setupCameras();
    void selectCamera(int n);
    void selectPixelCamera(int n);
    void enableFog();
    void disableFog();
    void setupRenderTargets();
    void releaseRenderTargets();

    // ---- scenes and music requests (mother_state.cpp)
    void requestScene(int32_t scene) { m_requestedScene = scene; }
    void loadBgm(int slot, const char* name);
    void playBgm(int slot, int track);
    void stopMusic();
    void fadeOutBgm(float seconds);

    // Opens the archive and keeps the data-version entry; errors are logged.
    int checkDataVersion();

    // ---- draw passes and composition sprites (mother_draw.cpp)
    // Registers the eight draw passes (1, 12, 14, 37, 39, 48, 49, 71).
    void registerDrawPasses();
    // Creates the three composition sprites, each in its reset state.
    void createComposeSprites();
    void deleteComposeSprites();
};

extern MotherInf g_mother;

// The supervisor's draw passes in priority order, as registerDrawPasses
// registers them; every pass returns 1.
struct MotherDrawPass {
    int32_t priority;
    int32_t (*run)(void* owner);
};
constexpr int kMotherDrawPassCount = 8;
extern const MotherDrawPass kMotherDrawPasses[kMotherDrawPassCount];

// Marks a music track as heard in the score data; installed by the game at
// start-up (none: nothing is recorded).
using MusicHeardHook = void (*)(int32_t track);
extern MusicHeardHook g_markMusicHeard;

// Holds lock n of the supervisor for the lifetime of the object.
class MotherLock {
public:
    explicit MotherLock(int n) : m_n(n) { g_mother.lock(n); }
    ~MotherLock() { g_mother.unlock(m_n); }
    MotherLock(const MotherLock&) = delete;
    MotherLock& operator=(const MotherLock&) = delete;

private:
    int m_n;
};

// Restarts the supervisor's sub-thread with the stage loader (under lock 6)
// and marks it busy; the loader clears the running flag when the stage is
// loaded. Returns 0.
int StartSubThread(platform::ThreadProc stageLoader);

// A sprite of script 81 of text.anm in layer 28 with a vertex block of 2n
// vertices, drawn as a strip of n when n >= 3. The id goes through out.
void createStripSprt(int32_t* out, int n);
