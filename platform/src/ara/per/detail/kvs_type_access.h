// Access of the storage's own code to the value a KvsType holds.
#pragma once

#include "ara/per/kvs_type.h"

namespace ara::per::detail {

struct KvsTypeAccess {
    using Value = KvsType::Value;
    static const Value& value(const KvsType& v) noexcept { return v.m_value; }
};

}  // namespace ara::per::detail
