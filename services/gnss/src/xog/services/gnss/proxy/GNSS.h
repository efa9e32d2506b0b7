// The required GNSS service interface: three fields of vectors, indices in byte order of the names.
#pragma once

#include "xog/services/gnss/datatypes/DT_posGnssSatInfos_struct.h"
#include "xog/services/gnss/datatypes/DT_positionsQuality_struct.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"

#include "xog/services/common/event/TlvField.h"
#include "xog/services/common/tlv/TlvInstances.h"

#include <cstdint>

namespace xog::services::gnss {

struct GNSS {
    static constexpr const char* kName = "xog::services::gnss::GNSS";
    static constexpr std::uint16_t kEventCount = 3;
    static constexpr std::uint16_t kMethodCount = 3;

    struct posGnssSatInfos : common::TlvField<datatypes::DT_posGnssSatInfos_struct, 0, 0> {};
    struct positions : common::TlvField<datatypes::DT_positions_struct, 1, 1> {};
    struct positionsQuality : common::TlvField<datatypes::DT_positionsQuality_struct, 2, 2> {};
};

}  // namespace xog::services::gnss

// The codec of their elements is generated once, in GNSS.cpp.
XOG_TLV_EXTERN_ELEMENT(xog::services::gnss::datatypes::DT_posGnssSatInfos_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::gnss::datatypes::DT_positions_struct);
XOG_TLV_EXTERN_ELEMENT(xog::services::gnss::datatypes::DT_positionsQuality_struct);
