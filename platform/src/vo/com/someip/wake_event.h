// The event that wakes the transport's receive thread from its wait: shared with the reply
// functions and request slots it hands out, which may outlive the transport. Thread-safe.
#pragma once

namespace vo::com::someip {

class Wake_event {
public:
    /// Throws std::system_error when the system has no event to give.
    Wake_event();
    ~Wake_event();
    Wake_event(const Wake_event&) = delete;
    Wake_event& operator=(const Wake_event&) = delete;

    int descriptor() const noexcept { return m_fd; }
    /// Makes the descriptor readable until drained.
    void signal() const noexcept;
    void drain() const noexcept;

private:
    int m_fd = -1;
};

}  // namespace vo::com::someip
