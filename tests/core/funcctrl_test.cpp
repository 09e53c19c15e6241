/*
 * Checks how the task manager walks its calc and draw chains: the order of the tasks, what each
 * return code does to the pass, and what the pass returns as its count. Probes registered as tasks
 * write their names to a shared trace, and the tests compare that trace with the result of the
 * run. Many cases change the chain while it is being walked, by removing tasks, nesting passes or
 * setting the shutdown flag from inside a callback. The last test registers tasks from a second
 * thread, for which the global locks must exist first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/funcctrl.hpp"
#include "core/mother.hpp"

namespace {

// A task owner that records its calls in a shared trace and returns what its
// behaviour says.
struct Probe {
    // Points to the trace of the fixture; the probe doesn't own it.
    std::vector<std::string>* trace;
    std::string name;
    std::function<int32_t()> behaviour;
    // Set by Chains::add. The manager frees a heap task when it removes it, so this pointer must
    // not be used after that.
    funcChainInf* task = nullptr;
};

// The name is recorded before the behaviour runs, so the trace shows the call even when the
// behaviour deletes the task. An empty behaviour means CHAIN_NEXT.
int32_t runProbe(void* owner) {
    auto* p = static_cast<Probe*>(owner);
    p->trace->push_back(p->name);
    return p->behaviour ? p->behaviour() : CHAIN_NEXT;
}

// Adds a suffix to the name, so a trace tells a shutdown call from a normal run.
int32_t shutdownProbe(void* owner) {
    auto* p = static_cast<Probe*>(owner);
    p->trace->push_back(p->name + ":shutdown");
    return 0;
}

class Chains : public ::testing::Test {
protected:
    // Heap task of a new probe, registered in the calc (or draw) chain.
    Probe& add(const std::string& name, int32_t priority, std::function<int32_t()> behaviour = {},
               bool calc = true, bool active = true, FuncCtrlInf* into = nullptr) {
        FuncCtrlInf& target = into ? *into : ctrl;
        // Each probe lives in its own allocation: the task's owner pointer and the returned
        // reference stay good when the vector grows.
        probes.push_back(std::make_unique<Probe>(Probe{&trace, name, std::move(behaviour)}));
        Probe& p = *probes.back();
        p.task = funcChainInf::create(runProbe);
        p.task->m_owner = &p;
        p.task->setActive(active);
        if (calc)
            target.addCalcChain(p.task, priority);
        else
            target.addDrawChain(p.task, priority);
        return p;
    }

    // Returns the trace and leaves it empty, so the next check sees only what ran since.
    std::vector<std::string> takeTrace() { return std::exchange(trace, {}); }

    std::vector<std::string> trace;
    std::vector<std::unique_ptr<Probe>> probes;
    FuncCtrlInf ctrl;  // declared last: its destructor still calls the probes
};

using Trace = std::vector<std::string>;

TEST_F(Chains, OrderByPriorityNewestFirstAmongEquals) {
    add("a", 10);
    add("b", 10);
    add("c", 10);
    add("six", 6);
    add("five", 5);
    add("last", 99);
    // The result is the number of tasks visited, here all six.
    EXPECT_EQ(ctrl.runCalcChain(), 6);
    EXPECT_EQ(takeTrace(), (Trace{"five", "six", "c", "b", "a", "last"}));
}

TEST_F(Chains, OnRegisterRunsOnceAndItsResultIsReturned) {
    Probe p{&trace, "r", {}};
    funcChainInf task;  // not heap-owned: removal only unlinks it
    task.m_owner = &p;
    task.m_run = runProbe;
    task.m_onRegister = [](void* o) -> int32_t {
        static_cast<Probe*>(o)->trace->push_back("register");
        return 7;
    };
    task.setActive(true);
    // The register callback runs inside addCalcChain, which passes its 7 on. The callback is then
    // cleared, so it can't run a second time.
    EXPECT_EQ(ctrl.addCalcChain(&task, 3), 7);  // linked all the same
    EXPECT_EQ(task.m_onRegister, nullptr);
    EXPECT_EQ(task.m_priority, 3);
    EXPECT_EQ(ctrl.runCalcChain(), 1);
    EXPECT_EQ(takeTrace(), (Trace{"register", "r"}));
    ctrl.deleteChain(&task);
    // Removing a task that isn't heap-owned leaves the object in place with its callback and both
    // links cleared.
    EXPECT_EQ(task.m_run, nullptr);
    EXPECT_EQ(task.m_node.m_next, nullptr);
    EXPECT_EQ(task.m_node.m_prev, nullptr);
    EXPECT_EQ(ctrl.m_calcRoot.m_node.m_next, nullptr);
}

TEST_F(Chains, InactiveTasksAreCountedAndTasksWithoutCallbackAreNot) {
    add("off", 1, {}, true, false);
    Probe& empty = add("empty", 2);
    empty.task->m_run = nullptr;
    add("on", 3);
    // "off" is counted although it doesn't run, "empty" isn't counted at all, and "on" makes it 2.
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    EXPECT_EQ(takeTrace(), (Trace{"on"}));
}

TEST_F(Chains, PassEndingCodes) {
    // One row per code: the result of the pass and whether the second task still runs, first for
    // the calc chain, then for the draw chain. The two differ only for CHAIN_QUIT_ALT, which ends
    // a calc pass but is passed over in a draw pass, as unknown codes are in both.
    struct Case {
        int32_t code;
        int32_t calcResult;
        bool calcGoesOn;
        int32_t drawResult;
        bool drawGoesOn;
    } cases[] = {
        {CHAIN_END_PASS, 1, false, 1, false}, {CHAIN_QUIT, 0, false, 0, false},
        {CHAIN_RESTART, -1, false, -1, false}, {CHAIN_QUIT_ALT, 0, false, 2, true},
        {CHAIN_SHUTDOWN, 2, true, 2, true},   {99, 2, true, 2, true},
        {-7, 2, true, 2, true},
    };
    for (const Case& c : cases) {
        for (bool calc : {true, false}) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << (calc ? " calc" : " draw"));
            // A fresh manager for each case keeps tasks of earlier cases out of the count.
            FuncCtrlInf local;
            auto code = c.code;
            add("first", 1, [code] { return code; }, calc, true, &local);
            add("second", 2, {}, calc, true, &local);
            int32_t r = calc ? local.runCalcChain() : local.runDrawChain();
            EXPECT_EQ(r, calc ? c.calcResult : c.drawResult);
            bool goesOn = calc ? c.calcGoesOn : c.drawGoesOn;
            EXPECT_EQ(takeTrace(), goesOn ? Trace({"first", "second"}) : Trace({"first"}));
        }
    }
}

TEST_F(Chains, RemoveCodeUnlinksAndCounts) {
    add("once", 1, [] { return CHAIN_REMOVE; });
    add("stay", 2);
    // A task that removes itself still counts in the pass where it ran, so 2 comes first and then
    // 1.
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    EXPECT_EQ(ctrl.runCalcChain(), 1);
    EXPECT_EQ(takeTrace(), (Trace{"once", "stay", "stay"}));
}

TEST_F(Chains, AgainRunsWhileActive) {
    int calls = 0;
    Probe* p = nullptr;
    // The lambda captures p by reference and runs only in the pass, by which time the assignment
    // has been made.
    p = &add("again", 1, [&] {
        // Switching the task off is what ends the repeat, since the code returned stays
        // CHAIN_AGAIN.
        if (++calls == 2) p->task->setActive(false);
        return CHAIN_AGAIN;
    });
    add("next", 2);
    EXPECT_EQ(ctrl.runCalcChain(), 2);  // the repeated task counts once
    EXPECT_EQ(takeTrace(), (Trace{"again", "again", "next"}));

    // The same in the draw chain.
    int drawCalls = 0;
    Probe* d = nullptr;
    d = &add("dagain", 1, [&] {
        if (++drawCalls == 3) d->task->setActive(false);
        return CHAIN_AGAIN;
    }, false);
    EXPECT_EQ(ctrl.runDrawChain(), 1);
    EXPECT_EQ(takeTrace(), (Trace{"dagain", "dagain", "dagain"}));
}

TEST_F(Chains, AgainActsOnTheNewCode) {
    int calls = 0;
    // The repeat's own code decides what follows: the second call returns CHAIN_REMOVE, so the
    // task is gone in the next pass and only "u" runs there.
    add("t", 1, [&] { return ++calls == 1 ? CHAIN_AGAIN : CHAIN_REMOVE; });
    add("u", 2);
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    EXPECT_EQ(ctrl.runCalcChain(), 1);
    EXPECT_EQ(takeTrace(), (Trace{"t", "t", "u", "u"}));
}

TEST_F(Chains, RerunStartsFromTheHeadAndResetsTheCount) {
    add("a", 1);
    add("b", 2);
    int calls = 0;
    add("rerun", 3, [&] { return ++calls == 1 ? CHAIN_RERUN : CHAIN_NEXT; });
    add("d", 4);
    // Seven calls are made, but the count starts over at the rerun and covers only the second walk
    // of four tasks.
    EXPECT_EQ(ctrl.runCalcChain(), 4);
    EXPECT_EQ(takeTrace(), (Trace{"a", "b", "rerun", "a", "b", "rerun", "d"}));

    // Both behaviours share this counter, so it goes back to 0 to make the draw task return
    // CHAIN_RERUN on its first call.
    calls = 0;
    add("drerun", 1, [&] { return ++calls == 1 ? CHAIN_RERUN : CHAIN_NEXT; }, false);
    add("dnext", 2, {}, false);
    EXPECT_EQ(ctrl.runDrawChain(), 2);  // the draw pass treats 6 like 1
    EXPECT_EQ(takeTrace(), (Trace{"drerun", "dnext"}));
}

TEST_F(Chains, ShutdownCodeCallsTheShutdownCallback) {
    Probe& p = add("s", 1, [] { return CHAIN_SHUTDOWN; });
    p.task->m_onShutdown = shutdownProbe;
    add("plain", 2, [] { return CHAIN_SHUTDOWN; });  // none to call
    add("next", 3);
    // The shutdown call adds nothing to the count, and neither it nor the missing callback ends
    // the pass.
    EXPECT_EQ(ctrl.runCalcChain(), 3);
    EXPECT_EQ(takeTrace(), (Trace{"s", "s:shutdown", "plain", "next"}));
}

TEST_F(Chains, ShutdownPassThenBothChainsEmpty) {
    Probe& a = add("a", 1);
    a.task->m_onShutdown = shutdownProbe;
    // An inactive task gets no shutdown call even with a callback set, so "off:shutdown" must not
    // appear in the trace.
    Probe& off = add("off", 2, {}, true, false);
    off.task->m_onShutdown = shutdownProbe;
    add("plain", 3);
    add("draw", 1, {}, false);
    Probe outside{&trace, "outside", {}};
    funcChainInf own;  // not heap-owned: unlinked, not deleted
    own.m_owner = &outside;
    own.m_run = runProbe;
    ctrl.addDrawChain(&own, 5);

    ctrl.shutdown();
    // Only "a" is both active and has a shutdown callback; normal callbacks don't run during
    // shutdown.
    EXPECT_EQ(takeTrace(), (Trace{"a:shutdown"}));
    EXPECT_EQ(ctrl.m_shutdown, 1u);
    EXPECT_EQ(ctrl.m_calcRoot.m_node.m_next, nullptr);
    EXPECT_EQ(ctrl.m_drawRoot.m_node.m_next, nullptr);
    EXPECT_EQ(own.m_node.m_prev, nullptr);
    EXPECT_EQ(own.m_run, nullptr);
    // With both chains emptied there is nothing left to visit.
    EXPECT_EQ(ctrl.runDrawChain(), 0);
}

TEST_F(Chains, ShutdownFlagStopsAgainLoops) {
    // This behaviour never switches its task off, so without the flag the repeat would go on
    // forever.
    Probe& p = add("again", 1, [&] {
        ctrl.m_shutdown = 1;  // set while the task repeats
        return CHAIN_AGAIN;
    });
    p.task->m_onShutdown = shutdownProbe;
    add("next", 2);
    // The flag is tested before the repeat: the repeat becomes the task's
    // shutdown call, and the next task is only counted.
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    EXPECT_EQ(takeTrace(), (Trace{"again", "again:shutdown"}));
}

TEST_F(Chains, CallbackRemovesFollowingTasks) {
    // Like the scene switch destroying whole managers from its own task:
    // the removed tasks are freed and never called, the rest run in order.
    Probe* b = nullptr;
    Probe* c = nullptr;
    add("a", 1, [&] {
        // "b" is the very task the pass would visit next, so the walk can't rely on a next pointer
        // saved before the callback.
        ctrl.deleteChain(b->task);
        ctrl.deleteChain(c->task);
        return CHAIN_NEXT;
    });
    b = &add("b", 2);
    c = &add("c", 3);
    add("d", 4);
    // The two removed tasks aren't counted; only "a" and "d" are.
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    EXPECT_EQ(takeTrace(), (Trace{"a", "d"}));
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    EXPECT_EQ(takeTrace(), (Trace{"a", "d"}));
}

TEST_F(Chains, CallbackRemovesItsOwnTask) {
    // Each of these codes would make the pass act on the task again: remove it, repeat it, call
    // its shutdown callback or step on from it.
    for (int32_t code : {CHAIN_REMOVE, CHAIN_AGAIN, CHAIN_SHUTDOWN, CHAIN_NEXT}) {
        SCOPED_TRACE(code);
        Probe* self = nullptr;
        self = &add("self", 1, [&, code] {
            ctrl.deleteChain(self->task);  // freed here; the pass must not touch it
            return code;
        });
        self->task->m_onShutdown = shutdownProbe;
        add("next", 2);
        EXPECT_EQ(ctrl.runCalcChain(), 2);
        // No "self:shutdown" may show up, not even for CHAIN_SHUTDOWN, because the task was gone
        // before its code was looked at.
        EXPECT_EQ(takeTrace(), (Trace{"self", "next"}));
        // "next" is still linked; emptying the chain lets the following code start from nothing.
        ctrl.removeAll(&ctrl.m_calcRoot);
    }
}

TEST_F(Chains, NestedPassRemovesTheOuterPassesNextTask) {
    // A calc task that runs the calc chain again inside its callback (the
    // replay fast-forward does) while a task of the inner pass removes the
    // task the outer pass will visit next.
    Probe* victim = nullptr;
    // Limits the nesting to one level; otherwise each inner pass would start another.
    bool nested = false;
    add("outer", 1, [&] {
        if (!nested) {
            nested = true;
            ctrl.runCalcChain();
            nested = false;
        }
        return CHAIN_NEXT;
    });
    victim = &add("victim", 2);
    add("killer", 3, [&] {
        // "killer" runs in both passes, so the pointer is tested and then cleared to delete the
        // victim only once.
        if (victim) ctrl.deleteChain(victim->task);
        victim = nullptr;
        return CHAIN_NEXT;
    });
    EXPECT_EQ(ctrl.runCalcChain(), 2);
    // The inner pass runs outer, victim and killer. Back in the outer pass the victim is gone, so
    // only killer follows, and that pass counts 2.
    EXPECT_EQ(takeTrace(), (Trace{"outer", "outer", "victim", "killer", "killer"}));
}

TEST_F(Chains, DeleteIgnoresNullAndUnlinkedTasks) {
    ctrl.deleteChain(nullptr);
    funcChainInf* loose = funcChainInf::create(runProbe);
    ctrl.deleteChain(loose);  // in no chain: left alone, not freed
    EXPECT_EQ(loose->m_run, runProbe);
    // The manager didn't take the loose task, so the test still has to free it.
    delete loose;
}

TEST_F(Chains, CallbackHelpers) {
    funcChainInf* t = funcChainInf::create(runProbe);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_flags, static_cast<uint32_t>(FUNCCHAIN_HEAP));
    EXPECT_EQ(t->m_node.m_task, t);
    t->m_onShutdown = shutdownProbe;
    t->m_onRegister = shutdownProbe;
    // Besides setting the run callback, this clears the other two, so a reused task keeps no old
    // ones.
    funcChainInf::setCallback(t, runProbe);
    EXPECT_EQ(t->m_onShutdown, nullptr);
    EXPECT_EQ(t->m_onRegister, nullptr);
    funcChainInf::clearCallbacks(t);
    EXPECT_EQ(t->m_run, nullptr);
    delete t;

    Probe p{&trace, "conv", {}};
    ASSERT_NE(ctrl.addCalcTaskInactive(runProbe, &p, 2), nullptr);
    ASSERT_NE(ctrl.addDrawTask(runProbe, &p, 2), nullptr);
    EXPECT_EQ(ctrl.runCalcChain(), 1);
    EXPECT_EQ(ctrl.runDrawChain(), 1);
    // The inactive calc task is counted but not called, so the single entry comes from the draw
    // task.
    EXPECT_EQ(takeTrace(), (Trace{"conv"}));
}

TEST(ChainsLocked, WorkerRegistersWhileMainWalks) {
    // The locks must exist before two threads use the chain, and the inner block ends the manager
    // before they are deleted again.
    g_mother.initLocks();
    {
        FuncCtrlInf ctrl;
        std::atomic<int> runs{0};
        auto* counter = funcChainInf::create([](void* o) -> int32_t {
            ++*static_cast<std::atomic<int>*>(o);
            return CHAIN_NEXT;
        });
        counter->m_owner = &runs;
        counter->setActive(true);
        ctrl.addCalcChain(counter, 0);

        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 0; i < 500; ++i) {
                // Priorities 0 to 6 spread the new tasks over the list, so links are made at
                // different places while the main thread walks it. Each task removes itself on its
                // first run.
                funcChainInf* t = ctrl.addCalcTask([](void*) -> int32_t { return CHAIN_REMOVE; }, nullptr, i % 7);
                ASSERT_NE(t, nullptr);
            }
            done = true;
        });
        while (!done) ctrl.runCalcChain();
        worker.join();
        ctrl.runCalcChain();  // the last ones remove themselves
        // After the join and one clearing pass only the counter task is left.
        EXPECT_EQ(ctrl.runCalcChain(), 1);
        EXPECT_GT(runs.load(), 0);
        // A depth of zero shows that every entry into the chain lock was matched by an exit.
        EXPECT_EQ(g_mother.m_lockDepth[LOCK_CHAIN], 0);
    }
    g_mother.deleteLocks();
}

}  // namespace
