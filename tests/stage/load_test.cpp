// Stage files: one written byte by byte from the layout table and read
// back field by field, the same file damaged in every way the reader checks,
// the builder's output, and the background refusing bad or missing data.
#include <cstring>

#include "stage_fixture.hpp"

using namespace stagetest;
using namespace stdfile;

namespace {

// The layout header's own little-endian writers, at an offset of the image.
void le16(std::vector<uint8_t>& b, size_t at, uint16_t v) { put16(&b[at], v); }
// Overwrites bytes in place and does not grow the image, so the image must already reach past the
// field.
void le32(std::vector<uint8_t>& b, size_t at, uint32_t v) { put32(&b[at], v); }
void lef(std::vector<uint8_t>& b, size_t at, float f) { putF32(&b[at], f); }

// Header 0-147 (one object offset), the object at 148 with two quads at
// 176 (28 bytes) and 204 (a 32-byte step), the quad end at 236; the
// instance list at 240 (one instance, the end at 256); the script at 272:
// fov at 272 (12 bytes), a jump at 284 (16 bytes) back to offset 0, the end
// at 300. 308 bytes.
std::vector<uint8_t> handBuilt() {
    // Bytes not written below stay zero, and the tests rely on it, for example for the second
    // quad's y at 216.
    std::vector<uint8_t> b(308, 0);
    le16(b, 0, 1);    // objects
    le16(b, 2, 2);    // quads
    le32(b, 4, 240);  // instances
    le32(b, 8, 272);  // script
    // Ten bytes are the nine characters and the terminating zero.
    std::memcpy(&b[16], "stage.anm", 10);
    // The table of object offsets starts at 144, right after the name; with one object it is 4
    // bytes long, which puts the object itself at 148.
    le32(b, 144, 148);
    le16(b, 148, 7);  // id
    b[150] = 2;       // layer
    b[151] = 0x80;    // flags
    lef(b, 152, 1), lef(b, 156, 2), lef(b, 160, 3);
    lef(b, 164, 10), lef(b, 168, 20), lef(b, 172, 30);
    // Type, step to the next quad, script and sprite index. The step of 28 leads from 176 to the
    // next quad at 204.
    le16(b, 176, 0), le16(b, 178, 28), le16(b, 180, 3), le16(b, 182, 99);
    lef(b, 184, 4), lef(b, 188, 5), lef(b, 192, 6), lef(b, 196, 64), lef(b, 200, 0);
    // The fields end at 232 but the step is 32, so four bytes of padding follow. A reader that
    // assumed 28 bytes would look for the end marker at 232 instead of 236.
    le16(b, 204, 1), le16(b, 206, 32), le16(b, 208, 1);
    lef(b, 212, -4), lef(b, 220, 8), lef(b, 224, 16), lef(b, 228, 32);
    le16(b, 236, 0xFFFF);
    // An instance takes 16 bytes: object index, flags and three floats. The list has no count in
    // the header and ends at an object index of 0xFFFF.
    le16(b, 240, 0), le16(b, 242, 1), lef(b, 244, 100), lef(b, 248, -50), lef(b, 252, 25);
    le16(b, 256, 0xFFFF);
    // An instruction starts with 8 bytes, time, opcode and total size, and its parameters follow;
    // one float makes 12.
    le32(b, 272, 0), le16(b, 276, OP_FOV), le16(b, 278, 12), lef(b, 280, 0.5f);
    // The jump's first parameter is a byte offset from the start of the script, not from the start
    // of the file.
    le32(b, 284, 5), le16(b, 288, OP_JUMP), le16(b, 290, 16), le32(b, 292, 0), le32(b, 296, 2);
    // A time of -1 marks the end of the script.
    le32(b, 300, 0xFFFFFFFF), le16(b, 304, 0), le16(b, 306, 8);
    return b;
}

}  // namespace

