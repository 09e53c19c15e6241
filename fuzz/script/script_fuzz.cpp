// Fuzz target: builds a script image from the input, adds it to a resource
// and runs it for up to 100 frames (ending with the first frame that runs a
// loop to the step bound, or once it has run a few hundred thousand steps)
// with an owner that has variables and instructions of its own.
//
// The first byte chooses how the image is made: as it is (the resource's
// checks), with a valid header forced onto it, or as a well-formed file of
// three subs whose instructions are reshaped to mostly base opcodes with
// plausible sizes, strings naming the subs and short jumps, so that calls,
// starts, frames and the stack are reached often.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/meklib.hpp"
#include "fuzz_seeds.hpp"
#include "scpt/scptasm.hpp"
#include "script_image.hpp"
#include "script/spt.hpp"
#include "script/sptformat.hpp"
#include "script/sptresource.hpp"

using namespace scpt;

namespace {

// Frames an input runs at most. The reshaped instructions fall due within
// four frames of their sub's start, so by then a script does only what it
// did before, again; a script that starts a context a frame pays for every
// one of them in each frame after.
constexpr int kFrames = 100;

// Steps a context may take in one frame (a tenth of the game's bound), all
// contexts in one frame (a twentieth) and in one input, and the frames a
// crowd of contexts (half the table) may run: a loop that never waits, or
// one that starts a context each turn, repeats the same few instructions up
// to the bound every frame. The subs are a few hundred bytes, far below.
constexpr int32_t kContextSteps = SptBaseInf::MAX_STEPS_PER_FRAME / 10;
constexpr int64_t kFrameSteps = SptFrameBudget::STEPS / 20;
constexpr int64_t kInputSteps = 5 * kFrameSteps;
constexpr int kFullFrames = 4;

class FuzzOwner : public SptInf {
public:
    FuzzOwner(SptResourceInf* res, const char* name) : SptInf(res, name) {}
    int32_t ints[2] = {};
    float floats[2] = {};
    int holds = 0;

