// Counting semaphore over a Mutex and a Condition; a post wakes every waiter to re-check the count.
#pragma once

#include <cstdint>

#include "zel/common/props/Uncopyable.h"
#include "zel/common/system/Condition.h"
#include "zel/common/system/Mutex.h"

namespace zel::common::system {

class Semaphore : private props::Uncopyable {
public:
    explicit Semaphore(std::int32_t initialCount);
    ~Semaphore() = default;

    /// Waits until the count is positive, then decrements it.
    void wait();
    /// As wait(), but gives up after ms milliseconds (false).
    bool timedWait(std::uint32_t ms);
    /// Decrements and returns true when the count is positive, else returns false.
    bool tryWait();
    /// Increments the count and wakes all waiters.
    void post();
    /// The same as post().
    void release();

private:
    std::int32_t m_count;
    Mutex m_mutex;
    Condition m_condition;
};

}  // namespace zel::common::system
