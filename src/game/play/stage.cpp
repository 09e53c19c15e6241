// The stage background: its life cycle, the stage script, the sway, the
// mesh animation and the two draw passes.
#include "game/play/stage.hpp"

#include <cmath>
#include <cstdlib>

#include "core/screen.hpp"
#include "game/gamestate.hpp"
#include "game/play/card.hpp"

// Drives one stage's backdrop from its decoded script through to the handover to the next stage.
// initialize loads the data and registers the tasks, and setupQuads must follow to bind the
// sprites and switch the tasks on. Then onCalc advances m_camera by script, interpolators and sway
// and copies it to camera slot 2, and both draw passes copy it there again with the shake added.
// m_transitionTimer paces the handover: all three tasks read it, but only onDrawOver counts it
// down, after the others have seen the same value.
BackGroundInf* g_backGroundInf = nullptr;
BackGroundInf* g_prevBackGroundInf = nullptr;

using namespace stdfile;

namespace {

// May be null, so the helpers below test it before use.
platform::Device* device() { return g_mother.m_device.get(); }

void setState(platform::RenderState s, uint32_t v) {
    if (platform::Device* d = device()) d->setRenderState(s, v);
}

// Queued sprites are drawn with the device state in force when the batch is flushed, so a flush
// comes before a state change that must not reach them.
void flush() {
    if (g_sprtCtrl) g_sprtCtrl->flushSprtBatch();
}

void setDepthWrite(bool on) { setState(platform::RenderState::ZWriteEnable, on ? 1u : 0u); }
void setDepthTest(uint32_t cmp) { setState(platform::RenderState::ZFunc, cmp); }

void setDeviceFog(const FogInf& fog) {
    platform::Device* d = device();
    if (!d) return;
    d->setRenderState(platform::RenderState::FogColor, fog.m_packed);
    d->setRenderStateF(platform::RenderState::FogStart, fog.m_start);
    d->setRenderStateF(platform::RenderState::FogEnd, fog.m_end);
}

// Splits the colour from the lowest byte up: 0xFF102030 gives the channels 48, 32, 16, 255.
// packColor comes last because it works from these channels.
FogInf fogOf(uint32_t colour, float start, float end) {
    FogInf f;
    f.m_start = start;
    f.m_end = end;
    for (int c = 0; c < 4; ++c) f.m_color[c] = static_cast<float>((colour >> (8 * c)) & 0xFFu);
    f.packColor();
    return f;
}

platform::Vec3 vec3Arg(const StageInsnInf& in, int first) { return {in.f(first), in.f(first + 1), in.f(first + 2)}; }

uint32_t renderMode(const SprtInf& s) { return (s.m_flags & SPRT_MODE_MASK) >> SPRT_MODE_SHIFT; }

bool cardRunning() { return g_cardInf && g_cardInf->isRunning(); }

}  // namespace

int32_t BackGroundInf::initialize(const char* fileName) {
    // Must be set before loadStd, which picks the animation slot from its parity: stage 4 uses
    // slot 3 and stage 5 slot 4, so neighbouring stages can hold their files at the same time.
    m_stage = g_gameStateInf.m_stage;
    const int32_t loaded = loadStd(fileName);
    if (loaded != 0) {
        // loadStd has already logged its own message when it returns -2, so only -1 is reported
        // here.
        if (loaded == -1) g_log.printError("Stage data cannot be read. Data is corrupt.\r\n");
        return -1;
    }
    m_cullDistanceSq = kCullDistanceSq;
    if (!addCalcTask(onCalc, kCalcPriority) || !addDrawTask(onDraw, kDrawPriority) ||
        !addDrawTask(onDrawOver, kDrawOverPriority))
        return -1;
    m_frame = 0;
    m_scriptTimer.reset();
    m_state = kStateDraw;
    return 0;
}

