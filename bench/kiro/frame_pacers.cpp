// The frame loop for 600 frames with an empty scene under each pacer: the
// supervisor, the sprite manager and a scene object that draws nothing, in a
// 640x480 window. Argument 0 draws on the OpenGL device, 1 on the null
// device (the engine's own cost without the GPU driver's). Reported: the
// mean and the worst time between two frames, and the CPU time used as a
// share of one core, by the whole process (the driver's threads included)
// and by the main thread alone.
//
//   SDL_VIDEODRIVER=offscreen build/release/bench/kiro/bench_frame_pacers
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "game/supervisor.hpp"
#include "core/device_setup.hpp"
#include "core/frame.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/mainwindow.hpp"
#include "game/scene.hpp"
#include "platform/gfx/window.hpp"
#include "platform/system/clock.hpp"

namespace {

constexpr int kFrames = 600;
// The periods are taken from this frame on: the loop does not draw (nor
// present, nor wait in) the first four frames, and the first pictures on
// the OpenGL device build its shaders and the window's surface.
constexpr size_t kFirstPaced = 20;

std::vector<double> g_frameStarts;
char g_emptyScene;

int32_t countFrame(void*) {
    g_frameStarts.push_back(getCurrentTime());
    return static_cast<int>(g_frameStarts.size()) > kFrames ? CHAIN_QUIT : CHAIN_NEXT;
}

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::unique_ptr<platform::Device> nullDevice(DeviceKind, const platform::PresentParams& params) {
    return platform::createNullDevice(params);
}

void runPacer(benchmark::State& state, Pacer pacer) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const bool onNullDevice = state.range(0) == 1;
    g_deviceFactory = onNullDevice ? nullDevice : createWindowDevice;
    state.SetLabel(onNullDevice ? "null device" : "OpenGL device");
    g_sceneTable.createLoading = [] { return reinterpret_cast<LoadingInf*>(&g_emptyScene); };
    g_mother.initLocks();
    g_mother.m_config.m_frameSkip = 0;
    g_mother.m_config.m_latency = pacer == Pacer::Async ? 2 : 1;
    g_mother.m_config.m_videoMode = VIDEO_WINDOW_640;
    g_mother.m_config.m_options = 0;
    g_mother.m_config.m_windowX = g_mother.m_config.m_windowY = platform::kWindowPositionDefault;
    if (openGraphics() != 0 || createMainWindow() != 0 || createDevice() != 0) {
        state.SkipWithError("no window or device");
        return;
    }
    // The pacer the loop picks follows these two settings.
    if (pacer == Pacer::Async) g_window.m_modeFlags |= WMODE_ASYNC;
    else g_window.m_modeFlags &= ~WMODE_ASYNC;
    g_mother.m_presentParams.interval =
        pacer == Pacer::Vsync ? platform::PresentInterval::One : platform::PresentInterval::Immediate;
    g_mother.m_device->reset(g_mother.m_presentParams);
    setRenderStates();
    g_window.m_perfFrequency = static_cast<int64_t>(platform::perfFrequency());
    g_window.m_perfBase = static_cast<int64_t>(platform::perfCounter());

    for (auto _ : state) {
        g_funcCtrl = new FuncCtrlInf();
        g_sprtCtrl = new SprtCtrlInf(g_mother.m_device.get());
        supervisor::registerChain();
        g_funcCtrl->addCalcTask(countFrame, nullptr, 10);
        g_frameStarts.clear();
        g_frameStarts.reserve(kFrames + 1);
        takeClockBaselines();
        const double cpu0 = cpuSeconds(), main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        runFrameLoop();
        const double cpu = cpuSeconds() - cpu0, mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
        supervisor::shutdown();
        delete g_funcCtrl;
        g_funcCtrl = nullptr;
        delete g_sprtCtrl;
        g_sprtCtrl = nullptr;

        double worst = 0.0, sum = 0.0;
        for (size_t i = kFirstPaced + 1; i < g_frameStarts.size(); ++i) {
            const double d = g_frameStarts[i] - g_frameStarts[i - 1];
            worst = std::max(worst, d);
            sum += d;
        }
        const double periods = static_cast<double>(g_frameStarts.size() - kFirstPaced - 1);
        const double wall = g_frameStarts.back() - g_frameStarts.front();
        state.counters["mean_ms"] = sum / periods * 1000.0;
        state.counters["worst_ms"] = worst * 1000.0;
        state.counters["cpu_pct"] = cpu / wall * 100.0;
        state.counters["main_cpu_pct"] = mainCpu / wall * 100.0;
    }

    g_mother.m_device.reset();
    destroyMainWindow();
    g_mother.deleteLocks();
    g_deviceFactory = createWindowDevice;
}

void BM_AsyncPacer(benchmark::State& state) { runPacer(state, Pacer::Async); }
void BM_TimerPacer(benchmark::State& state) { runPacer(state, Pacer::Timer); }
void BM_VsyncPacer(benchmark::State& state) { runPacer(state, Pacer::Vsync); }

BENCHMARK(BM_AsyncPacer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimerPacer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VsyncPacer)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
