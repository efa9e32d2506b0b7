// The transport's calls: requests sent and their replies, requests received for the providers, and
// the events handed to the consumers.
#include "vo/com/someip/someip_transport.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace vo::com::someip {
namespace {

using transport::Bytes;
using transport::Instance_address;

/// Return codes from the wire in the binding's terms. A refusal of the SOME/IP layer is an ERROR
/// without payload with one of the protocol's codes; those become the binding's transport codes.
/// Every other code (an application error, with its payload) comes back unchanged.
std::uint8_t binding_code(std::uint8_t wire_code, std::size_t payload_size)
{
    if (payload_size != 0) {
        return wire_code;
    }
    switch (wire_code) {
    case E_UNKNOWN_SERVICE: return transport::kUnknownService;
    case E_UNKNOWN_METHOD: return transport::kUnknownMethod;
    case E_TIMEOUT: return transport::kTimeout;
    case E_MALFORMED_MESSAGE: return transport::kMalformedMessage;
    case E_NOT_READY:
    case E_NOT_REACHABLE: return transport::kServiceNotAvailable;
    default: return wire_code > E_OK && wire_code <= E_WRONG_MESSAGE_TYPE ? static_cast<std::uint8_t>(transport::kNotOk) : wire_code;
    }
}

template <typename Ids>
std::optional<std::uint16_t> index_of(const Ids& ids, std::uint16_t id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(it - ids.begin());
}

}  // namespace

void Someip_transport::request(const Instance_address& address, std::uint16_t method, Bytes payload,
                               transport::Reply_handler reply)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) {
        lock.unlock();
        if (reply) {
            reply(transport::kServiceNotAvailable, {});
        }
        return;
    }
    const auto it = m_remote.find(address);
    const bool available = it != m_remote.end() && it->second.offered;
    if (!available || method >= it->second.deployment->method_ids.size()) {
        if (reply) {
            const std::uint8_t code = !available ? transport::kServiceNotAvailable : transport::kUnknownMethod;
            enqueue_locked([reply, code] { reply(code, {}); });
        }
        return;
    }
    Remote& remote = it->second;
    connect_locked(remote);  // a TCP instance is connected to when first needed
    remote.used = m_now();
    const Service_deployment& d = *remote.deployment;
    Header h;
    h.service = d.service_id;
    h.method = d.method_ids[method];
    h.session = m_sessions.next();
    h.interface_version = d.major;
    h.message_type = static_cast<std::uint8_t>(reply ? Message_type::kRequest : Message_type::kRequestNoReturn);
    if (reply) {
        complete_locked(h.session, transport::kServiceNotAvailable, {});  // a call 65535 sessions old
        m_calls.add(h.session, address, std::move(reply), m_now() + d.reply_time_limit);
    }
    if (!remote.send(m_client, make_message(h, payload)) && m_calls.waits(h.session)) {
        complete_locked(h.session, transport::kServiceNotAvailable, {});
    }
    if (remote.connection) {
        watch_backlog(*remote.connection);
    }
}

void Someip_transport::complete_locked(std::uint16_t session, std::uint8_t code, Bytes payload)
{
    if (auto reply = m_calls.take(session)) {
        enqueue_locked([reply = std::move(*reply), code, payload = std::move(payload)] { reply(code, payload); });
    }
}

void Someip_transport::fail_calls_locked(const Instance_address& address)
{
    for (std::uint16_t session : m_calls.sessions_of(address)) {
        complete_locked(session, transport::kServiceNotAvailable, {});
    }
}

void Someip_transport::on_requests_locked(const Offered& offered, const Screened& screened, const Send_back& back,
                                          const std::shared_ptr<Request_slots>& slots)
{
    for (const auto& reply : screened.replies) {
        back(reply);
    }
    const Service_deployment& d = *offered.deployment;
    for (const Message_view& view : screened.accepted) {
        const std::uint16_t method = *index_of(d.method_ids, view.header.method);
        // The request's slot goes back with its answer, or once no one can answer it any more.
        const auto slot = slots ? Request_slots::take(slots) : nullptr;
        transport::Reply_function reply;
        if (wants_reply(view.header)) {
            struct Answer {
                std::once_flag once;
                std::shared_ptr<Request_slots::Slot> slot;
            };
            auto answer = std::make_shared<Answer>();
            answer->slot = slot;
            reply = [back, header = view.header, answer](std::uint8_t code, Bytes payload) {
                std::call_once(answer->once, [&] {
                    Header h = header;
                    h.message_type = static_cast<std::uint8_t>(code == 0 ? Message_type::kResponse : Message_type::kError);
                    h.return_code = code;
                    back(make_message(h, payload));
                    if (answer->slot) {
                        answer->slot->release();
                    }
                });
            };
        }
        enqueue_locked([provider = offered.provider, method, session = view.header.session,
                        payload = Bytes(view.payload, view.payload + view.payload_size), reply,
                        slot = reply ? nullptr : slot] {
            provider->on_request(method, session, payload, reply);
        });
    }
}

void Someip_transport::on_replies_and_events_locked(const Udp_peer& from, const Screened& screened)
{
    for (const Message_view& view : screened.accepted) {
        const Bytes payload(view.payload, view.payload + view.payload_size);
        if (view.header.type() != Message_type::kNotification) {
            const std::uint8_t code = view.header.type() == Message_type::kResponse ? static_cast<std::uint8_t>(transport::kOk)
                                                                                      : binding_code(view.header.return_code, view.payload_size);
            complete_locked(view.header.session, code, payload);
            continue;
        }
        for (const auto& [address, remote] : m_remote) {
            if (!(remote.data == from) || remote.deployment->service_id != view.header.service) {
                continue;
            }
            const std::uint16_t event = *index_of(remote.deployment->event_ids, view.header.method);
            for (const auto& [id, s] : m_subscriptions) {
                if (s.address == address && s.event == event) {
                    enqueue_locked([consumer = s.consumer, payload] {
                        if (const auto c = consumer.lock()) {
                            c->on_event(0, payload);
                        }
                    });
                }
            }
        }
    }
}

}  // namespace vo::com::someip