BackGroundInf::~BackGroundInf() {
    // The tasks go first, so that none can run on the members released below.
    removeTasks();
    RMeshInf::destroy(m_RMesh);
    m_RMesh = nullptr;
    m_quadSprites.reset();
    std::free(m_image);
    m_image = nullptr;
    // The slot is given up only if it still holds this background's own file, and is kept when the
    // same stage is being reloaded.
    if (m_anim && g_sprtCtrl && (g_gameStateInf.m_flags & GAME_SAME_STAGE_RELOAD) == 0 &&
        g_sprtCtrl->anim(m_animSlot) == m_anim)
        g_sprtCtrl->releaseAnim(m_animSlot);
    m_anim = nullptr;
    // Each global is cleared only if it points here, so deleting the previous background leaves
    // the current one registered.
    if (g_prevBackGroundInf == this) g_prevBackGroundInf = nullptr;
    if (g_backGroundInf == this) g_backGroundInf = nullptr;
}

void BackGroundInf::setupQuads() {
    // Camera 2 is the main thread's (the layer passes write it): it is
    // copied here, at the stage start, not on the loader thread.
    m_camera = g_mother.m_cameras[2];
    m_camera.m_pos = {0.0f, 0.0f, -600.0f};
    m_camera.m_dir = {0.0f, 300.0f, 600.0f};
    m_camera.m_up = {0.0f, 1.0f, 0.0f};
    m_camera.m_eyeOffset = {};
    setTasksActive(true);
    // Replaces the flags read from the file: bit 0 makes runQuadScripts step the object, and bit 1
    // starts clear until drawLayer first draws it.
    for (int32_t k = 0; k < m_data.m_objectCount; ++k) m_data.m_objects[k].m_flags = 1;
    for (int32_t k = 0; k < m_data.m_quadCount; ++k) {
        StageQuadInf& q = m_data.m_quads[k];
        m_quadSprites[k].setupScript(m_anim, q.m_script);
        // Sprite k belongs to quad k. runQuadScripts indexes the sprites by quad number directly
        // while drawLayer goes through m_sprite, so the two must stay equal.
        q.m_sprite = static_cast<int16_t>(k);
    }
    m_ip = 0;
}

// onDrawOver takes the timer from 30 to 0 and then turns kStateReplaced into kStateFinished, after
// which no task does anything for this background.
void BackGroundInf::fadeOutPrevious() {
    ScreenInf::create(SCREEN_FIELD_FADE_OUT, kFadeFrames, 0, 0, 0, 11);
    m_transitionTimer.set(kFadeFrames);
    m_state |= kStateReplaced;
}

// The count starts at 60. It stays hidden while the count is 30 or more, which gives the previous
// background its 30 frames; at 29 onDraw starts the fade-in.
void BackGroundInf::startTransition() {
    m_transitionTimer.set(2 * kFadeFrames);
    m_state |= kStateTransition;
}

