// Reads identifiers from their text form, the legacy "2x" form and "[INVALID ID]" included.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_STRING_STRINGDESERIALIZER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_STRING_STRINGDESERIALIZER_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace string {

/// Reads the header once, then one identifier per visit, ":" between them. Every failure throws
/// `InvalidArgumentException` and leaves the identifier being read unset.
class StringDeserializer : public GenericIdTypeDeserializer {
public:
    explicit StringDeserializer(std::istream& in) : m_in(&in) {}
    void begin() override;
    void visit() override;

private:
    void readIdentifier();
    void readSeparator();
    /// Reads exactly `count` characters into `text`.
    void readFixed(char* text, std::size_t count);
    std::uint32_t readHexGroup(std::size_t digits);

    std::istream* m_in;
    bool m_headerRead = false;
    bool m_firstIdentifier = true;
    bool m_identifierPresent = true;
};

std::unique_ptr<GenericIdTypeDeserializer> createStringDeserializer(std::istream& in);

}}  // namespace idtypes::string
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
