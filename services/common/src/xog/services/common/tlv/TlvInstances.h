// The codec and received-sample trace of one element type, generated once: a service's interface
// header declares its element types with XOG_TLV_EXTERN_ELEMENT, one unit of the service's library
// defines them with XOG_TLV_INSTANTIATE_ELEMENT, and the units that include the interface call
// that code instead of generating the whole decoder again. Both are used at global scope.
#pragma once

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvSerialize.h"
#include "xog/services/common/trace/ReceivedSampleTrace.h"

#define XOG_TLV_ELEMENT_FUNCTIONS(PREFIX, S)                                                          \
    PREFIX template std::vector<S> xog::services::common::tlv::decodeVector<S>(                      \
        const std::uint8_t*, std::size_t, const xog::services::common::tlv::SerializationSettings&); \
    PREFIX template xog::services::common::tlv::Bytes xog::services::common::tlv::encodeVector<S>(   \
        const std::vector<S>&, xog::services::common::tlv::PayloadKind,                             \
        const xog::services::common::tlv::SerializationSettings&);                                  \
    PREFIX template void xog::services::common::trace::traceReceivedSamples<S>(                      \
        const vo::com::cpp_binding::proxy::Event_base&, const std::vector<S>&)

#define XOG_TLV_EXTERN_ELEMENT(S) XOG_TLV_ELEMENT_FUNCTIONS(extern, S)
#define XOG_TLV_INSTANTIATE_ELEMENT(S) XOG_TLV_ELEMENT_FUNCTIONS(, S)
