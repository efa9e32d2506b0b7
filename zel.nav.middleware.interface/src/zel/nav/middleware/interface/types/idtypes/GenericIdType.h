// Fixed-size map identifier held as raw bytes, with an optional valid flag or extra byte.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_GENERICIDTYPE_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_GENERICIDTYPE_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes {

/// An identifier of `N` bytes; `HasExtraByte` adds a byte that belongs to the identifier,
/// `HasValidFlag` a byte whose bit 0 says whether it is valid (never both). `Tag` keeps the
/// instances apart. The byte array is the identifier's canonical form.
template <std::size_t N, bool HasExtraByte, bool HasValidFlag, typename Tag>
class GenericIdType {
    static_assert(!(HasExtraByte && HasValidFlag), "an identifier has a flag byte or an extra byte");

public:
    static constexpr std::size_t kIdBytes = N;
    static constexpr std::size_t kSize = N + ((HasExtraByte || HasValidFlag) ? 1 : 0);
    static constexpr bool kHasExtraByte = HasExtraByte;
    static constexpr bool kHasValidFlag = HasValidFlag;
    static constexpr std::uint8_t kUnsetByte = kUnsetIdByte;
    static constexpr std::uint8_t kValidMask = kValidFlagMask;

    using Bytes = std::array<std::uint8_t, kSize>;

    /// The unset identifier: every byte 0xEE, the flag or extra byte 0.
    GenericIdType() { reset(); }
    /// An identifier with exactly these bytes (flag or extra byte included).
    explicit GenericIdType(const Bytes& bytes) : m_bytes(bytes) {}
    GenericIdType(const GenericIdType&) = default;
    GenericIdType& operator=(const GenericIdType&) = default;

    virtual ~GenericIdType() = default;

    /// Hands the bytes to a reading visitor and runs its visit.
    virtual void accept(GenericIdTypeSerializer& visitor) const {
        visitor.bind(m_bytes.data(), kSize, HasValidFlag, HasExtraByte);
        visitor.visit();
    }

    /// Hands the bytes to a writing visitor and runs its visit.
    virtual void accept(GenericIdTypeDeserializer& visitor) {
        visitor.bind(m_bytes.data(), kSize, HasValidFlag, HasExtraByte);
        visitor.visit();
    }

    void reset() {
        m_bytes.fill(kUnsetByte);
        if (HasExtraByte || HasValidFlag) {
            m_bytes[kSize - 1] = 0;
        }
    }

    /// Valid when bit 0 of the flag byte is set; an identifier without a flag is always valid.
    bool isValid() const { return !HasValidFlag || (m_bytes[kSize - 1] & kValidMask) != 0; }

    /// Marks the identifier valid or invalid, keeping the other bits of the flag byte.
    template <bool F = HasValidFlag, typename = std::enable_if_t<F>>
    void setValid(bool valid = true) {
        if (valid) {
            m_bytes[kSize - 1] = static_cast<std::uint8_t>(m_bytes[kSize - 1] | kValidMask);
        } else {
            m_bytes[kSize - 1] = static_cast<std::uint8_t>(m_bytes[kSize - 1] & ~kValidMask);
        }
    }

    template <bool F = HasExtraByte, typename = std::enable_if_t<F>>
    std::uint8_t getExtraByte() const { return m_bytes[kSize - 1]; }

    template <bool F = HasExtraByte, typename = std::enable_if_t<F>>
    void setExtraByte(std::uint8_t value) { m_bytes[kSize - 1] = value; }

    const Bytes& bytes() const { return m_bytes; }
    void setBytes(const Bytes& bytes) { m_bytes = bytes; }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* data() { return m_bytes.data(); }
    static constexpr std::size_t size() { return kSize; }

    std::uint8_t operator[](std::size_t index) const { return m_bytes[index]; }
    std::uint8_t& operator[](std::size_t index) { return m_bytes[index]; }

    /// The `N` identifier bytes without a flag or extra byte are equal.
    bool hasSameIdBytes(const GenericIdType& other) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (m_bytes[i] != other.m_bytes[i]) {
                return false;
            }
        }
        return true;
    }

private:
    Bytes m_bytes;
};

/// Byte-wise equality of identifiers without a valid flag (a domain compares by its own rule).
template <std::size_t N, bool E, typename Tag>
bool operator==(const GenericIdType<N, E, false, Tag>& a, const GenericIdType<N, E, false, Tag>& b) {
    return a.bytes() == b.bytes();
}

template <std::size_t N, bool E, typename Tag>
bool operator!=(const GenericIdType<N, E, false, Tag>& a, const GenericIdType<N, E, false, Tag>& b) {
    return !(a == b);
}

}  // namespace idtypes
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
