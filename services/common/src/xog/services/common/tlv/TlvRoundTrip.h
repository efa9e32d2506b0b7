// The check of a fuzz target over one struct type's field decoder: any input is decoded or
// refused whole, and a decoded vector written again reads back to the same bytes.
#pragma once

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

namespace xog::services::common::tlv {

/// Decodes `data` as a vector of S; aborts when a decoded vector does not survive a round trip.
template <typename S>
void checkRoundTrip(const std::uint8_t* data, std::size_t size)
{
    std::vector<S> decoded;
    try {
        decoded = decodeVector<S>(data, size);
    } catch (const std::exception&) {
        return;  // refused whole
    }
    const Bytes written = encodeVector(decoded);
    const Bytes again = encodeVector(decodeVector<S>(written));
    if (written != again) {
        std::abort();
    }
}

/// The check of every type of S... over the same input: one target for all fields of a service.
template <typename... S>
void checkRoundTrips(const std::uint8_t* data, std::size_t size)
{
    (checkRoundTrip<S>(data, size), ...);
}

}  // namespace xog::services::common::tlv
