// The largest message (header included) a deployed instance takes on a TCP stream: a limit per
// method or event id, the largest message the service sends under that id, and the instance's own
// limit for every other id.
#pragma once

#include "vo/com/someip/header.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace vo::com::someip {

class Message_limits {
public:
    /// One limit for every id; a plain limit converts to it.
    Message_limits(std::size_t all = kDefaultMessageLimit) : m_fallback(all) {}
    Message_limits(std::size_t fallback, std::map<std::uint16_t, std::size_t> by_id)
        : m_fallback(fallback), m_byId(std::move(by_id))
    {
    }

    /// The limit of a message with method or event id `id`.
    std::size_t of(std::uint16_t id) const noexcept
    {
        const auto it = m_byId.find(id);
        return it == m_byId.end() ? m_fallback : it->second;
    }

    /// The largest limit of any id.
    std::size_t largest() const noexcept
    {
        std::size_t largest = m_fallback;
        for (const auto& [id, limit] : m_byId) {
            largest = limit > largest ? limit : largest;
        }
        return largest;
    }

private:
    std::size_t m_fallback;
    std::map<std::uint16_t, std::size_t> m_byId;
};

}  // namespace vo::com::someip
