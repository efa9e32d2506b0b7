// Visitor base types through which identifiers hand their bytes to serialisers and deserialisers.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_GENERICIDTYPEVISITOR_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_GENERICIDTYPEVISITOR_H

#include <cstdint>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes {

/// Fill byte of every byte of an unset identifier.
constexpr std::uint8_t kUnsetIdByte = 0xEE;
/// Bit of the flag byte that marks an identifier as valid.
constexpr std::uint8_t kValidFlagMask = 0x01;

/// Base of every identifier visitor over the byte type `Byte` (const for readers of an identifier,
/// mutable for writers). The identifier sets the fields below before each visit.
template <typename Byte>
class GenericIdTypeVisitor {
public:
    /// Format hook, run once before the first identifier by visitors that need it.
    virtual void begin() {}
    /// Works on the identifier bound by `bind`.
    virtual void visit() = 0;
    virtual ~GenericIdTypeVisitor() = default;

    /// Binds the identifier bytes to visit next: the byte range, its flags and the legacy flag that
    /// a text reader sets when it meets the legacy header (null unless a domain supplies one).
    void bind(Byte* data, std::uint64_t size, bool hasValidFlag, bool hasExtraByte,
              bool* legacyFlag = nullptr) {
        m_data = data;
        m_size = size;
        m_hasValidFlag = hasValidFlag;
        m_hasExtraByte = hasExtraByte;
        m_legacyFlag = legacyFlag;
    }

protected:
    GenericIdTypeVisitor() = default;
    GenericIdTypeVisitor(const GenericIdTypeVisitor&) = default;
    GenericIdTypeVisitor& operator=(const GenericIdTypeVisitor&) = default;

    /// True when the bound identifier has a flag byte or an extra byte as its last byte.
    bool hasTrailingByte() const { return m_hasValidFlag || m_hasExtraByte; }
    /// Number of bytes that carry identifier text: the flag byte of a domain is not one of them.
    std::uint64_t printedSize() const {
        return (m_hasValidFlag && !m_hasExtraByte) ? m_size - 1 : m_size;
    }

    Byte* m_data = nullptr;
    std::uint64_t m_size = 0;
    bool m_hasValidFlag = false;
    bool m_hasExtraByte = false;
    bool* m_legacyFlag = nullptr;
};

/// Reads an identifier's bytes (text writer, tagged-stream writer, hashes).
class GenericIdTypeSerializer : public GenericIdTypeVisitor<const std::uint8_t> {};

/// Writes an identifier's bytes (text reader, tagged-stream reader).
class GenericIdTypeDeserializer : public GenericIdTypeVisitor<std::uint8_t> {
protected:
    /// Puts the bound identifier into its unset state: all bytes 0xEE, a trailing byte 0.
    void resetIdentifier() {
        for (std::uint64_t i = 0; i < m_size; ++i) {
            m_data[i] = kUnsetIdByte;
        }
        if (hasTrailingByte() && m_size > 0) {
            m_data[m_size - 1] = 0;
        }
    }
};

}  // namespace idtypes
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
