// InputTimedMutex: the input lock of the fusion library, a mutex that can be tried until a deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace goc {
namespace lib {

/// A timed mutex over a mutex and a condition variable. Unlike std::timed_mutex it waits with
/// primitives every thread checker understands, so the lock's holders are tracked correctly.
class InputTimedMutex {
public:
    void lock()
    {
        std::unique_lock<std::mutex> guard(state);
        released.wait(guard, [this] { return !locked; });
        locked = true;
    }

    bool try_lock()
    {
        const std::lock_guard<std::mutex> guard(state);
        if (locked) {
            return false;
        }
        locked = true;
        return true;
    }

    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& deadline)
    {
        std::unique_lock<std::mutex> guard(state);
        if (!released.wait_until(guard, deadline, [this] { return !locked; })) {
            return false;
        }
        locked = true;
        return true;
    }

    void unlock()
    {
        {
            const std::lock_guard<std::mutex> guard(state);
            locked = false;
        }
        released.notify_one();
    }

private:
    std::mutex state;
    std::condition_variable released;
    bool locked = false;
};

}  // namespace lib
}  // namespace goc
