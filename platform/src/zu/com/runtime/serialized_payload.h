// Payload bytes handed between the binding and the service types: a shared, read-only byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zu::com::runtime {

/// A buffer that encoders append to before it is sent.
using Payload_buffer = std::shared_ptr<std::vector<std::uint8_t>>;

class Serialized_payload {
public:
    Serialized_payload() : m_bytes(std::make_shared<std::vector<std::uint8_t>>()) {}
    Serialized_payload(Payload_buffer bytes)
        : m_bytes(bytes ? std::move(bytes) : std::make_shared<std::vector<std::uint8_t>>())
    {
    }
    explicit Serialized_payload(std::vector<std::uint8_t> bytes)
        : m_bytes(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes)))
    {
    }

    const std::uint8_t* data() const noexcept { return m_bytes->data(); }
    std::size_t size() const noexcept { return m_bytes->size(); }
    bool empty() const noexcept { return m_bytes->empty(); }
    const std::uint8_t* begin() const noexcept { return data(); }
    const std::uint8_t* end() const noexcept { return data() + size(); }
    const std::vector<std::uint8_t>& bytes() const noexcept { return *m_bytes; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> m_bytes;
};

}  // namespace zu::com::runtime
