// A provided field of the generated form (README): the buffer of its current value, its Get
// (answered from the buffer in every processing mode), its notifier and its offer conditions.
#pragma once

#include "vo/com/cpp_binding/incident.h"
#include "vo/com/cpp_binding/skeleton/event_impl.h"
#include "vo/com/cpp_binding/skeleton/method_impl_base.h"
#include "vo/com/cpp_binding/skeleton/skeleton_impl.h"
#include "vo/com/exceptions.h"

#include <mutex>
#include <shared_mutex>
#include <string>

namespace ara::com::internal::skeleton {

namespace detail {

// Both check texts end in "=" because the constructor appends the index: a getter with index 3
// gives "...Method_id=3".
constexpr const char* kGetCheckText = "Get handler enabled but not configured and Update not called; Method_id=";
constexpr const char* kNotifyCheckText = "Notify enabled but Update not called; Event_id=";
constexpr const char* kResponseTxIncident = "Method_call_response_tx";

}  // namespace detail

// Keeps one current value and serves it in three ways: on Update to the subscribers, on
// subscription to the newcomer, and on Get to the caller. Two locks guard this: the notifier's
// send mutex orders the sends, and m_bufferMutex protects the value and its flag. Where both are
// held, the send mutex is taken first; the reverse order could deadlock.
template <typename F>
class Field {
public:
    using value_type = typename F::value_type;
    using Notify = typename F::Notify;

    // The port and the notifier receive callbacks that capture this, and the getter keeps a
    // reference to the field, so a field must stay at its address. That is why copying is deleted,
    // which also rules out moving.
    explicit Field(vo::com::cpp_binding::skeleton::Skeleton_impl_base& skeleton)
        : m_get(skeleton.port(), *this), m_notify(skeleton.port(), Notify::kIndex)
    {
        auto& port = skeleton.port();
        port.register_offer_cond_check([this] {
            if (!has_value()) {
                throw vo::com::Illegal_state_exception(detail::kGetCheckText + std::to_string(F::Get::kIndex));
            }
        });
        // Taking the send mutex makes this check wait for a send in progress. has_value() then
        // takes the buffer lock, which keeps the order send mutex before buffer.
        port.register_offer_cond_check([this] {
            std::lock_guard<std::mutex> lock(m_notify.send_mutex());
            if (!has_value()) {
                throw vo::com::Illegal_state_exception(detail::kNotifyCheckText + std::to_string(Notify::kIndex));
            }
        });
        // Gives a new subscriber the current value without waiting for the next Update. Holding
        // the send mutex keeps this send from interleaving with one from Update. Before the first
        // Update there is nothing to send, so the subscriber gets nothing here.
        m_notify.set_initial_value_sender([this](vo::com::transport::Subscriber_id subscriber) {
            std::lock_guard<std::mutex> lock(m_notify.send_mutex());
            std::shared_lock<std::shared_mutex> read(m_bufferMutex);
            if (m_hasValue) {
                m_notify.send_to_locked(subscriber, m_value);
            }
        });
    }
    /// Takes the getter and the notifier off the port before anything of the field goes: a Get or a
    /// new subscriber being handed over is waited for, and no later one reaches the buffer.
    ~Field()
    {
        m_get.port().deregister_method(m_get);
        m_notify.port().deregister_event(m_notify);
    }
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    /// Replaces the buffered value, then sends it to every subscriber.
    void Update(const value_type& value)
    {
        {
            // This exclusive lock ends with the block, before the send mutex is requested. Keeping
            // it would deadlock with the initial value sender, which holds the send mutex while it
            // waits for the buffer.
            std::unique_lock<std::shared_mutex> write(m_bufferMutex);
            m_value = value;
            m_hasValue = true;
        }
        std::lock_guard<std::mutex> lock(m_notify.send_mutex());
        // The buffer is read again instead of using the parameter: if another Update has stored a
        // newer value meanwhile, that one is sent, so an older value cannot follow a newer one.
        std::shared_lock<std::shared_mutex> read(m_bufferMutex);
        m_notify.send_locked(m_value);
    }

    // Takes the buffer lock itself, so it must not be called by a thread that already holds
    // m_bufferMutex.
    bool has_value() const
    {
        std::shared_lock<std::shared_mutex> read(m_bufferMutex);
        return m_hasValue;
    }

    vo::com::cpp_binding::skeleton::Event_impl<Notify>& notifier() noexcept { return m_notify; }

private:
    class Get_method : public vo::com::cpp_binding::skeleton::Method_impl_base {
    public:
        Get_method(vo::com::cpp_binding::skeleton::Pport& port, Field& field)
            : Method_impl_base(port, F::Get::kIndex, true), m_field(field)
        {
        }

        void method_call_handler(std::uint16_t call_id, vo::com::cpp_binding::skeleton::Reply_function reply,
                                 const zu::com::runtime::Serialized_payload& /*request*/) override
        {
            m_field.answer_get(call_id, reply);
        }

    private:
        Field& m_field;
    };

    void answer_get(std::uint16_t call_id, const vo::com::cpp_binding::skeleton::Reply_function& reply)
    {
        using vo::com::cpp_binding::Incident;
        // The shared lock lasts until the reply is handed over. Several Gets can be answered at
        // once, while an Update waits, so the serialized value and the traced one are the same.
        std::shared_lock<std::shared_mutex> read(m_bufferMutex);
        if (!m_hasValue) {
            vo::com::cpp_binding::skeleton::Method_impl_base::reply_method(reply, {}, vo::com::transport::kNotOk);
            return;
        }
        // Uses the notifier's serializer, so a Get reply carries the value in the same form as a
        // notification. A single kind is requested, hence the use of just the first payload below.
        const auto payloads = Notify::serialize({m_get.port().core()->transport->serialization_kind()}, m_value);
        if (vo::com::cpp_binding::trace_enabled(ara::log::LogLevel::kDebug)) {
            Incident incident = m_get.port().incident(detail::kResponseTxIncident);
            incident.add("method_id", F::Get::kIndex).add("call_id", call_id).add("error_code", 0);
            vo::com::cpp_binding::skeleton::detail::add_value_trace<Notify>(incident, m_value);
            incident.write(ara::log::LogLevel::kDebug);
        }
        vo::com::cpp_binding::skeleton::Method_impl_base::reply_method(
            reply, payloads.empty() ? zu::com::runtime::Serialized_payload() : payloads.front(), vo::com::transport::kOk);
    }

    // Declared before m_get and m_notify, so the lock and the buffer are destroyed after the two
    // members that use them.
    mutable std::shared_mutex m_bufferMutex;
    value_type m_value{};
    bool m_hasValue = false;
    Get_method m_get;
    vo::com::cpp_binding::skeleton::Event_impl<Notify> m_notify;
};

/// A provided plain event of the generated form.
template <typename E>
class Event {
public:
    explicit Event(vo::com::cpp_binding::skeleton::Skeleton_impl_base& skeleton) : m_impl(skeleton.port(), E::kIndex) {}
    void Send(const typename E::value_type& value) { m_impl.Send(value); }
    vo::com::cpp_binding::skeleton::Event_impl<E>& impl() noexcept { return m_impl; }

private:
    vo::com::cpp_binding::skeleton::Event_impl<E> m_impl;
};

}  // namespace ara::com::internal::skeleton
