// Lets receive handlers into a client while it lives and makes its end wait for those inside.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace xog::services::common {

class HandlerGate {
public:
    /// Admits a handler unless the gate is closed; true when admitted (then leave() must follow).
    bool enter();
    void leave();
    /// Refuses further handlers and waits until every admitted one has left.
    void close();

    /// One handler's stay: admitted or not, left at the end of the scope.
    class Scope {
    public:
        explicit Scope(HandlerGate& gate) : m_gate(gate), m_admitted(gate.enter()) {}
        ~Scope()
        {
            if (m_admitted) {
                m_gate.leave();
            }
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        explicit operator bool() const { return m_admitted; }

    private:
        HandlerGate& m_gate;
        bool m_admitted;
    };

private:
    std::mutex m_mutex;
    std::condition_variable m_left;
    std::size_t m_inside = 0;
    bool m_closed = false;
};

}  // namespace xog::services::common
