// The requests sent that wait for their replies, by session id: the instance asked, the reply
// handler and the deadline of each. Not locked: the transport holds its lock around every use.
#pragma once

#include "vo/com/transport/transport.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vo::com::someip {

class Pending_calls {
public:
    using Clock = std::chrono::steady_clock;

    /// A call waiting on `session`; one waiting there before is replaced.
    void add(std::uint16_t session, const transport::Instance_address& address, transport::Reply_handler reply,
             Clock::time_point deadline);
    bool waits(std::uint16_t session) const { return m_calls.count(session) != 0; }
    /// The reply handler of the call on `session`, which no longer waits; none when no call waits.
    std::optional<transport::Reply_handler> take(std::uint16_t session);
    /// The sessions of the calls to `address`.
    std::vector<std::uint16_t> sessions_of(const transport::Instance_address& address) const;
    /// The sessions of the calls whose deadline has come at `now`.
    std::vector<std::uint16_t> late(Clock::time_point now) const;
    /// The reply handlers of every call, in session order; none waits any more.
    std::vector<transport::Reply_handler> take_all();

private:
    struct Call {
        transport::Instance_address address;
        transport::Reply_handler reply;
        Clock::time_point deadline;
    };
    std::map<std::uint16_t, Call> m_calls;
};

}  // namespace vo::com::someip
