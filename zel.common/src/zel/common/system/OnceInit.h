// One-time initialisation of a singleton: the creator runs once, and again after it threw.
#pragma once

#include <pthread.h>

#include <atomic>

#include "zel/common/props/Uncopyable.h"
#include "zel/common/system/Runnable.h"

namespace zel::common::system {

class OnceInit : private props::Uncopyable {
public:
    /// Constant-initialised, so a static once object is usable during static initialisation.
    constexpr OnceInit() noexcept : m_mutex(PTHREAD_MUTEX_INITIALIZER) {}

    /// Runs creator unless a run has completed; callers meanwhile wait. An exception thrown by
    /// creator leaves the object not done (the next caller runs it again) and propagates.
    void run(Runnable& creator);

    /// Stores create() into instance once.
    template <typename T>
    void init(T*& instance, T* (*create)())
    {
        Creator<T> creator(instance, create);
        run(creator);
    }

private:
    template <typename T>
    class Creator : public Runnable {
    public:
        Creator(T*& instance, T* (*create)()) : m_instance(instance), m_create(create) {}
        void run() override { m_instance = m_create(); }

    private:
        T*& m_instance;
        T* (*m_create)();
    };

    std::atomic<bool> m_done{false};
    pthread_mutex_t m_mutex;
};

}  // namespace zel::common::system
