#pragma once
// Stage files (.std) for tests and sample data: a description in records or
// in text, and the writer of the file image.
//
// Text form, one statement a line ('#' starts a comment):
//   anim NAME                               the quads' animation file
//   object ID LAYER X Y Z W H D [FLAGS]     a new object
//   quad TYPE SCRIPT X Y Z W H [SIZE]       a quad of the last object
//   instance OBJECT X Y Z [FLAGS]           OBJECT is the object's index
//   insn TIME OPCODE ARG...                 a script instruction
// An argument is an integer (decimal or 0x hex), a float (with a '.'), or
// @N, the offset of instruction N (counted from 0) within the script, for
// jumps. Opcodes may be given by number or name (stop, jump, pos, posto,
// dir, dirto, up, fov, fog, fogto, poscurve, dircurve, sway, clear, layer,
// nop, label, mesh, upto). The script's end marker is added by the writer.

#include <cstdint>
#include <string>
#include <vector>

namespace stdbuild {

struct Quad {
    int16_t type = 0;
    int16_t script = 0;
    float pos[3] = {};
    float width = 0.0f, height = 0.0f;
    int16_t size = 28;  // the step to the next quad as written
};

struct Object {
    int16_t id = 0;
    int8_t layer = 0;
    uint8_t flags = 0;
    float origin[3] = {};
    float size[3] = {};
    std::vector<Quad> quads;
};

struct Instance {
    int16_t object = 0;
    uint16_t flags = 0;
    float pos[3] = {};
};

struct Arg {
    enum Kind { Int, Float, Target } kind = Int;
    int64_t i = 0;  // Int: the 32-bit pattern; Target: the instruction index
    float f = 0.0f;
    static Arg integer(int64_t v) { return {Int, v, 0.0f}; }
    static Arg real(float v) { return {Float, 0, v}; }
    static Arg target(int64_t index) { return {Target, index, 0.0f}; }
};

struct Insn {
    int32_t time = 0;
    int16_t opcode = 0;
    std::vector<Arg> args;
    int16_t size = -1;  // -1: 8 + 4 per argument
};

struct Stage {
    std::string anim = "stage.anm";
    std::vector<Object> objects;
    std::vector<Instance> instances;
    std::vector<Insn> script;
    int16_t quadCount = -1;  // -1: the number of quads of all objects
};

// The file image: header and object offsets, objects (each quad list ends
// with a quad of type -1), the instance list (ended by index -1) and the
// script (ended by an instruction of time -1).
std::vector<uint8_t> build(const Stage& stage);

// Offsets of the parts of the image build() writes.
struct Layout {
    std::vector<uint32_t> objects;
    uint32_t instances = 0;
    uint32_t script = 0;
    std::vector<uint32_t> insns;  // from the script start
};
Layout layoutOf(const Stage& stage);

// Reads the text form: 0, or -1 with a message naming the line.
int parseText(const std::string& text, Stage& out, std::string* error);

}  // namespace stdbuild
