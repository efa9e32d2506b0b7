// What the transport sends or tries at most once a window per key, for a bounded number of keys at
// a time: the answers to Finds, the Nacks of Subscribes and the connection attempts to a provider
// that could not be reached. A flood of senders or keys thus costs a bounded number of datagrams,
// attempts and log lines.
#pragma once

#include "vo/com/someip/expiring_set.h"

#include <chrono>
#include <cstddef>

namespace vo::com::someip {

template <typename Key>
class Once_per_window {
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome {
        kTaken,   ///< the key's first use in its window: go ahead
        kRecent,  ///< used less than a window ago
        kFull,    ///< as many keys as the bound used within their windows
    };

    explicit Once_per_window(std::size_t capacity) : m_used(capacity) {}

    /// True while `key` was used less than a window ago.
    bool recent(const Key& key, Clock::time_point now) const { return m_used.contains(key, now); }

    /// Uses `key` for a window from `now` unless it is recent or the bound is reached.
    Outcome take(const Key& key, Clock::time_point now, Clock::duration window)
    {
        if (m_used.contains(key, now)) {
            return Outcome::kRecent;
        }
        if (!m_used.keep(key, now + window, now)) {
            return Outcome::kFull;
        }
        return Outcome::kTaken;
    }

    void expire(Clock::time_point now) { m_used.expire(now); }

private:
    Expiring_set<Key> m_used;
};

}  // namespace vo::com::someip