TEST(StageFileTest, HandBuiltFileReadsFieldByField) {
    const std::vector<uint8_t> b = handBuilt();
    StageDataInf d;
    ASSERT_EQ(parseStageImage(b.data(), uint32_t(b.size()), d), 0);
    EXPECT_STREQ(d.m_animName, "stage.anm");
    ASSERT_EQ(d.m_objectCount, 1);
    ASSERT_EQ(d.m_quadCount, 2);
    const StageObjectInf& o = d.m_objects[0];
    EXPECT_EQ(o.m_id, 7);
    EXPECT_EQ(o.m_layer, 2);
    EXPECT_EQ(o.m_flags, 0x80);
    EXPECT_EQ(o.m_origin, (platform::Vec3{1, 2, 3}));
    EXPECT_EQ(o.m_size, (platform::Vec3{10, 20, 30}));
    // Quads of the objects lie in one shared array; an object refers to its own by first index and
    // count.
    EXPECT_EQ(o.m_firstQuad, 0);
    ASSERT_EQ(o.m_quadCount, 2);
    EXPECT_EQ(d.m_quads[0].m_type, 0);
    EXPECT_EQ(d.m_quads[0].m_script, 3);
    EXPECT_EQ(d.m_quads[0].m_sprite, 0);  // the instance index, not the stored 99
    EXPECT_EQ(d.m_quads[0].m_pos, (platform::Vec3{4, 5, 6}));
    EXPECT_FLOAT_EQ(d.m_quads[0].m_width, 64);
    EXPECT_EQ(d.m_quads[1].m_type, 1);
    EXPECT_EQ(d.m_quads[1].m_size, 32);
    EXPECT_EQ(d.m_quads[1].m_pos, (platform::Vec3{-4, 0, 8}));
    EXPECT_FLOAT_EQ(d.m_quads[1].m_height, 32);
    ASSERT_EQ(d.m_instanceCount, 1);
    EXPECT_EQ(d.m_instances[0].m_object, 0);
    EXPECT_EQ(d.m_instances[0].m_flags, 1);
    EXPECT_EQ(d.m_instances[0].m_pos, (platform::Vec3{100, -50, 25}));
    // The end marker is kept as an instruction of its own, so two real instructions give a count
    // of 3.
    ASSERT_EQ(d.m_insnCount, 3);
    EXPECT_EQ(d.m_insns[0].m_opcode, OP_FOV);
    EXPECT_FLOAT_EQ(d.m_insns[0].f(0), 0.5f);
    EXPECT_EQ(d.m_insns[1].m_time, 5);
    // Counted from the script's start: 284 - 272 = 12.
    EXPECT_EQ(d.m_insns[1].m_offset, 12u);
    // The reader turns the jump's byte offset into an index into m_insns; here both happen to be
    // 0.
    EXPECT_EQ(d.m_insns[1].m_target, 0);
    EXPECT_EQ(d.m_insns[1].i(1), 2);
    EXPECT_EQ(d.m_insns[2].m_time, -1);
}

