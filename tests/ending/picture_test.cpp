// On the OpenGL device: the sample data's two ending pictures side by side
// as the staff roll shows them (scripts 1 and 2 at half size) and the staff
// roll's text lines (scripts 68-72 of the sample's system text file, printed
// as the ending prints them), after their fade-in, read back and left as a
// PNG file for a person to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "anm/anmbuilder.hpp"
#include "archive/arcwriter.hpp"
#include "core/funcctrl.hpp"
#include "core/mother.hpp"
#include "core/sprtanim.hpp"
#include "core/sprtlib.hpp"
#include "core/textrender.hpp"
#include "game/menu/ending.hpp"
#include "pack/_ArcMngr.hpp"
#include "platform/gfx/device.hpp"
#include "platform/gfx/window.hpp"
#include "sample/sample_ending.hpp"
#include "support/picture.hpp"
#include "support/sprite_scene.hpp"
#include "support/test_support.hpp"

namespace {

using namespace platform;

TEST(EndingPicture, TheSamplePicturesOfTheStaffRoll) {
    if (!(g_mother.m_flags & MOTHER_LOCKS_LIVE)) g_mother.initLocks();
    testsupport::TempDir dir{true};
    std::unique_ptr<Window> window;
    ASSERT_TRUE(testsupport::openGlDevice("ending picture", window, g_mother.m_device));
    Device* d = g_mother.m_device.get();
    const std::string archive = (dir / "kiroe.dat").string();
    // The system text file as the sample data builds it: a first entry whose
    // scripts the text lines replace.
    anmbuild::Entry first = anmbuild::Entry::generated("@", 16, 16);
    first.sprites = {{0, 0, 16, 16}};
    for (int n = 0; n < 83; ++n) first.scripts.push_back({anmbuild::instr(SPRTOP_END, 0)});
    std::vector<anmbuild::Entry> textFile = {first};
    sampleending::addTextLines(textFile);
    std::vector<arcwrite::Entry> files = sampleending::endingFiles();
    files.push_back({"text.anm", anmbuild::build(textFile).bytes});
    ASSERT_EQ(arcwrite::writeArchive(archive, files), 0);
    ASSERT_TRUE(g_arcFile.open(archive.c_str()));
    FuncCtrlInf chains;
    g_funcCtrl = &chains;
    auto ctrl = std::make_unique<SprtCtrlInf>(d);
    g_sprtCtrl = ctrl.get();
    ctrl->loadAnim(kEndingFirstPictureSlot, "end_night.anm");
    ctrl->loadAnim(kEndingFirstPictureSlot + 1, "end_dawn.anm");
    int32_t left = 0, right = 0;
    ctrl->createSprt(kEndingSpriteLayer, nullptr, ctrl->anim(kEndingFirstPictureSlot + 1), &left, 1, 0);
    ctrl->createSprt(kEndingSpriteLayer, nullptr, ctrl->anim(kEndingFirstPictureSlot), &right, 2, 0);
    ASSERT_EQ(initTextRenderer(), 0);
    ctrl->loadAnim(0, "text.anm");
    const char* const lines[kEndingTextLines] = {"Staff", "Program ......... the engine team",
                                                 "Stage scripts ... the stage team", "Pictures ........ drawn in code",
                                                 "Music ........... note sequences"};
    int32_t lineIds[kEndingTextLines] = {};
    for (int32_t n = 0; n < kEndingTextLines; ++n) {
        ctrl->createSprt(kEndingSpriteLayer, nullptr, ctrl->anim(0), &lineIds[n], 68 + n, 0);
        SprtInf* s = ctrl->findSprt(lineIds[n]);
        ASSERT_NE(s, nullptr) << "text line " << n;
        s->m_fontSize[0] = s->m_fontSize[1] = 16;
        s->m_flags2 |= SPRT2_PLAIN_TEXT;
        s->printText(0, 0xFFE0C0, 0, 0, 0, "%s", lines[n]);
        ctrl->interruptSprt(lineIds[n], 2);
    }
    for (int n = 0; n < 70; ++n) chains.runCalcChain();  // the 60-frame fade-in

    testsupport::spriteDrawStates(*d, *ctrl);
    ASSERT_EQ(d->beginScene(), 0);
    d->clear(0, nullptr, ClearFlag::Target, 0xFF000000u, 1.0f);
    for (int32_t id : {left, right})
        if (SprtInf* s = ctrl->findSprt(id)) ctrl->drawSprt(s);
    for (int32_t id : lineIds)
        if (SprtInf* s = ctrl->findSprt(id)) ctrl->drawSprt(s);
    ctrl->flushSprtBatch();
    d->endScene();
    const testsupport::Picture p = testsupport::readBackBuffer(*d);
    testsupport::savePng(p, "ending_staff_pictures.png");

    // Half-size 128 x 128 pictures centred on (160, 176) and (480, 176):
    // dawn on the left (warm horizon), night on the right (dark blue sky);
    // black between them.
    auto red = [&](int x, int y) { return (p.at(x, y) >> 16) & 0xFF; };
    auto blue = [&](int x, int y) { return p.at(x, y) & 0xFF; };
    EXPECT_GT(red(140, 200), 150) << "the dawn's horizon";
    EXPECT_LT(red(470, 125), 40) << "the night sky";
    EXPECT_GT(blue(470, 125), 30);
    EXPECT_EQ(p.at(320, 176) & 0xFFFFFF, 0u);

    // The five lines, 20 pixels apart from y 328 under the pictures and
    // starting at x 96: every row holds lit text pixels (the colour 0xFFE0C0
    // is blue-green-red), the gaps to the right of the longest line none.
    for (int n = 0; n < kEndingTextLines; ++n) {
        int lit = 0;
        for (int y = 328 + 20 * n; y < 348 + 20 * n; ++y)
            for (int x = 96; x < 608; ++x)
                if (red(x, y) > 128) ++lit;
        EXPECT_GT(lit, 20) << "text line " << n;
    }
    int stray = 0;
    for (int y = 328; y < 428; ++y)
        for (int x = 0; x < 90; ++x)
            if (red(x, y) > 64) ++stray;
    EXPECT_EQ(stray, 0) << "text left of the lines";

    testsupport::endTextScene(ctrl);
}

}  // namespace
