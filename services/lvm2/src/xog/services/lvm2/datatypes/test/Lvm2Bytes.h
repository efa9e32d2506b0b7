// Byte builders of hand-made map-data payloads: length-delimited members and layer elements, and
// the decoding of such a payload with its failure text.
#pragma once

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/test/TlvBytes.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace lvm2test {

using tlvtest::Bytes;
using tlvtest::be16;
using tlvtest::be32;
using tlvtest::cat;
using tlvtest::element;
using tlvtest::m16;
using tlvtest::m32;
using tlvtest::m64;
using tlvtest::m8;
using tlvtest::payload;

/// A member with a 4-byte length field (wire type 7, or 4 with the 4-byte settings).
inline Bytes lv(std::uint16_t tag, const Bytes& body)
{
    return cat({be16(tag), be32(static_cast<std::uint32_t>(body.size())), body});
}

/// A member with a 1-byte length field (wire type 5).
inline Bytes lv1(std::uint16_t tag, const Bytes& body)
{
    return cat({be16(tag), Bytes{static_cast<std::uint8_t>(body.size())}, body});
}

/// A member with a 2-byte length field (wire type 6).
inline Bytes lv2(std::uint16_t tag, const Bytes& body)
{
    return cat({be16(tag), be16(static_cast<std::uint16_t>(body.size())), body});
}

/// The 16 header bytes 0, 1, ..., 15.
inline Bytes headerBytes()
{
    Bytes h;
    for (std::uint8_t i = 0; i < 16; ++i) {
        h.push_back(i);
    }
    return h;
}

/// A one-element payload whose element holds `members`.
inline Bytes onePayload(const Bytes& members) { return payload({element(members)}); }

/// The records of type S that a payload decodes to.
template <typename S>
std::vector<S> decode(const Bytes& bytes)
{
    return xog::services::common::tlv::decodeVector<S>(bytes);
}

/// The text of the failure of decoding a payload as records of type S; "decoded" without one.
template <typename S>
std::string failure(const Bytes& bytes)
{
    try {
        decode<S>(bytes);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "decoded";
}

}  // namespace lvm2test
