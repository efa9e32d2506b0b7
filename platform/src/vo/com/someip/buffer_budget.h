// The bytes that the accepted TCP connections of one transport may hold between reads, of
// messages not yet whole, all together. A connection takes its share before it keeps more bytes
// and gives it back as its messages complete or it closes. Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>

namespace vo::com::someip {

class Buffer_budget {
public:
    explicit Buffer_budget(std::size_t total) : m_total(total) {}
    Buffer_budget(const Buffer_budget&) = delete;
    Buffer_budget& operator=(const Buffer_budget&) = delete;

    /// Takes `bytes` more; false (and nothing taken) when that would pass the total.
    bool take(std::size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bytes > m_total - m_held) {
            return false;
        }
        m_held += bytes;
        return true;
    }
    void give_back(std::size_t bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held -= bytes < m_held ? bytes : m_held;
    }
    std::size_t held() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    std::size_t total() const noexcept { return m_total; }

private:
    const std::size_t m_total;
    mutable std::mutex m_mutex;
    std::size_t m_held = 0;
};

}  // namespace vo::com::someip
