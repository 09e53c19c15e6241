/*
 * Keeps the calc and draw tasks in two linked lists, each headed by a root task whose own callback
 * is not called, and walks them under the chain lock. The lock is released around every callback,
 * so the lists may change while a pass waits for one. After relocking, runChain therefore goes on
 * from its walk cursor, which deleteChain keeps up to date, and not from the links of the task it
 * called. At shutdown the calc tasks get one last pass before both lists are emptied.
 */
#include "core/funcctrl.hpp"

#include <new>

#include "core/mother.hpp"

FuncCtrlInf* g_funcCtrl = nullptr;

// The new task carries only the heap flag, so passes count it but do not call it until
// setActive(true).
funcChainInf* funcChainInf::create(ChainFunc run) {
    auto* task = new (std::nothrow) funcChainInf;
    if (!task) return nullptr;
    task->m_flags = FUNCCHAIN_HEAP;
    task->m_run = run;
    return task;
}

// Wipes the on-register and on-shutdown callbacks as well, so set those after this call, not
// before.
void funcChainInf::setCallback(funcChainInf* task, ChainFunc run) {
    task->m_run = run;
    task->m_onRegister = nullptr;
    task->m_onShutdown = nullptr;
}

void funcChainInf::clearCallbacks(funcChainInf* task) {
    task->m_run = nullptr;
    task->m_onRegister = nullptr;
    task->m_onShutdown = nullptr;
}

FuncCtrlInf::~FuncCtrlInf() { shutdown(); }

// The root's node serves as a list head, so a linked node always has a predecessor and deleteChain
// need not test m_prev. The search stops at the first priority that is not lower: with 1, 3, 5 in
// the chain, a new 3 lands between the 1 and the old 3.
int32_t FuncCtrlInf::addChain(funcChainInf* root, funcChainInf* task, int32_t priority) {
    int32_t result = 0;
    if (task->m_onRegister) {
        result = task->m_onRegister(task->m_owner);
        task->m_onRegister = nullptr;
    }
    MotherLock guard(LOCK_CHAIN);
    task->m_priority = priority;
    funcChainNode* before = &root->m_node;
    while (before->m_next && before->m_next->m_task->m_priority < priority) before = before->m_next;
    funcChainNode* node = &task->m_node;
    node->m_prev = before;
    node->m_next = before->m_next;
    if (before->m_next) before->m_next->m_prev = node;
    before->m_next = node;
    return result;
}

int32_t FuncCtrlInf::addCalcChain(funcChainInf* task, int32_t priority) { return addChain(&m_calcRoot, task, priority); }

int32_t FuncCtrlInf::addDrawChain(funcChainInf* task, int32_t priority) { return addChain(&m_drawRoot, task, priority); }

// Compares addresses only and does not read the sought node. The caller must hold the chain lock.
bool FuncCtrlInf::contains(funcChainInf* root, funcChainNode* node) {
    for (funcChainNode* n = root->m_node.m_next; n; n = n->m_next)
        if (n == node) return true;
    return false;
}

void FuncCtrlInf::deleteChain(funcChainInf* task) {
    if (!task) return;
    MotherLock guard(LOCK_CHAIN);
    funcChainNode* node = &task->m_node;
    if (!contains(&m_calcRoot, node) && !contains(&m_drawRoot, node)) return;

    // Keep every running pass off the node before it goes (see the header).
    for (WalkCursor* w = m_walks; w; w = w->m_outer) {
        // Repeated removals carry the cursor along: if the callback of A in the chain A, B, C
        // removes B and then C, the next node goes from B to C to null, and the pass ends after A.
        if (w->m_next == node) w->m_next = node->m_next;
        if (w->m_current == node) w->m_current = nullptr;
    }
    node->m_prev->m_next = node->m_next;
    if (node->m_next) node->m_next->m_prev = node->m_prev;
    node->m_next = nullptr;
    node->m_prev = nullptr;
    // For a task that is not heap-owned this is what remains of the removal: the object lives on,
    // unlinked and without a run callback.
    task->m_run = nullptr;
    if (task->m_flags & FUNCCHAIN_HEAP) {
        funcChainInf::clearCallbacks(task);
        delete task;
    }
}

// The lock is taken anew each round, and the first node is read again each time because the
// previous one may be freed.
void FuncCtrlInf::removeAll(funcChainInf* root) {
    // Every round unlinks the first task, so the loop ends.
    for (;;) {
        MotherLock guard(LOCK_CHAIN);
        funcChainNode* first = root->m_node.m_next;
        if (!first) break;
        deleteChain(first->m_task);
    }
}