// Searches from the first instruction, so a label may lie before or after the current position,
// and the first of two equal labels wins.
void BackGroundInf::interrupt(int32_t label) {
    BackGroundInf* self = g_backGroundInf;
    if (!self) return;
    const StageDataInf& d = self->m_data;
    for (int32_t k = 0; k < d.m_insnCount; ++k) {
        const StageInsnInf& in = d.m_insns[k];
        if (in.m_time < 0) return;
        if (in.m_opcode == OP_LABEL && in.i(0) == label) {
            if (k + 1 >= d.m_insnCount) return;
            self->m_ip = k + 1;
            // The clock takes the label's time, so later instructions keep their distance from it:
            // with the label at 500, one at 520 falls due 20 steps later.
            self->m_scriptTimer.set(in.m_time);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Calc

void BackGroundInf::runQuadScripts() {
    // An object drops out once none of its sprites has a script left (m_ip is null), which saves
    // visiting its quads every frame. An object without quads drops out on the first pass.
    for (int32_t k = 0; k < m_data.m_objectCount; ++k) {
        StageObjectInf& o = m_data.m_objects[k];
        if ((o.m_flags & 1) == 0) continue;
        bool running = false;
        for (int32_t q = 0; q < o.m_quadCount; ++q) {
            SprtInf& s = m_quadSprites[o.m_firstQuad + q];
            if (!s.m_ip) continue;
            s.runScript();
            if (s.m_ip) running = true;
        }
        if (!running) o.m_flags &= static_cast<uint8_t>(~1u);
    }
}

// Runs every instruction already due, then steps the clock, the interpolators and the sway.
// Several instructions can run in one frame, and one that is not yet due is looked at again in the
// next.
void BackGroundInf::runScript() {
    CameraInf& cam = m_camera;
    bool stopped = false;
    // A jump may lead back to itself within the frame: a frame takes at most
    // as many jumps as the script has instructions.
    int32_t jumps = 0;
    while (!stopped && m_ip >= 0 && m_ip < m_data.m_insnCount) {
        const StageInsnInf& in = m_data.m_insns[m_ip];
        // The end of the script holds it there.
        if (in.m_time < 0) {
            stopped = true;
            break;
        }
        if (in.m_time > m_scriptTimer.current()) break;
        int32_t next = m_ip + 1;
        switch (in.m_opcode) {
        case OP_STOP:
            // Leaves m_ip on this instruction and the clock standing still, while interpolations
            // and sway go on. A call to interrupt can move the script past it.
            stopped = true;
            next = m_ip;
            break;
        case OP_JUMP:
            // With 5 instructions the sixth jump of a frame is refused. m_ip stays on the jump,
            // and the count starts from 0 again next frame.
            if (++jumps > m_data.m_insnCount) {
                stopped = true;
                next = m_ip;
                break;
            }
            next = in.m_target;
            // The clock is set along with the position; otherwise the instructions at the target
            // would be judged by the time of the place left behind.
            m_scriptTimer.set(in.i(1));
            break;
        case OP_POS: {
            const platform::Vec3 p = vec3Arg(in, 0);
            // Taken before m_pos is overwritten. onCalc clears the drift every frame, so it is
            // non-zero only in a frame where the script sets the position outright.
            cam.m_drift = p - cam.m_pos;
            cam.m_pos = p;
            break;
        }
        case OP_POS_INTERP:
            // Starts from wherever the camera is now. The camera itself moves only when the
            // interpolator is stepped after the loop.
            m_posInterp.startZeroTangents(in.i(0), in.i(1), cam.m_pos, vec3Arg(in, 2));
            break;
        case OP_DIR:
            cam.m_dir = vec3Arg(in, 0);
            break;
        case OP_DIR_INTERP:
            m_dirInterp.startZeroTangents(in.i(0), in.i(1), cam.m_dir, vec3Arg(in, 2));
            break;
        case OP_UP:
            cam.m_up = vec3Arg(in, 0);
            break;
        case OP_FOV:
            cam.m_fov = in.f(0);
            break;
        case OP_FOG:
            cam.m_fog = fogOf(in.u(0), in.f(1), in.f(2));
            break;
        case OP_FOG_INTERP:
            m_fogInterp.startZeroTangents(in.i(0), in.i(1), cam.m_fog, fogOf(in.u(2), in.f(3), in.f(4)));
            break;
        case OP_POS_HERMITE:
        case OP_DIR_HERMITE: {
            InterpInf<platform::Vec3>& it = in.m_opcode == OP_POS_HERMITE ? m_posInterp : m_dirInterp;
            const platform::Vec3& from = in.m_opcode == OP_POS_HERMITE ? cam.m_pos : cam.m_dir;
            // The goal lies between the tangents in the arguments: 2 to 4 are the start tangent, 5
            // to 7 the goal and 8 to 10 the end tangent.
            it.m_startTangent = vec3Arg(in, 2);
            it.m_endTangent = vec3Arg(in, 8);
            it.start(in.i(0), InterpInf<platform::Vec3>::kHermite, from, vec3Arg(in, 5));
            break;
        }
        case OP_SWAY:
            m_swayMode = static_cast<uint8_t>(in.u(0) & 0xFFu);
            // applySway leaves the offset alone in mode 0, so the last sway's offset has to be
            // removed here.
            if (m_swayMode == 0) cam.m_eyeOffset = {};
            m_swayTimer.reset();
            break;
        case OP_CLEAR_COLOR:
            g_mother.m_clearColor = in.u(0);
            break;
        case OP_LAYER_SPRITE: {
            // An index outside the eight layer sprites changes nothing.
            const int32_t index = in.i(0);
            if (index < 0 || index >= kLayerSprites) break;
            SprtInf& s = m_layerSprites[index];
            // A negative script number only hides the sprite; its script stays bound.
            if (in.i(1) < 0) s.m_flags &= ~static_cast<uint32_t>(SPRT_VISIBLE);
            else s.setupScript(m_anim, in.i(1));
            break;
        }
        case OP_MESH:
            RMeshInf::destroy(m_RMesh);
            m_meshTargetRadius = 112.0f;
            m_meshRadius = 192.0f;
            m_meshPhase[0] = m_meshPhase[1] = 0.0f;
            m_meshMode = in.i(0);
            m_RMesh = RMeshInf::create(17, m_meshMode == 1 ? 7 : 17);
            break;
        case OP_UP_INTERP:
            m_upInterp.startZeroTangents(in.i(0), in.i(1), cam.m_up, vec3Arg(in, 2));
            break;
        default:  // 15 and 16 (labels) do nothing; neither do unknown opcodes
            break;
        }
        m_ip = next;
    }
    if (!stopped) m_scriptTimer.step();
    // Comes after the loop, so a running interpolation overrides a value set directly by an
    // instruction in the same frame.
    if (m_dirInterp.isRunning()) cam.m_dir = m_dirInterp.step();
    if (m_posInterp.isRunning()) cam.m_pos = m_posInterp.step();
    if (m_fogInterp.isRunning()) cam.m_fog = m_fogInterp.step();
    if (m_upInterp.isRunning()) cam.m_up = m_upInterp.step();
    applySway();
}

// Computes the offsets from the timer alone instead of adding to them, so errors do not build up.
// It writes m_up.x outright and therefore has to follow the up interpolation. Modes without a case
// return before the timer is stepped.
void BackGroundInf::applySway() {
    CameraInf& cam = m_camera;
    const float t = m_swayTimer.currentF();
    int32_t period = 0;
    switch (m_swayMode) {
    case 1: {
        const float a = normalizeAngle(kTwoPi * t / 512.0f);
        // The cosine term runs from 0 to -2, so the eye swings to one side only: x is 0 at t = 0,
        // 100 at t = 256 and 0 again at t = 512.
        cam.m_eyeOffset.x = -50.0f * (std::cos(a) - 1.0f);
        cam.m_up.x = -0.1f * (std::cos(a) - 1.0f);
        period = 512;
        break;
    }
    case 2: {
        const float a = normalizeAngle(kTwoPi * t / 2048.0f);
        cam.m_eyeOffset.x = 50.0f * std::sin(a);
        // Twice the angle in z makes the eye trace a figure of eight: at t = 256 x is about 35 and
        // z is 50, at t = 512 x is 50 and z is 0.
        cam.m_eyeOffset.z = 50.0f * std::sin(normalizeAngle(2.0f * a));
        cam.m_up.x = -0.05f * std::sin(a);
        period = 2048;
        break;
    }
    case 5: {
        // Starting half a turn back still begins at offset 0 but reverses the first swing: x
        // reaches -70 at t = 512.
        const float a = kTwoPi * t / 2048.0f - kPi;
        cam.m_eyeOffset.x = 70.0f * std::sin(a);
        cam.m_eyeOffset.z = 200.0f * std::sin(normalizeAngle(2.0f * a));
        cam.m_up.x = -0.1f * std::sin(a);
        period = 2048;
        break;
    }
    case 6: {
        const float a = kTwoPi * t / 1024.0f - kPi;
        cam.m_eyeOffset.x = -50.0f * std::sin(a);
        cam.m_up.x = -0.1f * std::sin(a);
        period = 1024;
        break;
    }
    case 7: {
        const float a = kTwoPi * t / 512.0f - kPi;
        cam.m_eyeOffset.x = -15.0f * std::sin(a);
        cam.m_up.x = -0.01f * std::sin(a);
        period = 512;
        break;
    }
    default:
        return;
    }
    m_swayTimer.step();
    // One period is one full turn of the angle, so restarting at 0 continues the curve without a
    // step.
    if (m_swayTimer.current() >= period) m_swayTimer.reset();
}

void BackGroundInf::animateMesh() {
    RMeshInf* mesh = m_RMesh;
    if (!mesh) return;
    if (m_meshMode == 1) {
        // While a card runs the mesh keeps its last shape, and its phases wait too.
        if (cardRunning()) return;
        // The grid is laid out flat again each frame, because the waves below are added to the
        // vertex positions and would otherwise pile up.
        RMeshInf::placeGrid(mesh, -192.0f, 0.0f, 384.0f, 128.0f);
        if (mesh->isEmpty()) return;
        float e = m_meshPhase[0];
        float f = m_meshPhase[1];
        const int32_t rows = mesh->m_rows, cols = mesh->m_columns;
        for (int32_t i = 0; i < cols; ++i) {
            const float sf = std::sin(f);
            for (int32_t j = 0; j < rows; ++j) {
                sprtVERTEXC& v = *mesh->vertex(i, j);
                v.color = (v.color & 0x00FFFFFFu) | (192u << 24);
                // The wave fades with j, from 24 pixels at j = 0 to none in the last row; with
                // seven rows, j = 3 gets 12. A single row would divide by zero and gets 0.
                const float amp = rows > 1 ? 24.0f - static_cast<float>(j) * 24.0f / static_cast<float>(rows - 1) : 0.0f;
                // The outer vertices stay in place so that the mesh keeps its rectangular outline.
                // Their phases still advance.
                if (i > 0 && j > 0 && i < cols - 1 && j < rows - 1) {
                    v.x += amp * std::sin(e);
                    v.y += amp * sf;
                }
                e = normalizeAngle(e + 0.668424f);
            }
            f = normalizeAngle(f - 1.4959966f);
        }
        // The stored phases move on independently of the per-vertex steps above: a full turn takes
        // 128 frames for the first and 160 for the second.
        m_meshPhase[0] = normalizeAngle(m_meshPhase[0] + kPi / 64.0f);
        m_meshPhase[1] = normalizeAngle(m_meshPhase[1] + kPi / 80.0f);
    } else if (m_meshMode == 2) {
        // From the 192 and 112 set by OP_MESH, the circle shrinks by 2 a frame and settles after
        // 40 frames.
        if (m_meshTargetRadius < m_meshRadius) m_meshRadius -= 2.0f;
        const float r = m_meshRadius;
        RMeshInf::placeGrid(mesh, -r, 224.0f - r, 2.0f * r, 2.0f * r);
        if (mesh->isEmpty()) return;
        float e = m_meshPhase[0];
        float f = m_meshPhase[1];
        const float r2 = r * r;
        for (int32_t i = 0; i < mesh->m_columns; ++i) {
            for (int32_t j = 0; j < mesh->m_rows; ++j) {
                sprtVERTEXC& v = *mesh->vertex(i, j);
                // The grid is placed around (0, 224) in field coordinates, but the vertices hold
                // screen positions, where the same point is (224, 240).
                const float dx = v.x - 224.0f, dy = v.y - 240.0f;
                const float dd = dx * dx + dy * dy;
                const float k = r2 - dd;
                // Vertices outside the circle become fully transparent, which cuts a disc out of
                // the square grid. The second test keeps a zero radius away from the division
                // below.
                if (k < 0.0f || r2 <= 0.0f) {
                    v.color &= 0x00FFFFFFu;
                } else {
                    // Strength is 1 at the centre and 0 on the rim. With r = 112, a vertex 56
                    // pixels out gets 0.75 and is pushed 24 pixels outwards.
                    const float s = k / r2;
                    v.color = 0x60FFFFFFu;
                    const float len = std::sqrt(dd);
                    // The centre vertex has no outward direction, and dividing by its length would
                    // be a division by zero.
                    if (len > 0.0f) {
                        v.x += 32.0f * s * dx / len;
                        v.y += 32.0f * s * dy / len;
                    }
                    v.x += 8.0f * s * std::sin(e);
                    v.y += 8.0f * s * std::sin(f);
                }
                e = normalizeAngle(e + kPi / 2.0f);
                f = normalizeAngle(f - 0.69813174f);
            }
        }
        m_meshPhase[0] = normalizeAngle(m_meshPhase[0] + kPi / 64.0f);
        // Takes one number from g_rand each time, so a change in when this runs shifts the numbers
        // its later users get.
        m_meshPhase[1] = normalizeAngle(m_meshPhase[1] + kPi / 80.0f + g_rand.getFloat() * kPi / 40.0f);
    }
}

int32_t BackGroundInf::onCalc(void* owner) {
    BackGroundInf& b = *static_cast<BackGroundInf*>(owner);
    const int32_t count = b.m_transitionTimer.current();
    if ((b.m_state & kStateFinished) || ((b.m_state & kStateTransition) && count >= 2 * kFadeFrames)) return 1;
    CameraInf& cam = b.m_camera;
    // The draw passes leave the stage shake in these offsets, so they are cleared before the
    // camera is published again.
    cam.m_offsetX = cam.m_offsetY = 0.0f;
    cam.m_drift = {};
    cam.m_viewDir = platform::normalize(cam.m_dir);
    // While a new background waits hidden (count 59 down to 30) its scripts are held, so that they
    // begin with the fade-in. The camera copy, the mesh and m_frame still advance.
    if (!((b.m_state & kStateTransition) && count >= kFadeFrames)) {
        b.runQuadScripts();
        b.runScript();
        SprtInf::runScripts(b.m_layerSprites, kLayerSprites);
    }
    g_mother.m_cameras[2] = cam;
    b.animateMesh();
    ++b.m_frame;
    return 1;
}

// ---------------------------------------------------------------------------
// Drawing

bool BackGroundInf::isCulled(const StageInstanceInf& instance, const platform::Matrix& toScreen) const {
    using platform::LaneMask4;
    using platform::Lanes4;
    const StageObjectInf& o = m_data.m_objects[instance.m_object];
    const platform::Viewport& viewport = g_mother.m_cameras[2].m_viewport;
    const platform::Vec3 eye = m_camera.m_pos + m_camera.m_eyeOffset;
    const platform::Vec3 c = o.m_origin + instance.m_pos;
    // The cheap test comes first: the distance from the swayed eye to the object's centre,
    // compared squared to avoid a root.
    if (platform::lengthSquared(c - eye) > m_cullDistanceSq) return true;
    // The object is judged by sixteen points of its box, four at a time:
    // the eight corners, the middles of the four edges along x, the middles
    // of the two faces across y, and one more on each of those faces, half
    // way from its middle towards an edge along z.
    const float hw = o.m_size.x / 2.0f, hh = o.m_size.y / 2.0f, hd = o.m_size.z / 2.0f;
    const float x0 = c.x - hw, x1 = c.x + hw, y0 = c.y - hh, y1 = c.y + hh, z0 = c.z - hd, z1 = c.z + hd;
    const Lanes4 xs[4] = {{x0, x1, x0, x1}, {x0, x1, x0, x1}, {c.x, c.x, c.x, c.x}, {c.x, c.x, c.x, c.x}};
    const Lanes4 ys[4] = {{y0, y0, y1, y1}, {y0, y0, y1, y1}, {y0, y1, y0, y1}, {y0, y1, y0, y1}};
    const Lanes4 zs[4] = {
        {z0, z0, z0, z0}, {z1, z1, z1, z1}, {z0, z0, z1, z1}, {c.z, c.z, c.z - hd / 2.0f, c.z + hd / 2.0f}};
    // The screen bounds of the points with a depth in (0, 1] overlap the
    // field (x 32 to 416, y 16 to 464) when some such point lies right of
    // its left edge, one left of its right edge, one below its top and one
    // above its bottom. Those sets only grow, so once they all hold the
    // points left cannot cull the object, and one in view mostly overlaps
    // from its first four points on.
    LaneMask4 right{}, left{}, below{}, above{};
    const auto anyLane = [](LaneMask4 m) { return (m[0] | m[1] | m[2] | m[3]) != 0; };
    for (int group = 0; group < 4; ++group) {
        Lanes4 sx, sy, sz;
        platform::project(xs[group], ys[group], zs[group], viewport, toScreen, sx, sy, sz);
        // Points behind the camera or past the far plane count for nothing, so an object with no
        // point in this range is culled.
        const LaneMask4 inDepth = (sz > 0.0f) & (sz <= 1.0f);
        right |= inDepth & (sx > 32.0f);
        left |= inDepth & (sx < 416.0f);
        below |= inDepth & (sy > 16.0f);
        above |= inDepth & (sy < 464.0f);
        // Different points may meet the four conditions: one at x = 0 and one at x = 500 satisfy
        // both side tests, so a large object that spans the field is kept even if none of its
        // points falls inside.
        if (anyLane(right) && anyLane(left) && anyLane(below) && anyLane(above)) return false;
    }
    return true;
}

void BackGroundInf::drawLayer(int32_t layer) {
    if (!g_sprtCtrl) return;
    g_mother.selectCamera(2);
    // Also keeps the read of m_layerStart[layer + 1] within the table.
    if (layer < 0 || layer >= kLayerCount) return;
    const int32_t first = m_data.m_layerStart[layer], end = m_data.m_layerStart[layer + 1];
    if (first == end) return;
    // Nothing in the loop moves camera 2, so every object of the layer is
    // projected through one product of its matrices.
    const CameraInf& cam = g_mother.m_cameras[2];
    const platform::Matrix toScreen = platform::Matrix::identity() * cam.m_view * cam.m_proj;
    bool depthOff = false;
    for (int32_t n = first; n < end; ++n) {
        StageInstanceInf& inst = m_data.m_instances[m_data.m_layerOrder[n]];
        StageObjectInf& o = m_data.m_objects[inst.m_object];
        if (isCulled(inst, toScreen)) {
            inst.m_flags &= static_cast<uint16_t>(~1u);
            continue;
        }
        o.m_flags |= 2;
        for (int32_t q = 0; q < o.m_quadCount; ++q) {
            const StageQuadInf& quad = m_data.m_quads[o.m_firstQuad + q];
            if (quad.m_type != 0) continue;
            SprtInf& s = m_quadSprites[quad.m_sprite];
            const uint32_t mode = renderMode(s);
            if (mode >= 4) {
                s.m_pos = quad.m_pos + inst.m_pos;
                // The quad's size overrides the sprite's scale: a width of 128 over a sprite 64
                // wide gives 2. A zero on either side leaves the scale as it is, which also avoids
                // dividing by zero.
                if (quad.m_width != 0.0f && s.m_width != 0.0f) {
                    s.m_scale.x = quad.m_width / s.m_width;
                    s.m_flags |= SPRT_SCALE_DIRTY;
                }
                if (quad.m_height != 0.0f && s.m_height != 0.0f) {
                    s.m_scale.y = quad.m_height / s.m_height;
                    s.m_flags |= SPRT_SCALE_DIRTY;
                }
            }
            if (mode == 8) g_mother.enableFog();
            else g_mother.disableFog();
            const bool noDepth = (s.m_flags & SPRT_NO_ZWRITE) != 0;
            // Flushes only when the setting changes, so runs of like quads stay in one batch, and
            // those already queued are drawn under the old setting.
            if (noDepth != depthOff) {
                flush();
                setDepthWrite(!noDepth);
                depthOff = noDepth;
            }
            g_sprtCtrl->drawSprt(&s);
        }
        inst.m_flags |= 1;
    }
    // Turns depth writing back on, because the next call starts out with depthOff false.
    if (depthOff) {
        flush();
        setDepthWrite(true);
    }
}

namespace {

// The opening of both passes: the camera with the stage shake, as camera 2.
void selectStageCamera(CameraInf& cam) {
    // Sprites already queued belong to the old camera and must be drawn before it changes.
    flush();
    cam.m_offsetX = g_stageShakeOffset.x;
    cam.m_offsetY = g_stageShakeOffset.y;
    g_mother.m_cameras[2] = cam;
    g_mother.selectCamera(2);
}

}  // namespace

int32_t BackGroundInf::onDraw(void* owner) {
    BackGroundInf& b = *static_cast<BackGroundInf*>(owner);
    if (b.m_state & kStateFinished) return 1;
    const bool transition = (b.m_state & kStateTransition) != 0;
    // Skips only the first frame of a transition, at count 60, where onCalc also returns early.
    if (!(transition && b.m_transitionTimer.current() >= 2 * kFadeFrames)) {
        selectStageCamera(b.m_camera);
        setDepthWrite(true);
        setDepthTest(platform::Cmp::LessEqual);
        setDeviceFog(b.m_camera.m_fog);
        // Clears to black while the new stage waits, so the fog colour does not show before the
        // fade-in.
        const uint32_t colour = transition && b.m_frame < 34 ? 0u : b.m_camera.m_fog.m_packed;
        if (platform::Device* d = device())
            d->clear(0, nullptr, platform::ClearFlag::Target | platform::ClearFlag::ZBuffer, colour, 1.0f);
    }
    if (transition) {
        if (b.m_transitionTimer.current() < kFadeFrames) {
            ScreenInf::create(SCREEN_FIELD_FADE_IN, kFadeFrames, 0, 0, 0, 11);
            b.m_state |= kStateDraw;
            // At count 29 the fade-in is created and the count cut to 1. onDrawOver brings it to 0
            // in the same frame and ends the transition; otherwise a new fade would be created
            // every frame.
            b.m_transitionTimer.set(1);
        } else {
            b.m_state &= ~kStateDraw;
        }
    }
    if (b.m_state & kStateDraw) {
        // Layer sprite 0 decides for all eight: without it none of the others is drawn.
        if (b.m_layerSprites[0].m_sprite && g_sprtCtrl) {
            g_mother.selectPixelCamera(2);
            g_mother.disableFog();
            // The backdrop leaves no depth behind, so the objects drawn next are not hidden by it.
            setDepthWrite(false);
            for (SprtInf& s : b.m_layerSprites)
                if (s.m_sprite) g_sprtCtrl->drawSprt(&s);
            flush();
            setDepthWrite(true);
            g_mother.selectCamera(2);
        }
        g_mother.enableFog();
        for (int32_t layer = 0; layer < kFirstPassLayers; ++layer) b.drawLayer(layer);
        flush();
    }
    if (g_sprtCtrl) g_sprtCtrl->resetGlobalColor();
    flush();
    // Leaves depth writing off and the depth test always passing for whatever is drawn after this
    // pass.
    setDepthWrite(false);
    flush();
    setDepthTest(platform::Cmp::Always);
    return 1;
}

int32_t BackGroundInf::onDrawOver(void* owner) {
    BackGroundInf& b = *static_cast<BackGroundInf*>(owner);
    if (b.m_state & kStateFinished) return 1;
    const bool transition = (b.m_state & kStateTransition) != 0;
    if (!(transition && b.m_transitionTimer.current() >= 2 * kFadeFrames)) {
        selectStageCamera(b.m_camera);
        g_mother.disableFog();
        // Layer 26 is drawn regardless of depth, while layer 27 is tested against the depth left
        // by the scene.
        setDepthWrite(false);
        setDepthTest(platform::Cmp::Always);
        if (g_sprtCtrl) g_sprtCtrl->drawLayer(26);
        setDepthTest(platform::Cmp::LessEqual);
        if (g_sprtCtrl) g_sprtCtrl->drawLayer(27);
        setDepthTest(platform::Cmp::LessEqual);
        setDeviceFog(b.m_camera.m_fog);
    }
    if (b.m_state & kStateDraw) {
        flush();
        setDepthWrite(false);
        g_mother.enableFog();
        for (int32_t layer = kFirstPassLayers; layer < kLayerCount; ++layer) b.drawLayer(layer);
        flush();
    }
    if (g_sprtCtrl) g_sprtCtrl->resetGlobalColor();
    if (b.m_transitionTimer.current() > 0) {
        // Counted down here, in the later of the two passes, so that onCalc and onDraw work from
        // the same count within a frame.
        b.m_transitionTimer.sub(1.0f);
        if (b.m_transitionTimer.current() < 1) {
            // Only a replaced background finishes. One that was fading in just loses its
            // transition bit and carries on drawing.
            if (b.m_state & kStateReplaced) b.m_state |= kStateFinished;
            b.m_state &= ~(kStateReplaced | kStateTransition);
        }
    }
    flush();
    setDepthWrite(false);
    setDepthTest(platform::Cmp::Always);
    g_mother.disableFog();
    return 1;
}
