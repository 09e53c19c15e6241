// One frame of 500 script instances, each running a loop of 20 arithmetic
// instructions per frame (plus the wait and the jump that close the loop).
// The time per iteration is the time per frame; it must stay under 0.5 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scpt/scptasm.hpp"
#include "script/spt.hpp"
#include "script/sptresource.hpp"

using namespace scpt;

namespace {

constexpr int kInstances = 500;

std::vector<Instr> loopBody() {
    std::vector<Instr> code;
    for (int k = 0; k < 3; ++k) {  // integer: local 0 = local 0 * 3 + 7 ...
        code.push_back(ins(0, OP_PUSH_INT, {ivar(0)}));
        code.push_back(ins(0, OP_PUSH_INT, {i32(7)}));
        code.push_back(ins(0, k == 1 ? OP_MUL_INT : OP_ADD_INT));
        code.push_back(ins(0, OP_POP_INT, {ivar(0)}));
    }
    for (int k = 0; k < 2; ++k) {  // float: local 4 = local 4 * 0.5 + ...
        code.push_back(ins(0, OP_PUSH_FLOAT, {fvar(4.0f)}));
        code.push_back(ins(0, OP_PUSH_FLOAT, {f32(0.5f)}));
        code.push_back(ins(0, k == 0 ? OP_MUL_FLOAT : OP_ADD_FLOAT));
        code.push_back(ins(0, OP_POP_FLOAT, {fvar(4.0f)}));
    }
    code.front().label = "top";
    return code;
}

void BM_ScriptFrame500(benchmark::State& state) {
    File f;
    std::vector<Instr> code = {ins(0, OP_FRAME_ENTER, {i32(8)})};
    for (Instr& in : loopBody()) code.push_back(in);
    code.push_back(ins(1, OP_NOP));
    code.push_back(ins(1, OP_JUMP, {label("top"), i32(0)}));
    f.subs.push_back(Sub{"main", code});
    const Image img = build(f);
    SptResourceInf res;
    res.addScript(img.bytes.data(), static_cast<uint32_t>(img.bytes.size()));

    std::vector<std::unique_ptr<SptInf>> scripts;
    for (int i = 0; i < kInstances; ++i) scripts.emplace_back(SptInf::create(&res, "main"));
    for (auto& s : scripts) s->run(1.0f);  // the first frame also enters the frame

    for (auto _ : state) {
        for (auto& s : scripts) {
            if (s->run(1.0f) != 0) state.SkipWithError("a script ended");
        }
    }
    state.counters["instructions/frame"] = kInstances * 22.0;
}
BENCHMARK(BM_ScriptFrame500)->Unit(benchmark::kMicrosecond);

}  // namespace
