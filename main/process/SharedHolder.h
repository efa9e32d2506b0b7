// A process-wide slot holding one shared object: readers borrow it for the length of an action,
// and clearing it waits for them, so the object always ends on the thread that clears it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace pos_process {

template <typename T>
class SharedHolder {
public:
    void set(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_object = std::move(object);
    }

    /// Runs `action` on the held object, which stays alive until the action ends; false, and
    /// nothing run, while the slot is empty.
    template <typename Action>
    bool withObject(Action&& action)
    {
        std::shared_ptr<T> borrowed;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_object) {
                return false;
            }
            borrowed = m_object;
            ++m_borrowers;
        }
        try {
            action(*borrowed);
        } catch (...) {
            giveBack(std::move(borrowed));
            throw;
        }
        giveBack(std::move(borrowed));
        return true;
    }

    /// Empties the slot first (later readers find nothing), then waits for running actions and
    /// releases the object on the calling thread.
    void clear()
    {
        std::shared_ptr<T> last;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            last = std::move(m_object);
            m_returned.wait(lock, [this] { return m_borrowers == 0; });
        }
        last.reset();
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_object;
    }

private:
    void giveBack(std::shared_ptr<T> borrowed)
    {
        borrowed.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_borrowers;
        m_returned.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_returned;
    std::shared_ptr<T> m_object;
    unsigned m_borrowers = 0;
};

}  // namespace pos_process