TEST(StageFileTest, BuilderWritesTheSameLayout) {
    stdbuild::Stage s;
    s.anim = "stage.anm";
    stdbuild::Object o;
    o.id = 7;
    o.layer = 2;
    o.flags = 0x80;
    o.origin[0] = 1, o.origin[1] = 2, o.origin[2] = 3;
    o.size[0] = 10, o.size[1] = 20, o.size[2] = 30;
    stdbuild::Quad q0;
    q0.script = 3;
    q0.pos[0] = 4, q0.pos[1] = 5, q0.pos[2] = 6;
    q0.width = 64;
    stdbuild::Quad q1;
    q1.type = 1;
    q1.script = 1;
    // Sets the longer step, so the builder has to add the padding of the hand-built file.
    q1.size = 32;
    q1.pos[0] = -4, q1.pos[2] = 8;
    q1.width = 16, q1.height = 32;
    o.quads = {q0, q1};
    s.objects = {o};
    stdbuild::Instance in;
    in.flags = 1;
    in.pos[0] = 100, in.pos[1] = -50, in.pos[2] = 25;
    s.instances = {in};
    // Neither the end marker nor the instruction sizes are given here; the builder supplies them.
    s.script = {{0, OP_FOV, {F(0.5f)}}, {5, OP_JUMP, {At(0), I(2)}}};
    std::vector<uint8_t> want = handBuilt();
    le16(want, 182, 0);  // the builder leaves the sprite index 0
    // Comparing whole images also covers the padding, the end markers and the total length of 308
    // bytes.
    EXPECT_EQ(stdbuild::build(s), want);

    // And the same through the text form.
    stdbuild::Stage t;
    std::string error;
    // The first quad line leaves out its step and gets 28, while the second gives 32 as its last
    // number. The flags are decimal here, so 128 stands for 0x80.
    ASSERT_EQ(stdbuild::parseText("anim stage.anm\n"
                                  "object 7 2 1 2 3 10 20 30 128   # flags last\n"
                                  "quad 0 3 4 5 6 64 0\n"
                                  "quad 1 1 -4 0 8 16 32 32\n"
                                  "instance 0 100 -50 25 1\n"
                                  "insn 0 fov 0.5\n"
                                  "insn 5 jump @0 2\n",
                                  t, &error),
              0)
        << error;
    EXPECT_EQ(stdbuild::build(t), want);
    // A quad line needs an object line before it, and the error has to name the line at fault.
    EXPECT_NE(stdbuild::parseText("quad 0 0 0 0 0 0 0\n", t, &error), 0);
    EXPECT_NE(error.find("line 1"), std::string::npos);
}

// One way to spoil the valid image. The lambdas below capture nothing, which lets them convert to
// this plain function pointer.
struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
};

class StageFileDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(StageFileDamageTest, IsRefused) {
    // Each case starts from a fresh valid image, so a refusal comes from its own damage and not
    // from an earlier one.
    std::vector<uint8_t> b = handBuilt();
    GetParam().apply(b);
    StageDataInf d;
    EXPECT_EQ(parseStageImage(b.data(), uint32_t(b.size()), d), -1) << GetParam().what;
}

// The values sit close to the limits where they can. A quad step of 27 is one byte short of a
// quad, a script at 304 leaves 4 of the 8 header bytes, and a jump to 4 lands inside the first
// instruction, which covers 0 to 11. A step of 200 sends the quad walk to 404, past the 308 bytes
// of the file.
INSTANTIATE_TEST_SUITE_P(
    Damages, StageFileDamageTest,
    ::testing::Values(
        Damage{"header cut short", [](std::vector<uint8_t>& b) { b.resize(143); }},
        Damage{"negative object count", [](std::vector<uint8_t>& b) { le16(b, 0, 0xFFFF); }},
        Damage{"negative quad count", [](std::vector<uint8_t>& b) { le16(b, 2, 0x8000); }},
        Damage{"object offsets beyond the file", [](std::vector<uint8_t>& b) { le16(b, 0, 100); }},
        Damage{"object beyond the file", [](std::vector<uint8_t>& b) { le32(b, 144, 290); }},
        Damage{"quad steps less than a quad", [](std::vector<uint8_t>& b) { le16(b, 178, 27); }},
        Damage{"quad with a negative step", [](std::vector<uint8_t>& b) { le16(b, 206, 0xFFF0); }},
        Damage{"more quads than the header's count", [](std::vector<uint8_t>& b) { le16(b, 2, 1); }},
        Damage{"quad list without its end", [](std::vector<uint8_t>& b) { le16(b, 206, 200); }},
        Damage{"instance of an object that does not exist", [](std::vector<uint8_t>& b) { le16(b, 240, 1); }},
        Damage{"instance list without its end", [](std::vector<uint8_t>& b) { b.resize(256); }},
        Damage{"instance list beyond the file", [](std::vector<uint8_t>& b) { le32(b, 4, 0xFFFFFFF0); }},
        Damage{"script beyond the file", [](std::vector<uint8_t>& b) { le32(b, 8, 304); }},
        Damage{"instruction shorter than its header", [](std::vector<uint8_t>& b) { le16(b, 278, 7); }},
        Damage{"instruction running past the file", [](std::vector<uint8_t>& b) { le16(b, 290, 0x7000); }},
        Damage{"script without its end", [](std::vector<uint8_t>& b) { b.resize(304); }},
        Damage{"jump into an instruction", [](std::vector<uint8_t>& b) { le32(b, 292, 4); }},
        Damage{"jump beyond the script", [](std::vector<uint8_t>& b) { le32(b, 292, 400); }},
        Damage{"animation name without its end", [](std::vector<uint8_t>& b) { std::memset(&b[16], 'a', 128); }}));

