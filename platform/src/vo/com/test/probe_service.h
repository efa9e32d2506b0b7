// A small service interface in the generated form, for the binding's tests: two fields of
// 32-bit number lists and one method that echoes bytes (application error 2 carries one byte).
#pragma once

#include "ara/com/internal/proxy/field.h"
#include "ara/com/internal/proxy/proxy.h"
#include "ara/com/internal/skeleton/field.h"
#include "ara/com/internal/skeleton/skeleton.h"
#include "vo/com/cpp_binding/application_error_exception.h"
#include "vo/com/cpp_binding/proxy/event.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace probe {

using Values = std::vector<std::uint32_t>;
using Bytes = std::vector<std::uint8_t>;
using vo::com::cpp_binding::proxy::Event;
using vo::com::cpp_binding::proxy::Received_message;
using zu::com::runtime::Serialized_payload;

/// 4-byte big-endian count, then the values, 4 bytes big-endian each.
inline Bytes encode(const Values& values)
{
    // The list {7} becomes 00 00 00 01 00 00 00 07; an empty list is the four zero bytes of its
    // count.
    Bytes out;
    auto put = [&out](std::uint32_t v) {
        // Starts with the highest byte, so that the output is big-endian on any host.
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    };
    put(static_cast<std::uint32_t>(values.size()));
    for (auto v : values) {
        put(v);
    }
    return out;
}

inline Values decode(const Serialized_payload& payload)
{
    // Read position shared by all calls of get, which moves it on by four bytes each time.
    std::size_t at = 0;
    auto get = [&]() {
        // The position never passes the end, so the subtraction cannot wrap. A payload of two
        // bytes already fails while its count is read.
        if (payload.size() - at < 4) {
            throw std::out_of_range("Read beyond the end of the data buffer");
        }
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | payload.data()[at++];
        }
        return v;
    };
    // The parentheses matter: they make the first number the element count, whereas braces would
    // give a list holding that number as its one value.
    Values values(get());
    for (auto& v : values) {
        v = get();
    }
    return values;
}

inline const char* const kDeserializeIncident = "Event_deserialize_exception";

// Base shared by the Notify types of both fields. Each passes itself as the argument, so
// Event<Notify> stays a separate type per field although the code is the same.
template <typename Notify>
struct Values_notify {
    using value_type = Values;

    static void event_data_received(Event<Notify>& event, const Received_message& message)
    {
        // A message with a non-zero status is dropped without an incident, before its payload is
        // looked at.
        if (message.status != 0) {
            return;
        }
        Values values;
        // A payload that cannot be decoded is traced and nothing is stored, so it neither counts
        // as received nor reaches a handler.
        try {
            values = decode(message.payload);
        } catch (const std::exception& e) {
            event.incident(kDeserializeIncident).data("string", e.what()).write(ara::log::LogLevel::kError);
            return;
        }
        event.store(std::move(values));
    }

    // Gives one payload for each kind equal to 0, in order, and none for other kinds; the kinds
    // {0, 1, 0} yield two payloads. The result can thus be shorter than the input.
    static std::vector<Serialized_payload> serialize(const std::vector<std::uint8_t>& kinds, const Values& values)
    {
        std::vector<Serialized_payload> payloads;
        for (auto kind : kinds) {
            if (kind == 0) {
                payloads.emplace_back(encode(values));
            }
        }
        return payloads;
    }

    static void trace(nlohmann::json& data, const Values& values) { data["1_vector"] = values; }
};

// Getter of a field: its reply has the same encoding as the field's notification, so decode serves
// both.
template <std::uint16_t Index>
struct Values_get {
    using Output = Values;
    static constexpr std::uint16_t kIndex = Index;
    static Output deserialize_reply(const Serialized_payload& payload) { return decode(payload); }
};

/// The application error of `echo`.
class Echo_failed : public vo::com::cpp_binding::Application_error_exception {
public:
    explicit Echo_failed(std::uint8_t value) : m_value(value) {}
    const char* what() const noexcept override { return "Probe::Echo_failed::2"; }
    std::uint8_t error_code() const noexcept override { return 2; }
    // Appends the single byte that Probe::echo::make_error reads back; the code 2 travels
    // separately, through error_code().
    void serialize(std::vector<std::uint8_t>& payload) const override { payload.push_back(m_value); }
    std::uint8_t value() const noexcept { return m_value; }

private:
    std::uint8_t m_value;
};

// Events and methods are numbered separately, each from 0 and below its count: the notifications
// use 0 and 1 of two events, the getters 0 and 1 and echo 2 of three methods. That is why alpha's
// Notify and Get can both have index 0.
struct Probe {
    static constexpr const char* kName = "test::services::probe::Probe";
    static constexpr std::uint16_t kEventCount = 2;
    static constexpr std::uint16_t kMethodCount = 3;

    struct alpha {
        using value_type = Values;
        struct Notify : Values_notify<Notify> {
            static constexpr std::uint16_t kIndex = 0;
        };
        using Get = Values_get<0>;
    };
    struct beta {
        using value_type = Values;
        struct Notify : Values_notify<Notify> {
            static constexpr std::uint16_t kIndex = 1;
        };
        using Get = Values_get<1>;
    };
    struct echo {
        using Output = Bytes;
        static constexpr std::uint16_t kIndex = 2;
        static void serialize_request(Bytes& out, const Bytes& in) { out = in; }
        static Output deserialize_reply(const Serialized_payload& payload)
        {
            // An empty reply counts as unreadable, although echo could return an empty list; a
            // test uses this to provoke a decoding failure.
            if (payload.empty()) {
                throw std::out_of_range("Read beyond the end of the data buffer");
            }
            return payload.bytes();
        }
        // Returns null for a code this interface does not define. Code 2 needs at least one
        // payload byte and throws without it; further bytes are ignored.
        static std::exception_ptr make_error(std::uint8_t code, const Serialized_payload& payload)
        {
            if (code != 2) {
                return nullptr;
            }
            if (payload.empty()) {
                throw std::out_of_range("Read beyond the end of the data buffer");
            }
            return std::make_exception_ptr(Echo_failed(payload.data()[0]));
        }
    };
};

class ProbeProxy : public ara::com::internal::proxy::Proxy<Probe> {
public:
    // The base is constructed before the members, so port() can be handed to them here whatever
    // the order in this list.
    explicit ProbeProxy(const Handle_type& handle) : Proxy(handle), alpha(port()), beta(port()), echo(port()) {}

    ara::com::internal::proxy::Field<Probe::alpha> alpha;
    ara::com::internal::proxy::Field<Probe::beta> beta;
    ara::com::internal::proxy::Method<Probe::echo> echo;
};

// Offers the two fields only; echo has no member here, and its tests answer it through a
// Fake_service.
class ProbeSkeleton : public ara::com::internal::skeleton::Skeleton<Probe> {
public:
    ProbeSkeleton(std::string instance, Mode mode) : Skeleton(std::move(instance), mode), alpha(impl()), beta(impl()) {}

    ara::com::internal::skeleton::Field<Probe::alpha> alpha;
    ara::com::internal::skeleton::Field<Probe::beta> beta;
};

}  // namespace probe