// Walks one chain and turns the callbacks' codes into the pass result. A task linked directly
// behind the running one during its callback is not visited in this pass, because the next node
// was noted before the call; one linked further on is.
int32_t FuncCtrlInf::runChain(funcChainInf* root, bool calc) {
    g_mother.lock(LOCK_CHAIN);
    WalkCursor walk{nullptr, nullptr, m_walks};
    m_walks = &walk;
    int32_t count = 0;
    int32_t result = 0;
    bool ended = false;
    funcChainNode* node = root->m_node.m_next;

    while (node && !ended) {
        funcChainInf* task = node->m_task;
        walk.m_current = node;
        walk.m_next = node->m_next;
        // Tasks without a run callback are passed uncounted, while inactive ones below do count.
        if (!task->m_run) {
            node = walk.m_next;
            continue;
        }
        if (!task->isActive()) {
            ++count;
            node = walk.m_next;
            continue;
        }
        // This test comes after the activity test, so an inactive task gets no on-shutdown
        // callback in the final pass.
        if (calc && m_shutdown) {
            if (ChainFunc onShutdown = task->m_onShutdown) {
                g_mother.unlock(LOCK_CHAIN);
                onShutdown(task->m_owner);
                g_mother.lock(LOCK_CHAIN);
            }
            ++count;
            node = walk.m_next;
            continue;
        }

        // Copied while the lock is held, since another thread may remove the task once it is
        // released.
        ChainFunc run = task->m_run;
        g_mother.unlock(LOCK_CHAIN);
        int32_t code = run(task->m_owner);
        g_mother.lock(LOCK_CHAIN);
        // The callback may have removed its own task: then only the codes
        // that steer the whole pass still apply.
        bool gone = walk.m_current == nullptr;

        switch (code) {
        case CHAIN_REMOVE:
            if (!gone) deleteChain(task);
            ++count;
            node = walk.m_next;
            break;
        case CHAIN_AGAIN:
            // Back to the same task: an inactive one is counted and passed,
            // and in the shutdown pass it gets its on-shutdown callback.
            if (gone) {
                ++count;
                node = walk.m_next;
            }
            break;
        case CHAIN_END_PASS:
            result = 1;
            ended = true;
            break;
        case CHAIN_QUIT:
            result = 0;
            ended = true;
            break;
        case CHAIN_RESTART:
            result = -1;
            ended = true;
            break;
        case CHAIN_RERUN:
            if (calc) {
                count = 0;
                // Read from the root and not from the current task, so a rerun also works when the
                // callback has removed its own task.
                node = root->m_node.m_next;
            } else {
                ++count;
                node = walk.m_next;
            }
            break;
        case CHAIN_SHUTDOWN:
            // A removed task may already be freed, so its on-shutdown callback must not even be
            // read.
            if (calc && !gone && task->m_onShutdown) {
                ChainFunc onShutdown = task->m_onShutdown;
                g_mother.unlock(LOCK_CHAIN);
                onShutdown(task->m_owner);
                g_mother.lock(LOCK_CHAIN);
            }
            ++count;
            node = walk.m_next;
            break;
        case CHAIN_QUIT_ALT:
            if (calc) {
                result = 0;
                ended = true;
                break;
            }
            ++count;
            node = walk.m_next;
            break;
        default:
            ++count;
            node = walk.m_next;
            break;
        }
    }

    // Passes nest (a callback may run a chain again), so this cursor is
    // normally the innermost; search in case another thread walked meanwhile.
    for (WalkCursor** w = &m_walks; *w; w = &(*w)->m_outer) {
        if (*w == &walk) {
            *w = walk.m_outer;
            break;
        }
    }
    g_mother.unlock(LOCK_CHAIN);
    // A full pass over an empty chain returns 0, the same value as CHAIN_QUIT, and one that counts
    // a single task returns 1, as CHAIN_END_PASS does.
    return ended ? result : count;
}

int32_t FuncCtrlInf::runCalcChain() { return runChain(&m_calcRoot, true); }

int32_t FuncCtrlInf::runDrawChain() { return runChain(&m_drawRoot, false); }

// The flag must be set before the pass, or the run callbacks would be called instead, and the
// chains must still be full for it. Draw tasks are removed without an on-shutdown callback. The
// destructor comes here too; after an earlier explicit call it finds the chains empty unless tasks
// were added since.
void FuncCtrlInf::shutdown() {
    g_mother.m_subThread.stop();
    m_shutdown = 1;
    runCalcChain();
    removeAll(&m_calcRoot);
    removeAll(&m_drawRoot);
}

// Owner and active flag are set before the task is linked, because from then on another thread's
// pass may call it. The registration result is dropped: create sets no on-register callback, so it
// is 0 here.
funcChainInf* FuncCtrlInf::addTask(ChainFunc run, void* owner, int32_t priority, bool calc, bool active) {
    funcChainInf* task = funcChainInf::create(run);
    if (!task) return nullptr;
    task->m_owner = owner;
    task->setActive(active);
    if (calc)
        addCalcChain(task, priority);
    else
        addDrawChain(task, priority);
    return task;
}

funcChainInf* FuncCtrlInf::addCalcTask(ChainFunc run, void* owner, int32_t priority) {
    return addTask(run, owner, priority, true, true);
}

funcChainInf* FuncCtrlInf::addCalcTaskInactive(ChainFunc run, void* owner, int32_t priority) {
    return addTask(run, owner, priority, true, false);
}

funcChainInf* FuncCtrlInf::addDrawTask(ChainFunc run, void* owner, int32_t priority) {
    return addTask(run, owner, priority, false, true);
}

funcChainInf* FuncCtrlInf::addDrawTaskInactive(ChainFunc run, void* owner, int32_t priority) {
    return addTask(run, owner, priority, false, false);
}