TEST(StageFileTest, AJumpToTheEndMarkerIsInside) {
    std::vector<uint8_t> b = handBuilt();
    // Offset 28 is file position 300, the end marker, which is instruction 2. It is the last
    // offset a jump may name in this script.
    le32(b, 292, 28);
    StageDataInf d;
    ASSERT_EQ(parseStageImage(b.data(), uint32_t(b.size()), d), 0);
    EXPECT_EQ(d.m_insns[1].m_target, 2);
}

class StageLoadTest : public StageTest {};

TEST_F(StageLoadTest, ADamagedFileFailsTheLoadOnItsErrorPath) {
    std::vector<uint8_t> b = handBuilt();
    // A quad step one byte too short, so the file is found in the archive but refused by the
    // parser.
    le16(b, 178, 27);
    writeData({{"bad.std", b}});
    g_log.clear();
    EXPECT_EQ(BackGroundInf::create("bad.std"), nullptr);
    EXPECT_EQ(g_backGroundInf, nullptr);
    EXPECT_NE(std::strstr(g_log.m_text, "Stage data cannot be read. Data is corrupt.\r\n"), nullptr) << g_log.m_text;
    EXPECT_EQ(m_chains->m_calcRoot.m_node.m_next, nullptr);  // no task left behind
    // Cleared so that the next check cannot be met by the message of the first failure.
    g_log.clear();
    EXPECT_EQ(BackGroundInf::create("absent.std"), nullptr);
    EXPECT_NE(std::strstr(g_log.m_text, "Stage data cannot be read."), nullptr);
}

TEST_F(StageLoadTest, AMissingAnimationFileFailsWithItsOwnMessage) {
    std::vector<uint8_t> b = handBuilt();
    // Twelve bytes with the terminating zero, which covers the shorter old name completely.
    std::memcpy(&b[16], "missing.anm", 12);
    writeData({{"stage.std", b}});
    // Emptied first, so the result does not depend on what the slot held before.
    m_ctrl->releaseAnim(3);
    g_log.clear();
    EXPECT_EQ(BackGroundInf::create("stage.std"), nullptr);
    EXPECT_NE(std::strstr(g_log.m_text, "Stage data not found. Data is corrupt.\r\n"), nullptr) << g_log.m_text;
    // The stage file itself is sound, so the message for an unreadable one must not appear as
    // well.
    EXPECT_EQ(std::strstr(g_log.m_text, "cannot be read"), nullptr);
}

TEST_F(StageLoadTest, OddStagesUseSlotFourAndTheSlotIsReleasedUnlessTheStageReloads) {
    g_gameStateInf.m_stage = 3;
    writeData({{"stage.std", handBuilt()}});
    BackGroundInf* b = BackGroundInf::create("stage.std");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_animSlot, 4);
    EXPECT_EQ(b->m_anim, m_ctrl->anim(4));
    // With this flag set, destroying the background leaves its animation in the slot for the
    // reload.
    g_gameStateInf.m_flags = GAME_SAME_STAGE_RELOAD;
    BackGroundInf::deleteGlobal();
    EXPECT_NE(m_ctrl->anim(4), nullptr);
    g_gameStateInf.m_flags = 0;
    // Created again while slot 4 is still filled; this time the flag is clear, so deleting the
    // background empties the slot.
    b = BackGroundInf::create("stage.std");
    ASSERT_NE(b, nullptr);
    BackGroundInf::deleteGlobal();
    EXPECT_EQ(m_ctrl->anim(4), nullptr);
}
