/*
 * Reads a stage description into a Stage and writes a Stage as file bytes. build first asks
 * layoutOf for the offsets of the objects, the instance list and the instructions, then allocates
 * the whole image as zeros and fills it at those offsets. A change to the space a record takes
 * must reach both passes, or later records land in the wrong place. parseText only fills the Stage
 * and leaves offsets and jump targets for build to work out.
 */
#include "std/stdbuilder.hpp"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "game/play/stagefmt.hpp"

namespace stdbuild {

using namespace stdfile;

namespace {

// A size of 0 or more is taken as given, even one below the header size; otherwise it is the
// header plus four bytes an argument. The record stores this size, while layoutOf reserves at
// least a header.
uint32_t insnSize(const Insn& in) {
    return in.size >= 0 ? static_cast<uint32_t>(in.size) : kInsnHeaderSize + 4u * static_cast<uint32_t>(in.args.size());
}

uint32_t quadStep(const Quad& q) { return q.size >= 0 ? static_cast<uint32_t>(q.size) : kQuadSize; }

uint32_t objectBytes(const Object& o) {
    uint32_t n = kObjOffQuads;
    // build writes all fields of a quad whatever size it states, so each takes at least kQuadSize
    // bytes. The loop in build must step by the same amount.
    for (const Quad& q : o.quads) n += quadStep(q) > kQuadSize ? quadStep(q) : kQuadSize;
    return n + kQuadEndSize;
}

void put3(uint8_t* p, const float v[3]) {
    for (int k = 0; k < 3; ++k) putF32(p + 4 * k, v[k]);
}

}  // namespace

Layout layoutOf(const Stage& s) {
    Layout l;
    uint32_t at = kOffObjectOffsets + 4u * static_cast<uint32_t>(s.objects.size());
    for (const Object& o : s.objects) {
        l.objects.push_back(at);
        at += objectBytes(o);
    }
    l.instances = at;
    at += kInstanceSize * static_cast<uint32_t>(s.instances.size() + 1);
    l.script = at;
    uint32_t off = 0;
    for (const Insn& in : s.script) {
        l.insns.push_back(off);
        off += insnSize(in) > kInsnHeaderSize ? insnSize(in) : kInsnHeaderSize;
    }
    // Lets build get the space of the last instruction as insns[k + 1] - insns[k], and makes a
    // target equal to the instruction count point at the end marker.
    l.insns.push_back(off);  // the end marker
    return l;
}

std::vector<uint8_t> build(const Stage& s) {
    const Layout l = layoutOf(s);
    const uint32_t total = l.script + l.insns.back() + kInsnHeaderSize;
    std::vector<uint8_t> out(total, 0);
    uint8_t* p = out.data();
    int32_t quads = 0;
    for (const Object& o : s.objects) quads += static_cast<int32_t>(o.quads.size());
    put16(p + kOffObjectCount, static_cast<uint16_t>(s.objects.size()));
    put16(p + kOffQuadCount, static_cast<uint16_t>(s.quadCount >= 0 ? s.quadCount : quads));
    put32(p + kOffInstanceOffset, l.instances);
    put32(p + kOffScriptOffset, l.script);
    // The buffer is already zero and at most kAnimNameSize - 1 characters are copied, so a longer
    // name is cut and still ends in a zero.
    std::strncpy(reinterpret_cast<char*>(p + kOffAnimName), s.anim.c_str(), kAnimNameSize - 1);
    for (size_t k = 0; k < s.objects.size(); ++k) {
        put32(p + kOffObjectOffsets + 4 * k, l.objects[k]);
        const Object& o = s.objects[k];
        uint8_t* q = p + l.objects[k];
        put16(q + kObjOffId, static_cast<uint16_t>(o.id));
        q[kObjOffLayer] = static_cast<uint8_t>(o.layer);
        q[kObjOffFlags] = o.flags;
        put3(q + kObjOffOrigin, o.origin);
        put3(q + kObjOffSize, o.size);
        q += kObjOffQuads;
        for (const Quad& quad : o.quads) {
            put16(q + kQuadOffType, static_cast<uint16_t>(quad.type));
            put16(q + kQuadOffSize, static_cast<uint16_t>(quadStep(quad)));
            put16(q + kQuadOffScript, static_cast<uint16_t>(quad.script));
            put16(q + kQuadOffSprite, 0);
            put3(q + kQuadOffPos, quad.pos);
            putF32(q + kQuadOffWidth, quad.width);
            putF32(q + kQuadOffHeight, quad.height);
            q += quadStep(quad) > kQuadSize ? quadStep(quad) : kQuadSize;
        }
        put16(q + kQuadOffType, 0xFFFF);
    }
    uint8_t* i = p + l.instances;
    for (const Instance& in : s.instances) {
        put16(i + kInstOffObject, static_cast<uint16_t>(in.object));
        put16(i + kInstOffFlags, in.flags);
        put3(i + kInstOffPos, in.pos);
        i += kInstanceSize;
    }
    put16(i + kInstOffObject, 0xFFFF);
    for (size_t k = 0; k < s.script.size(); ++k) {
        const Insn& in = s.script[k];
        uint8_t* q = p + l.script + l.insns[k];
        put32(q + kInsnOffTime, static_cast<uint32_t>(in.time));
        put16(q + kInsnOffOpcode, static_cast<uint16_t>(in.opcode));
        put16(q + kInsnOffSize, static_cast<uint16_t>(insnSize(in)));
        // Argument words that fit the reserved space. Three arguments with a size of
        // kInsnHeaderSize + 8 give room 2, so the third is not written; a size larger than needed
        // leaves the spare words zero.
        const uint32_t room = (l.insns[k + 1] - l.insns[k] - kInsnHeaderSize) / 4;
        for (size_t a = 0; a < in.args.size() && a < room; ++a) {
            const Arg& arg = in.args[a];
            uint8_t* w = q + kInsnOffArgs + 4 * a;
            if (arg.kind == Arg::Float) putF32(w, arg.f);
            else if (arg.kind == Arg::Target)
                put32(w, arg.i >= 0 && static_cast<size_t>(arg.i) < l.insns.size() ? l.insns[static_cast<size_t>(arg.i)]
                                                                                   : static_cast<uint32_t>(arg.i));
            else put32(w, static_cast<uint32_t>(arg.i));
        }
    }
    uint8_t* end = p + l.script + l.insns.back();
    // The marker's opcode stays 0 from the zeroed buffer; its time reads as -1 when signed.
    put32(end + kInsnOffTime, 0xFFFFFFFFu);
    put16(end + kInsnOffSize, static_cast<uint16_t>(kInsnHeaderSize));
    return out;
}

namespace {

// The index is the opcode, so posto gives 3 and the order must follow the opcode values.
const char* const kOpNames[OP_COUNT] = {"stop",     "jump",     "pos",   "posto", "dir",   "dirto", "up",
                                        "fov",      "fog",      "fogto", "poscurve", "dircurve", "sway",
                                        "clear",    "layer",    "nop",   "label", "mesh",  "upto"};

bool number(const std::string& t, double& out) {
    char* end = nullptr;
    out = std::strtod(t.c_str(), &end);
    return end && *end == '\0' && !t.empty();
}

// Base 0 lets strtoll read prefixes: 0x10 is 16 and 010 is 8. An empty string also ends at its
// terminator, hence the separate test.
bool integer(const std::string& t, int64_t& out) {
    char* end = nullptr;
    out = std::strtoll(t.c_str(), &end, 0);
    return end && *end == '\0' && !t.empty();
}

// The spelling picks the kind: @3 is a target, 3 an integer, 3.0 a float. 1e3 has no point but
// fails as an integer, so it becomes the float 1000.
bool parseArg(const std::string& t, Arg& out) {
    int64_t v = 0;
    double d = 0;
    if (t.size() > 1 && t[0] == '@' && integer(t.substr(1), v)) {
        out = Arg::target(v);
        return true;
    }
    if (t.find('.') == std::string::npos && integer(t, v)) {
        out = Arg::integer(v);
        return true;
    }
    if (number(t, d)) {
        out = Arg::real(static_cast<float>(d));
        return true;
    }
    return false;
}

}  // namespace

// Resets out first and fills it line by line, so after a failure it holds what came before the bad
// line. Returns 0 on success, also for empty text, and -1 on error.
int parseText(const std::string& text, Stage& out, std::string* error) {
    out = Stage{};
    std::istringstream lines(text);
    std::string line;
    int n = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(n) + ": " + why;
        return -1;
    };
    while (std::getline(lines, line)) {
        ++n;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream in(line);
        std::vector<std::string> tok;
        for (std::string t; in >> t;) tok.push_back(t);
        if (tok.empty()) continue;
        // v[k] belongs to tok[k + 1], as the keyword is left out. Words that are not numbers count
        // as 0 here; insn reads its tokens again to tell names, integers and floats apart.
        std::vector<double> v;
        for (size_t k = 1; k < tok.size(); ++k) {
            double d = 0;
            v.push_back(number(tok[k], d) ? d : 0.0);
        }
        const std::string& w = tok[0];
        if (w == "anim" && tok.size() == 2) {
            out.anim = tok[1];
        } else if (w == "object" && (tok.size() == 9 || tok.size() == 10)) {
            Object o;
            o.id = static_cast<int16_t>(v[0]);
            o.layer = static_cast<int8_t>(v[1]);
            for (int k = 0; k < 3; ++k) o.origin[k] = static_cast<float>(v[2 + k]);
            for (int k = 0; k < 3; ++k) o.size[k] = static_cast<float>(v[5 + k]);
            if (tok.size() == 10) o.flags = static_cast<uint8_t>(v[8]);
            out.objects.push_back(o);
        } else if (w == "quad" && (tok.size() == 8 || tok.size() == 9)) {
            if (out.objects.empty()) return fail("quad before any object");
            Quad q;
            q.type = static_cast<int16_t>(v[0]);
            q.script = static_cast<int16_t>(v[1]);
            for (int k = 0; k < 3; ++k) q.pos[k] = static_cast<float>(v[2 + k]);
            q.width = static_cast<float>(v[5]);
            q.height = static_cast<float>(v[6]);
            if (tok.size() == 9) q.size = static_cast<int16_t>(v[7]);
            out.objects.back().quads.push_back(q);
        } else if (w == "instance" && (tok.size() == 5 || tok.size() == 6)) {
            Instance i;
            i.object = static_cast<int16_t>(v[0]);
            for (int k = 0; k < 3; ++k) i.pos[k] = static_cast<float>(v[1 + k]);
            if (tok.size() == 6) i.flags = static_cast<uint16_t>(v[4]);
            out.instances.push_back(i);
        } else if (w == "insn" && tok.size() >= 3) {
            Insn i;
            int64_t t = 0;
            if (!integer(tok[1], t)) return fail("bad time " + tok[1]);
            i.time = static_cast<int32_t>(t);
            int64_t op = -1;
            for (int k = 0; k < OP_COUNT; ++k)
                if (tok[2] == kOpNames[k]) op = k;
            // Reached with op still -1 when no name matched, so opcodes without a name can be
            // given as numbers.
            if (op < 0 && !integer(tok[2], op)) return fail("unknown opcode " + tok[2]);
            i.opcode = static_cast<int16_t>(op);
            for (size_t k = 3; k < tok.size(); ++k) {
                Arg a;
                if (!parseArg(tok[k], a)) return fail("bad argument " + tok[k]);
                i.args.push_back(a);
            }
            out.script.push_back(i);
        } else {
            return fail("cannot read '" + w + "'");
        }
    }
    return 0;
}

}  // namespace stdbuild
