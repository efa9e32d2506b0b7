// A bounded set whose members each stay until their own expiry: the SD peers learnt from discovery
// and the Finds answered lately. A full set takes no new member until one has expired.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

namespace vo::com::someip {

template <typename Key>
class Expiring_set {
public:
    using Clock = std::chrono::steady_clock;

    explicit Expiring_set(std::size_t capacity) : m_capacity(capacity) {}

    /// Keeps `key` until `expiry`; a member already there keeps the later of its two expiries.
    /// False when the set is full of members unexpired at `now` and `key` is not one of them.
    bool keep(const Key& key, Clock::time_point expiry, Clock::time_point now)
    {
        const auto it = m_expiry.find(key);
        if (it != m_expiry.end()) {
            it->second = std::max(it->second, expiry);
            return true;
        }
        if (m_expiry.size() >= m_capacity) {
            expire(now);
            if (m_expiry.size() >= m_capacity) {
                return false;
            }
        }
        m_expiry.emplace(key, expiry);
        return true;
    }

    /// True while `key` is a member unexpired at `now`.
    bool contains(const Key& key, Clock::time_point now) const
    {
        const auto it = m_expiry.find(key);
        return it != m_expiry.end() && it->second > now;
    }

    void erase(const Key& key) { m_expiry.erase(key); }

    /// Drops every member expired at `now`.
    void expire(Clock::time_point now)
    {
        for (auto it = m_expiry.begin(); it != m_expiry.end();) {
            it = it->second <= now ? m_expiry.erase(it) : std::next(it);
        }
    }

    std::vector<Key> members() const
    {
        std::vector<Key> keys;
        keys.reserve(m_expiry.size());
        for (const auto& [key, expiry] : m_expiry) {
            keys.push_back(key);
        }
        return keys;
    }
    std::size_t size() const noexcept { return m_expiry.size(); }
    std::size_t capacity() const noexcept { return m_capacity; }

private:
    const std::size_t m_capacity;
    std::map<Key, Clock::time_point> m_expiry;
};

}  // namespace vo::com::someip
