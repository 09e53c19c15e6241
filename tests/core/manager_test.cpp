/*
 * Tests how a manager built on ManagerInf comes into being through create, registers its tasks and
 * goes away again. create passes its argument to initialize, which adds one calc and one draw
 * task; the chains then run those tasks, which only raise the two counters. The published global,
 * g_funcCtrl and the counters are shared by all the tests, so the fixture sets up the chains and
 * counters before each one and takes the manager down afterwards.
 */
#include <gtest/gtest.h>

#include "core/funcctrl.hpp"
#include "core/manager.hpp"

namespace {

struct TestMgrInf;
TestMgrInf* g_testMgr = nullptr;

int g_calcRuns = 0;
int g_drawRuns = 0;

struct TestMgrInf : ManagerInf<TestMgrInf, g_testMgr> {
    static int32_t onCalc(void*) {
        ++g_calcRuns;
        return CHAIN_NEXT;
    }
    static int32_t onDraw(void*) {
        ++g_drawRuns;
        return CHAIN_NEXT;
    }

    int32_t initialize(int32_t fail) {
        // A failed registration gives -1, but so does a caller's fail of -1, and that one arrives
        // with both tasks already added, so create has something to undo.
        if (!addCalcTask(onCalc, 16) || !addDrawTask(onDraw, 24, true)) return -1;
        return fail;
    }

    int32_t m_value;  // zero-filled by create
    int32_t m_more[64];
};

class Manager : public ::testing::Test {
protected:
    void SetUp() override {
        g_funcCtrl = &ctrl;
        g_calcRuns = g_drawRuns = 0;
    }
    void TearDown() override {
        // The manager goes first, while g_funcCtrl still points to the chains that hold its tasks.
        TestMgrInf::deleteGlobal();
        g_funcCtrl = nullptr;
    }
    FuncCtrlInf ctrl;
};

TEST_F(Manager, CreatePublishesAZeroFilledGlobalWithItsTasks) {
    TestMgrInf* mgr = TestMgrInf::create(0);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(g_testMgr, mgr);
    EXPECT_EQ(mgr->m_value, 0);
    for (int32_t v : mgr->m_more) EXPECT_EQ(v, 0);
    EXPECT_EQ(mgr->taskCount(), 2);

    // The calc task starts inactive, the draw task active.
    ctrl.runCalcChain();
    ctrl.runDrawChain();
    EXPECT_EQ(g_calcRuns, 0);
    EXPECT_EQ(g_drawRuns, 1);
    mgr->setTasksActive(true);
    ctrl.runCalcChain();
    EXPECT_EQ(g_calcRuns, 1);
}

TEST_F(Manager, DeletionRemovesItsTasksAndClearsTheGlobal) {
    ASSERT_NE(TestMgrInf::create(0), nullptr);
    TestMgrInf::deleteGlobal();
    EXPECT_EQ(g_testMgr, nullptr);
    ctrl.runCalcChain();
    ctrl.runDrawChain();
    // The draw counter is the telling one: that task was added active, so a leftover would have
    // run.
    EXPECT_EQ(g_drawRuns, 0);
    // Both chains are empty again: a pass visits no task.
    EXPECT_EQ(ctrl.runDrawChain(), 0);
}

TEST_F(Manager, FailedInitialisationLeavesNoGlobalAndNoTasks) {
    EXPECT_EQ(TestMgrInf::create(-1), nullptr);
    EXPECT_EQ(g_testMgr, nullptr);
    ctrl.runDrawChain();
    EXPECT_EQ(g_drawRuns, 0);
}

TEST_F(Manager, WithoutAChainManagerNothingIsRegistered) {
    g_funcCtrl = nullptr;
    EXPECT_EQ(TestMgrInf::create(0), nullptr);
    EXPECT_EQ(g_testMgr, nullptr);
}

}  // namespace
