// Writes identifiers in their text form ("3x" and lowercase hexadecimal groups) to a stream.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_STRING_STRINGSERIALIZER_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_STRING_STRINGSERIALIZER_H

#include "zel/nav/middleware/interface/types/idtypes/GenericIdTypeVisitor.h"

#include <iosfwd>
#include <memory>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace string {

/// One text for every identifier it visits: the header before the first, ":" before the others;
/// an invalid domain is written as "[INVALID ID]".
class StringSerializer : public GenericIdTypeSerializer {
public:
    explicit StringSerializer(std::ostream& out) : m_out(&out) {}
    void visit() override;

private:
    std::ostream* m_out;
    bool m_headerWritten = false;
};

std::unique_ptr<GenericIdTypeSerializer> createStringSerializer(std::ostream& out);

/// Writes a global identifier (domain, then its local part when the domain is valid) as one text.
template <typename GlobalId>
std::ostream& writeGlobalId(std::ostream& out, const GlobalId& id) {
    const std::unique_ptr<GenericIdTypeSerializer> serializer = createStringSerializer(out);
    id.accept(*serializer);
    return out;
}

}}  // namespace idtypes::string
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
