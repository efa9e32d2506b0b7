// Fixed texts and layout of the identifier text form ("3x" groups separated by ":").
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_STRING_IDTEXTFORM_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_IDTYPES_STRING_IDTEXTFORM_H

#include <cstddef>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace string {

constexpr char kHeader[] = "3x";
constexpr char kLegacyHeader[] = "2x";
constexpr std::size_t kHeaderLength = 2;
constexpr char kSeparator = ':';
constexpr char kInvalidIdText[] = "[INVALID ID]";
/// The first two characters of the invalid text, then the ten that must follow them.
constexpr char kInvalidIdStart[] = "[I";
constexpr char kInvalidIdRest[] = "NVALID ID]";
constexpr std::size_t kInvalidIdRestLength = 10;

/// Hexadecimal digits of one group: a half word of 16 bits, a single byte.
constexpr std::size_t kHalfWordDigits = 4;
constexpr std::size_t kByteDigits = 2;

}}  // namespace idtypes::string
}}}}}  // namespace zel::nav::middleware::interface::types

#endif
