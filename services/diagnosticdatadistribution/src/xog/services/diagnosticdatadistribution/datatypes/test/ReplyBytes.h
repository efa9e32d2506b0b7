// Byte builders of the service's method replies for the tests: the result struct with its
// length, the four numbers, the raw data and the status.
#pragma once

#include "xog/services/common/tlv/test/TlvBytes.h"

#include <cstdint>

namespace dddtest {

using tlvtest::Bytes;

/// A reply of return code 0 carrying `raw` and `status`; `extra` bytes inside the struct after the status.
inline Bytes reply(const Bytes& raw, std::uint32_t status = 0, const Bytes& extra = {})
{
    using namespace tlvtest;
    const Bytes body = cat({be32(11), be32(22), be64(33), be32(44), be32(static_cast<std::uint32_t>(raw.size())), raw,
                            be32(status), extra});
    return cat({be32(static_cast<std::uint32_t>(body.size())), body});
}

}  // namespace dddtest
