// The requests of one accepted TCP connection that are being handled: each takes a slot when it is
// read and gives it back when it is answered, or, wanting no answer, once it has been handed to
// its provider. A connection whose slots are all taken is not read until one comes back, so a
// peer that floods requests is held back by its own connection. Thread-safe.
#pragma once

#include "vo/com/someip/wake_event.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace vo::com::someip {

class Request_slots {
public:
    /// A taken slot; it goes back when its last copy is gone or release() is called.
    class Slot {
    public:
        explicit Slot(std::shared_ptr<Request_slots> owner) : m_owner(std::move(owner)) {}
        ~Slot() { release(); }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        void release() noexcept
        {
            if (!m_released.exchange(true)) {
                m_owner->give_back();
            }
        }

    private:
        std::shared_ptr<Request_slots> m_owner;
        std::atomic<bool> m_released{false};
    };

    /// `wake` is signalled when a slot comes back, so that the connection is read again.
    Request_slots(std::size_t capacity, std::shared_ptr<const Wake_event> wake)
        : m_capacity(capacity), m_wake(std::move(wake))
    {
    }

    std::size_t available() const noexcept
    {
        const std::size_t taken = m_taken.load();
        return taken < m_capacity ? m_capacity - taken : 0;
    }

    /// Takes a slot of `slots`; the caller has seen one available (only the receive thread takes).
    static std::shared_ptr<Slot> take(const std::shared_ptr<Request_slots>& slots)
    {
        slots->m_taken.fetch_add(1);
        return std::make_shared<Slot>(slots);
    }

private:
    void give_back() noexcept
    {
        m_taken.fetch_sub(1);
        m_wake->signal();
    }

    const std::size_t m_capacity;
    const std::shared_ptr<const Wake_event> m_wake;
    std::atomic<std::size_t> m_taken{0};
};

}  // namespace vo::com::someip
