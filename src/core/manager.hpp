#pragma once
// The life cycle every manager shares. A manager is one object behind one
// global pointer: created zero-filled without throwing, published as the
// global, then initialised (its sprite files, its tasks); a failed
// initialisation destroys it again. Its destruction removes the tasks it
// registered, under the chain lock, and clears the global, so the order of
// teardown and the lock rule are written once here.
//
// Use: declare the global before the class and derive from the template,
//
//     struct BulletInf;
//     extern BulletInf* g_bulletInf;
//     struct BulletInf : ManagerInf<BulletInf, g_bulletInf> {
//         int32_t initialize();  // 0, or -1 on failure
//         ...
//     };
//
// then BulletInf::create() and BulletInf::deleteGlobal(). Tasks registered
// through addCalcTask/addDrawTask belong to the manager and go with it.
//
// Objects that own tasks without being one global (the screen effects, of
// which many run at once) derive from TaskOwnerInf<T> alone: the same task
// registration and the same removal under the chain lock.

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

#include "core/funcctrl.hpp"
#include "core/mother.hpp"

template <class T>
struct TaskOwnerInf {
    // Calc and draw tasks one owner may have (the replay object has most).
    static constexpr int32_t kMaxTasks = 6;

    TaskOwnerInf(const TaskOwnerInf&) = delete;
    TaskOwnerInf& operator=(const TaskOwnerInf&) = delete;

    // Registers a task of this owner with itself as the owner; inactive
    // unless `active` (stage managers are switched on together when the
    // stage starts). Null when there is no chain manager, memory runs out or
    // the owner already has kMaxTasks tasks.
    funcChainInf* addCalcTask(ChainFunc run, int32_t priority, bool active = false) {
        return addTask(run, priority, active, true);
    }
    funcChainInf* addDrawTask(ChainFunc run, int32_t priority, bool active = false) {
        return addTask(run, priority, active, false);
    }

    // Switches every task of this owner on or off.
    void setTasksActive(bool on) {
        for (int32_t i = 0; i < m_taskCount; ++i) m_tasks[i]->setActive(on);
    }

    // Removes every task of this owner from its chain.
    void removeTasks() {
        if (m_taskCount == 0) return;
        if (g_funcCtrl) {
            MotherLock guard(LOCK_CHAIN);
            for (int32_t i = 0; i < m_taskCount; ++i) g_funcCtrl->deleteChain(m_tasks[i]);
        }
        for (int32_t i = 0; i < m_taskCount; ++i) m_tasks[i] = nullptr;
        m_taskCount = 0;
    }

    int32_t taskCount() const { return m_taskCount; }
    funcChainInf* task(int32_t i) const { return i >= 0 && i < m_taskCount ? m_tasks[i] : nullptr; }

protected:
    TaskOwnerInf() = default;
    ~TaskOwnerInf() { removeTasks(); }

private:
    funcChainInf* addTask(ChainFunc run, int32_t priority, bool active, bool calc) {
        if (!g_funcCtrl || m_taskCount >= kMaxTasks) return nullptr;
        void* owner = static_cast<T*>(this);
        funcChainInf* task = calc ? (active ? g_funcCtrl->addCalcTask(run, owner, priority)
                                            : g_funcCtrl->addCalcTaskInactive(run, owner, priority))
                                  : (active ? g_funcCtrl->addDrawTask(run, owner, priority)
                                            : g_funcCtrl->addDrawTaskInactive(run, owner, priority));
        if (task) m_tasks[m_taskCount++] = task;
        return task;
    }

    funcChainInf* m_tasks[kMaxTasks] = {};
    int32_t m_taskCount = 0;
};

// A manager made on a worker thread while the main thread reads its global
// every frame (the text layer, made by the loading screen's thread) declares
//     static constexpr bool kPublishWhenReady = true;
// and becomes the global only once initialize has succeeded; the main thread
// reads it through published(). The others are the global during their own
// initialisation, as the stage objects' code expects.
template <class T, T*& Global>
struct ManagerInf : TaskOwnerInf<T> {
    // Allocates the manager (value-initialised, so zero-filled where it has
    // no constructor of its own), makes it the global and calls its
    // initialize(args...). Null when memory runs out or initialize fails;
    // the global is then cleared again.
    template <class... Args>
    static T* create(Args&&... args) {
        T* self = new (std::nothrow) T();
        if (!self) return nullptr;
        if constexpr (!publishesWhenReady()) publish(self);
        if (self->initialize(std::forward<Args>(args)...) != 0) {
            delete self;
            return nullptr;
        }
        if constexpr (publishesWhenReady()) publish(self);
        return self;
    }

    // Deletes the global manager, if any.
    static void deleteGlobal() {
        delete published();
        publish(nullptr);
    }

    // The global as another thread published it.
    static T* published() { return std::atomic_ref<T*>(Global).load(std::memory_order_acquire); }

protected:
    ManagerInf() = default;
    ~ManagerInf() {
        this->removeTasks();
        T* global = published();
        if (global && static_cast<ManagerInf*>(global) == this) publish(nullptr);
    }

private:
    // Asked only inside create(), where T is complete.
    static constexpr bool publishesWhenReady() {
        if constexpr (requires { T::kPublishWhenReady; })
            return T::kPublishWhenReady;
        else
            return false;
    }

    static void publish(T* self) { std::atomic_ref<T*>(Global).store(self, std::memory_order_release); }
};
