// The supervisor's cameras, fog cache, render targets, music requests and
// data-version check: the parts of MotherInf the engine itself uses.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fileio.hpp"
#include "core/meklib.hpp"
#include "core/mother.hpp"
#include "core/sound.hpp"
#include "core/sprtanim.hpp"
#include "pack/_ArcMngr.hpp"

MusicHeardHook g_markMusicHeard = nullptr;

namespace {

void flushBatch() {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
}

void copyOffsetToSprites(const CameraInf& camera) {
    if (g_sprtCtrl) g_sprtCtrl->m_screenOffset = {camera.m_offsetX, camera.m_offsetY};
}

}  // namespace

void CameraInf::setupView() {
    flushBatch();
    const platform::Vec3 eye = m_pos + m_eyeOffset;
    const platform::Vec3 target = m_pos + m_dir;
    m_view = platform::matrixLookAtLH(eye, target, m_up);
    const float aspect = static_cast<float>(m_viewport.width) / static_cast<float>(m_viewport.height);
    m_proj = platform::matrixPerspectiveFovLH(m_fov, aspect, 30.0f, 1800.0f);
    if (platform::Device* d = g_mother.m_device.get()) {
        d->setTransform(platform::TransformType::View, m_view);
        d->setTransform(platform::TransformType::Projection, m_proj);
    }
    m_side = platform::normalize(platform::cross(m_dir, m_up));
    copyOffsetToSprites(*this);
}

void CameraInf::setupPixelView() {
    flushBatch();
    const float w = static_cast<float>(m_viewport.width);
    const float h = static_cast<float>(m_viewport.height);
    const float pi = 3.1415927f;
    const platform::Vec3 eye{w / 2.0f, h / 2.0f, -(h / 2.0f) / std::tan(pi / 20.0f)};
    const platform::Vec3 target{w / 2.0f, h / 2.0f, 0.0f};
    const platform::Vec3 up{0.0f, -1.0f, 0.0f};
    m_view = platform::matrixLookAtLH(eye, target, up);
    // A left-handed look-at with y flipped down would show world x growing
    // to the left: x is mirrored back, so that a sprite at (x, y) drawn
    // through this view lands where the flat modes put it, x right and y
    // down, with z still growing away from the eye.
    for (int row = 0; row < 4; ++row) m_view.m[row][0] = -m_view.m[row][0];
    // The projected modes size sprites by the side vector: one pixel along x.
    m_side = platform::normalize(platform::cross(target - eye, up));
    m_proj = platform::matrixPerspectiveFovLH(pi / 10.0f, w / h, 1.0f, 10000.0f);
    if (platform::Device* d = g_mother.m_device.get()) {
        d->setTransform(platform::TransformType::View, m_view);
        d->setTransform(platform::TransformType::Projection, m_proj);
    }
    copyOffsetToSprites(*this);
}

void MotherInf::setupCameras() {
    static constexpr platform::Viewport kViewports[3] = {
        {32, 16, 384, 448, 0.0f, 1.0f},
        {0, 0, 640, 480, 0.0f, 1.0f},
        {13, 0, 422, 480, 0.0f, 1.0f},
    };
    for (int i = 0; i < 3; ++i) {
        CameraInf& c = m_cameras[i];
        c.m_pos = {0.0f, 0.0f, 1000.0f};
        c.m_dir = {};
        c.m_up = {0.0f, 1.0f, 0.0f};
        c.m_eyeOffset = {};
        c.m_fov = 0.5235988f;
        c.m_viewport = kViewports[i];
    }
    m_camera = &m_cameras[0];
    m_cameraIndex = 0;
}

void MotherInf::selectCamera(int n) {
    if (n < 0 || n > 2) return;
    m_camera = &m_cameras[n];
    m_camera->setupView();
    if (m_device) m_device->setViewport(m_camera->m_viewport);
    m_cameraIndex = n;
}

void MotherInf::selectPixelCamera(int n) {
    if (n < 0 || n > 2) return;
    m_camera = &m_cameras[n];
    m_camera->setupPixelView();
    if (m_device) m_device->setViewport(m_camera->m_viewport);
    m_cameraIndex = n;
}

void MotherInf::enableFog() {
    if (m_fogState == FOG_ON) return;
    flushBatch();
    if (m_device) m_device->setRenderState(platform::RenderState::FogEnable, 1);
    m_fogState = FOG_ON;
}

void MotherInf::disableFog() {
    if (m_fogState == FOG_OFF) return;
    flushBatch();
    if (m_device) m_device->setRenderState(platform::RenderState::FogEnable, 0);
    m_fogState = FOG_OFF;
}

namespace {

platform::Surface* textAnmSurface(SprtGroupInf* file, int entry) {
    if (!file || !file->isComplete() || !file->m_textures || entry >= file->m_entryCount) return nullptr;
    platform::Texture* texture = file->m_textures[entry].m_texture.get();
    return texture ? texture->surfaceLevel(0) : nullptr;
}

void bindComposition(SprtInf* sprite, int32_t script, SprtGroupInf* file) {
    if (sprite) SprtGroupInf::setScriptKeepState(sprite, script, file);
}

}  // namespace

