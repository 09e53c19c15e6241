// The sample data's endings (tools/sample/sample_ending) run from their
// first line through the staff roll to the title's name entry.

#include <gtest/gtest.h>

#include "ending_fixture.hpp"
#include "sample/sample_ending.hpp"

namespace endingtest {
namespace {

using SampleEnding = EndingFixture;

TEST_F(SampleEnding, EveryScriptReachesTheStaffRollAndTheNameEntry) {
    mount(sampleending::endingFiles());
    struct Case {
        int32_t type, continues, index;
    };
    const Case cases[] = {{0, 1, 0}, {1, 2, 1}, {3, 1, 3}, {3, 0, 9}, {5, 0, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EndingInf::deleteGlobal();
        g_mother.m_requestedScene = SCENE_ENDING;
        setRun(c.type, c.continues, 2);
        ASSERT_NE(EndingInf::create(), nullptr);
        ASSERT_EQ(g_endingInf->m_index, c.index);
        EndingMsgInf* msg = g_endingInf->m_msg;
        int lines = 0, pictures = 0, staffFrames = 0, staffPictures = -1, staffFullSize = -1;
        int32_t lastLine = msg->m_nextLine;
        bool ended = false;
        for (int i = 0; i < 20000 && !ended; ++i) {
            if (msg->m_runnerFlags.load() & EndingMsgInf::kPictureLoading) {
                ASSERT_TRUE(waitForPicture());
                ++pictures;
            }
            frame();
            if (msg->m_nextLine != lastLine) ++lines;
            lastLine = msg->m_nextLine;
            if (msg->m_runnerFlags.load() & EndingMsgInf::kStaffRoll) ++staffFrames;
            if (staffFrames == 300) {
                // What the staff roll shows then: the pictures' sprites still
                // alive, and which of them are drawn at full size.
                staffPictures = staffFullSize = 0;
                for (int n = 0; n < SprtCtrlInf::kPoolSize; ++n) {
                    const SprtInf& p = m_ctrl->m_pool[n];
                    if (!m_ctrl->m_inUse[n] || (p.m_flags & SPRT_DELETE) || !p.m_file) continue;
                    if (p.m_file != m_ctrl->anim(28) && p.m_file != m_ctrl->anim(29)) continue;
                    ++staffPictures;
                    if (p.m_scale.x > 0.75f) ++staffFullSize;
                }
            }
            ended = g_mother.m_requestedScene == SCENE_NAME_ENTRY;
        }
        EXPECT_TRUE(ended);
        // Two pictures for the ending, the same two again for the staff roll
        // (the chain forgets the runner's picture files).
        EXPECT_EQ(pictures, 4);
        EXPECT_EQ(staffPictures, 2) << "the staff roll's two half-size pictures";
        EXPECT_EQ(staffFullSize, 0) << "the ending's full-size picture is gone";
        EXPECT_GE(lines, 5);
        EXPECT_GT(staffFrames, 300);
        EXPECT_NE(m_ctrl->anim(28), nullptr);
        EXPECT_NE(m_ctrl->anim(29), nullptr);
        EXPECT_EQ(g_scoreInf->m_st.m_endings[c.index], 0x11);
    }
}

}  // namespace
}  // namespace endingtest
