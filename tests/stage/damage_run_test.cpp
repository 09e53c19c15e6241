// The sample stage file damaged at random (bytes changed, cut short): every
// image is either refused or loads and runs its script and both draw passes
// for a while, under the sanitizers without a fault.
#include <random>

#include "sample/sample_stage.hpp"
#include "stage_fixture.hpp"

using namespace stagetest;

class StageDamageRunTest : public StageTest {};

TEST_F(StageDamageRunTest, RandomDamageIsRefusedOrRunsSafely) {
    std::vector<uint8_t> image;
    for (auto& [name, bytes] : samplestage::stageFiles())
        if (name == "stage00.std") image = bytes;
    ASSERT_FALSE(image.empty());
    std::mt19937 rng(20261219);
    int accepted = 0, refused = 0, ran = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> b = image;
        const int edits = 1 + int(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = uint8_t(rng()); break;
            case 1: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            case 2: b[at] = 0xFF; break;
            default: b.resize(at + 1); break;
            }
        }
        StageDataInf d;
        if (parseStageImage(b.data(), uint32_t(b.size()), d) != 0) {
            ++refused;
            continue;
        }
        ++accepted;
        // A share of the accepted ones run as a real background.
        if (ran >= 40 || round % 3 != 0) continue;
        ++ran;
        writeData({{"stage.std", b}});
        BackGroundInf* bg = BackGroundInf::create("stage.std");
        ASSERT_NE(bg, nullptr);
        bg->setupQuads();
        for (int n = 0; n < 40; ++n) frame();
        BackGroundInf::interrupt(int32_t(rng() % 4));
        for (int n = 0; n < 5; ++n) frame();
        BackGroundInf::deleteGlobal();
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
    EXPECT_GT(ran, 10);
}