void MotherInf::setupRenderTargets() {
    if (m_renderTargetA || !m_textAnm || !m_device) return;
    m_renderTargetA = textAnmSurface(m_textAnm, 2);
    bindComposition(m_composeSprt[0], 81, m_textAnm);
    // Without target A the stage background draws in the play field.
    if (!m_renderTargetA) m_cameras[2] = m_cameras[0];
    m_renderTargetB = textAnmSurface(m_textAnm, 3);
    bindComposition(m_composeSprt[1], 82, m_textAnm);
    bindComposition(m_composeSprt[2], 81, m_textAnm);
    m_backBuffer = m_device->backBuffer();
}

void MotherInf::releaseRenderTargets() {
    // The surfaces belong to their textures and the device.
    m_renderTargetA = nullptr;
    m_renderTargetB = nullptr;
    m_backBuffer = nullptr;
}

void MotherInf::loadBgm(int slot, const char* name) {
    char file[256];
    std::snprintf(file, sizeof file, "%s", name ? name : "");
    // The music stream is a WAV image whatever the name's extension: the
    // three characters after the last '.' become "wav" and anything behind
    // them stays. A shorter extension is completed to "wav" where it fits.
    if (char* dot = std::strrchr(file, '.')) {
        char* ext = dot + 1;
        const size_t length = std::strlen(ext);
        const size_t room = sizeof file - static_cast<size_t>(ext - file) - 1;
        if (length >= 3) std::memcpy(ext, "wav", 3);
        else if (room >= 3) std::memcpy(ext, "wav", 4);
    }
    g_soundCtrl.addSoundQueue(SOUND_CMD_PRELOAD, file, slot);
}

void MotherInf::playBgm(int slot, int track) {
    if (m_config.hasOption(CFG_OPT_BGM_IN_MEMORY)) g_soundCtrl.addSoundQueue(SOUND_CMD_CLOSE, "dummy", 0);
    g_soundCtrl.addSoundQueue(SOUND_CMD_PLAY, "dummy", slot);
    if (g_markMusicHeard) g_markMusicHeard(track);
}

void MotherInf::stopMusic() {
    if (m_config.hasOption(CFG_OPT_BGM_IN_MEMORY)) g_soundCtrl.addSoundQueue(SOUND_CMD_CLOSE, "dummy", 0);
    else g_soundCtrl.addSoundQueue(SOUND_CMD_STOP, "dummy", 0);
}

void MotherInf::fadeOutBgm(float seconds) {
    const float speed = g_gameSpeed.m_speed;
    if (speed != 0.0f && speed <= 1.0f) seconds /= speed;
    // The time may come from a dialogue or ending file: one that is not a
    // number fades at once, one beyond the argument's range is held at its
    // ends instead of converting out of range.
    g_soundCtrl.addSoundQueue(SOUND_CMD_FADE_OUT, "", truncToInt32(seconds));
}

int MotherInf::checkDataVersion() {
    if (!g_arcFile.open("kiroe.dat")) {
        g_log.printError("error : Data file is missing.\r\n");
        return -1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "kiro_%.4x%c.ver", 0x100, 'b');
    std::free(m_dataVersion);
    m_dataVersionSize = 0;
    uint32_t size = 0;
    m_dataVersion = loadFile(name, &size, false);
    if (!m_dataVersion) {
        g_log.printError("error : Data version is incorrect.\r\n");
        return -1;
    }
    m_dataVersionSize = size;
    return 0;
}

int StartSubThread(platform::ThreadProc stageLoader) {
    MotherLock guard(LOCK_SUBTHREAD);
    // start() stops a thread still held, then starts with the running flag
    // set (busy) and the stop request clear.
    g_mother.m_subThread.start(stageLoader, nullptr);
    return 0;
}

void createStripSprt(int32_t* out, int n) {
    if (out) *out = 0;
    if (!g_sprtCtrl || n < 1) return;
    int32_t id = 0;
    g_sprtCtrl->createSprt(28, nullptr, g_mother.m_textAnm, &id, 81, 0);
    SprtInf* sprite = g_sprtCtrl->findSprt(id);
    if (out) *out = id;
    if (!sprite) return;
    sprite->freeVertexBlock();
    const int count = 2 * n;
    auto* vertices = static_cast<sprtVERTEXC*>(std::malloc(sizeof(sprtVERTEXC) * static_cast<size_t>(count)));
    if (!vertices) return;
    for (int i = 0; i < count; ++i) vertices[i] = {0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFF, 0.0f, 0.0f};
    sprite->m_vertices = vertices;
    sprite->m_vertexCapacity = count;
    sprite->m_blockOwner = SPRTBLOCK_VERTICES;
    sprite->m_blockBytes = static_cast<uint32_t>(sizeof(sprtVERTEXC) * static_cast<size_t>(count));
    const uint32_t mode = n >= 3 ? 12u : 0u;
    sprite->m_flags = (sprite->m_flags & ~SPRT_MODE_MASK) | (mode << SPRT_MODE_SHIFT);
    if (n >= 3) sprite->m_i0 = n;
}
