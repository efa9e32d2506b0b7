#include "vo/com/someip/pending_calls.h"

namespace vo::com::someip {

void Pending_calls::add(std::uint16_t session, const transport::Instance_address& address,
                        transport::Reply_handler reply, Clock::time_point deadline)
{
    m_calls[session] = Call{address, std::move(reply), deadline};
}

std::optional<transport::Reply_handler> Pending_calls::take(std::uint16_t session)
{
    const auto it = m_calls.find(session);
    if (it == m_calls.end()) {
        return std::nullopt;
    }
    transport::Reply_handler reply = std::move(it->second.reply);
    m_calls.erase(it);
    return reply;
}

std::vector<std::uint16_t> Pending_calls::sessions_of(const transport::Instance_address& address) const
{
    std::vector<std::uint16_t> sessions;
    for (const auto& [session, call] : m_calls) {
        if (call.address == address) {
            sessions.push_back(session);
        }
    }
    return sessions;
}

std::vector<std::uint16_t> Pending_calls::late(Clock::time_point now) const
{
    std::vector<std::uint16_t> sessions;
    for (const auto& [session, call] : m_calls) {
        if (call.deadline <= now) {
            sessions.push_back(session);
        }
    }
    return sessions;
}

std::vector<transport::Reply_handler> Pending_calls::take_all()
{
    std::vector<transport::Reply_handler> replies;
    replies.reserve(m_calls.size());
    for (auto& [session, call] : m_calls) {
        replies.push_back(std::move(call.reply));
    }
    m_calls.clear();
    return replies;
}

}  // namespace vo::com::someip
