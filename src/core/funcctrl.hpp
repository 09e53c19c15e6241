#pragma once
// The task chains. Everything the game does in a frame is a task: a callback
// with an owner object, kept in one of two priority-ordered chains. The calc
// chain advances the game once per frame; the draw chain issues the drawing
// once per presented picture. Lower priorities run earlier, and a new task
// goes in front of every task of equal priority.

#include <atomic>
#include <cstdint>

// A task callback: takes the owner, returns a chain code.
using ChainFunc = int32_t (*)(void* owner);

// Chain codes returned by run callbacks.
enum ChainCode : int32_t {
    CHAIN_REMOVE = 0,     // remove the task, go on
    CHAIN_NEXT = 1,       // go on
    CHAIN_AGAIN = 2,      // call the same task again while it is active
    CHAIN_END_PASS = 3,   // end the pass; it returns 1
    CHAIN_QUIT = 4,       // end the pass; it returns 0 (the program ends)
    CHAIN_RESTART = 5,    // end the pass; it returns -1 (the engine restarts)
    CHAIN_RERUN = 6,      // calc only: run the chain again from its head
    CHAIN_SHUTDOWN = 7,   // calc only: call the on-shutdown callback, go on
    CHAIN_QUIT_ALT = 8,   // calc only: as CHAIN_QUIT
};

// Task flag bits.
enum FuncChainFlag : uint32_t {
    FUNCCHAIN_HEAP = 0x1,    // created with new; deleted when removed
    FUNCCHAIN_ACTIVE = 0x2,  // only active tasks are called
};

struct funcChainInf;

// The link of a task in its chain; empty links while in no chain.
struct funcChainNode {
    funcChainInf* m_task;
    funcChainNode* m_next;
    funcChainNode* m_prev;
};

struct funcChainInf {
    int32_t m_priority = 0;
    uint32_t m_flags = 0;
    ChainFunc m_run = nullptr;
    ChainFunc m_onRegister = nullptr;  // called once by the registration, then cleared
    ChainFunc m_onShutdown = nullptr;  // the shutdown pass and code 7; result ignored
    funcChainNode m_node{this, nullptr, nullptr};
    void* m_owner = nullptr;

    funcChainInf() = default;
    funcChainInf(const funcChainInf&) = delete;
    funcChainInf& operator=(const funcChainInf&) = delete;

    // Loader threads switch tasks on while the main thread walks the
    // chains, so the flag word is read and changed atomically.
    bool isActive() const {
        return (std::atomic_ref<uint32_t>(const_cast<uint32_t&>(m_flags)).load(std::memory_order_acquire) &
                FUNCCHAIN_ACTIVE) != 0;
    }
    void setActive(bool on) {
        std::atomic_ref<uint32_t> flags(m_flags);
        if (on)
            flags.fetch_or(FUNCCHAIN_ACTIVE, std::memory_order_acq_rel);
        else
            flags.fetch_and(~FUNCCHAIN_ACTIVE, std::memory_order_acq_rel);
    }

    // A new heap-owned task with this run callback and no others; null when
    // memory runs out.
    static funcChainInf* create(ChainFunc run);
    static void setCallback(funcChainInf* task, ChainFunc run);
    static void clearCallbacks(funcChainInf* task);
};

// The task-chain manager, one instance behind g_funcCtrl per engine start.
//
// Removal during a walk: a pass remembers the node after the task it calls,
// and a callback may remove (and so free) that very node. Each pass therefore
// registers a walk cursor with the manager, holding the node it is calling
// and the node it will visit next. Removal, always done under the chain lock,
// moves every cursor whose next node is the removed one on to that node's
// successor, and forgets the current node of every cursor that is calling
// the removed task. A pass thus never follows a pointer into a freed task: a
// removed task is skipped, the others still run in order, and a pass whose
// own task was removed from inside its callback does not touch it again.
// Cursors form a stack because a calc callback may run the calc chain again
// (the replay fast-forward does).
class FuncCtrlInf {
public:
    FuncCtrlInf() = default;
    ~FuncCtrlInf();
    FuncCtrlInf(const FuncCtrlInf&) = delete;
    FuncCtrlInf& operator=(const FuncCtrlInf&) = delete;

    // Calls and clears the task's on-register callback (outside the lock),
    // then links the task by priority. Returns the callback's result, 0 when
    // there was none; the task is linked whatever the result.
    int32_t addCalcChain(funcChainInf* task, int32_t priority);
    int32_t addDrawChain(funcChainInf* task, int32_t priority);

    // One pass. Calc: the number of tasks passed (after the last restart by
    // code 6), or 1, 0, -1 for codes 3, 4 (and 8), 5. Draw: the same with the
    // draw codes.
    int32_t runCalcChain();
    int32_t runDrawChain();

    // Unlinks the task from the calc chain, else the draw chain, and clears
    // its run callback; a heap-owned task is then deleted. A null task or one
    // in neither chain is ignored. Takes the chain lock itself (it is
    // recursive, so callers that already hold it may call it too).
    void deleteChain(funcChainInf* task);

    // Removes every task of one chain (&m_calcRoot or &m_drawRoot).
    void removeAll(funcChainInf* root);

    // The final pass: stops the supervisor's sub-thread, sets the shutdown
    // flag, runs one calc pass (on-shutdown callbacks instead of run
    // callbacks), then empties the calc chain and the draw chain.
    void shutdown();

    // Create a heap task for owner, set it active or inactive and register
    // it; null when memory runs out.
    funcChainInf* addCalcTask(ChainFunc run, void* owner, int32_t priority);
    funcChainInf* addCalcTaskInactive(ChainFunc run, void* owner, int32_t priority);
    funcChainInf* addDrawTask(ChainFunc run, void* owner, int32_t priority);
    funcChainInf* addDrawTaskInactive(ChainFunc run, void* owner, int32_t priority);

    funcChainInf m_calcRoot;
    funcChainInf m_drawRoot;
    uint32_t m_shutdown = 0;

private:
    struct WalkCursor {
        funcChainNode* m_current;  // null once its task was removed
        funcChainNode* m_next;
        WalkCursor* m_outer;
    };

    int32_t addChain(funcChainInf* root, funcChainInf* task, int32_t priority);
    int32_t runChain(funcChainInf* root, bool calc);
    funcChainInf* addTask(ChainFunc run, void* owner, int32_t priority, bool calc, bool active);
    static bool contains(funcChainInf* root, funcChainNode* node);

    WalkCursor* m_walks = nullptr;
};

extern FuncCtrlInf* g_funcCtrl;