    int runInstruction() override {
        SptBaseInf* c = currentContext();
        const InstrHeader h = c->header();
        // Read arguments the way owners do, in every form; an owner's sum of
        // two of them wraps as the interpreter's own do.
        int32_t sum = wrapAdd(c->getIntArg(0), c->getIntArg(1) & 1);
        (void)c->getFloatArg(2);
        if (int32_t* p = c->getIntArgAddress()) *p = sum;
        if (float* f = c->getFloatArgAddress(1)) *f = 0.5f;
        uint32_t next = 0;
        if (c->getStringArg(kInstrOffArgs, &next) != nullptr) (void)c->getIntArgAt(next, 1);
        if (h.opcode == 300 && ++holds % 3 != 0) return -1;
        if (h.opcode == 301) c->setTime(c->time() - 1.0f);
        return 0;
    }
    int32_t getIntVar(int32_t id) override { return id == -2 ? ints[0] : id == -3 ? ints[1] : id; }
    int32_t* getIntVarAddress(int32_t id) override { return id == -2 ? &ints[0] : id == -3 ? &ints[1] : nullptr; }
    float getFloatVar(int32_t id) override { return id == -2 ? floats[0] : static_cast<float>(id); }
    float* getFloatVarAddress(int32_t id) override { return id == -2 ? &floats[0] : id == -3 ? &floats[1] : nullptr; }
};

// Every base opcode, a few owner ones (300 waits now and then, 301 moves
// the clock back) and some that nobody handles.
struct OpTable {
    int16_t ops[80] = {};
    int count = 0;
    OpTable() {
        for (int op = 0; op <= kLastBaseOpcode; ++op) {
            const bool base = op <= 1 || (op >= 10 && op <= 21) || op == 30 || (op >= 40 && op <= 45) || op >= 50;
            if (base) ops[count++] = static_cast<int16_t>(op);
        }
        for (int16_t op : {300, 301, 7, 90, -3}) ops[count++] = op;
    }
};
const OpTable kOps;

// Rewrites the instructions from `pos` on into plausible ones, keeping the
// input's bytes as their arguments.
void reshape(std::vector<uint8_t>& img, uint32_t pos, uint32_t end) {
    while (pos + kInstrHeaderSize <= end) {
        uint8_t* p = img.data() + pos;
        const int16_t op = kOps.ops[p[4] % kOps.count];
        uint32_t size = kInstrHeaderSize + 4 * (p[6] % 6);
        if (op == OP_CALL || op == OP_START || op == OP_START_ID || op == OP_PRINT) {
            const uint32_t typed = p[11] % 3;
            size = kInstrHeaderSize + 4 + 8 + (op == OP_START_ID ? 4 : 0) + kTypedArgSize * typed;
            if (pos + size > end) break;
            fuzzscript::putSubName(p + 16, p[1]);
            p[kInstrOffArgCount] = static_cast<uint8_t>(1 + typed + (op == OP_START_ID ? 1 : 0));
            uint8_t* t = p + 28 + (op == OP_START_ID ? 4 : 0);
            for (uint32_t k = 0; k < typed; ++k, t += kTypedArgSize) {
                t[0] = "ifg"[t[0] % 3];
                t[1] = "if"[t[1] % 2];
            }
        } else if (op == OP_JUMP || op == OP_JUMP_ZERO || op == OP_JUMP_NONZERO) {
            size = kInstrHeaderSize + 8;
            if (pos + size > end) break;
            fuzzscript::shortenJump(p);
        }
        if (pos + size > end) break;
        put32(p + kInstrOffTime, p[0] % 4);
        put16(p + kInstrOffOpcode, static_cast<uint16_t>(op));
        put16(p + kInstrOffSize, static_cast<uint16_t>(size));
        // Variables now and then, mostly locals, the pop and owner ids.
        if (p[9] & 1) put16(p + kInstrOffVarMask, 0);
        p[kInstrOffRankMask] |= 1;
        pos += size;
    }
}

std::vector<uint8_t> structured(const uint8_t* data, size_t size) {
    std::vector<uint8_t> img(kHeaderSize, 0);
    std::memcpy(img.data(), kMagic, 4);
    put16(img.data() + kOffVersion, kVersion);
    put16(img.data() + kOffSubCount, 3);
    // Each sub begins with a frame, as compiled subs do, so that returns
    // are reached.
    fuzzscript::appendThreeSubs(img, data, size, [](std::vector<uint8_t>& im, uint32_t at, uint32_t subEnd) {
        const uint32_t code = at + kSubHeaderSize;
        if (code + kInstrHeaderSize + 4 > subEnd) return;
        uint8_t* p = im.data() + code;
        const uint8_t locals = p[16];
        writeInstrHeader(p, InstrHeader{0, OP_FRAME_ENTER, kInstrHeaderSize + 4, 0, 0xFF, 1});
        put32(p + 16, (locals % 8) * 4u);
        reshape(im, code + kInstrHeaderSize + 4, subEnd);
    });
    return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> img = fuzzscript::scriptImage(data, size, structured);

    SptResourceInf res;
    if (res.addScript(img.data(), static_cast<uint32_t>(img.size())) < 0) return 0;
    // The same file again: equal names are inserted in front.
    res.addScript(img.data(), static_cast<uint32_t>(img.size()));
    const char* start = res.subCount() > 0 ? res.subEntry((mode >> 2) % res.subCount())->name : "main";
    FuzzOwner owner(&res, start);
    owner.mainContext()->setRankMask(static_cast<uint8_t>(mode | 1));
    const float speed = (mode & 0x80) ? 0.5f : 1.0f;
    SptBaseInf::s_stepLimit = kContextSteps;
    int full = 0;
    int64_t steps = 0;
    for (int frame = 0; frame < kFrames && full < kFullFrames && steps < kInputSteps; ++frame) {
        const SptFrameBudget budget(kFrameSteps);
        if (owner.run(speed) != 0) break;
        // A frame that took a context's whole bound of steps had a loop
        // that never waits: each frame after it would run the same loop to
        // the same bound again.
        const int64_t used = kFrameSteps - SptFrameBudget::left();
        if (used >= kContextSteps) break;
        steps += used;
        if (owner.asyncContextCount() >= SptInf::MAX_ASYNC_CONTEXTS / 2) ++full;
    }
    return 0;
}

// A script file of the assembler: subs a, b and main with a counted loop,
// calls, a started context, prints, variables of the owner and the owner's
// own instructions; as it is (mode 0) and under the forced header (mode 1).
std::vector<FuzzSeed> fuzzSeeds() {
    scpt::File file;
    Instr loop = ins(1, OP_CALL, {scpt::str("a"), scpt::typedInt(2, 'i'), scpt::typedFloat(0.5f, 'f')});
    loop.label = "loop";
    file.subs = {
        {"a", {ins(0, OP_FRAME_ENTER, {scpt::i32(8)}), ins(0, OP_PUSH_FLOAT, {scpt::f32(1.5f)}),
               ins(0, OP_POP_FLOAT, {scpt::fvar(-2.0f)}), ins(1, 300, {scpt::i32(1)}), ins(2, OP_FRAME_LEAVE),
               ins(2, OP_RETURN)}},
        {"b", {ins(0, OP_PRINT, {scpt::str("b %d"), scpt::typedIntVar(-2, 'i')}), ins(4, 301), ins(6, OP_END)}},
        {"main", {ins(0, OP_FRAME_ENTER, {scpt::i32(4)}), ins(0, OP_PUSH_INT, {scpt::i32(5)}),
                  ins(0, OP_POP_INT, {scpt::ivar(0)}), loop, ins(1, OP_START, {scpt::str("b")}),
                  ins(2, OP_DEC, {scpt::ivar(0)}), ins(2, OP_JUMP_NONZERO, {scpt::label("loop"), scpt::i32(3)}),
                  ins(3, OP_FRAME_LEAVE), ins(3, OP_END)}},
    };
    const scpt::Image image = scpt::build(file);
    return {fuzzSeed("three_subs.scp", 0, image.bytes), fuzzSeed("forced.scp", 1 | 4 * 2, image.bytes),
            fuzzSeed("structured.bin", 2, std::vector<uint8_t>(96, 0x21))};
}
