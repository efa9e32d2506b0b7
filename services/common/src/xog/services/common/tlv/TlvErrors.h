// The texts of the exceptions that SOME/IP TLV readers and writers raise.
#pragma once

namespace xog::services::common::tlv::errors {

inline constexpr const char* kReadBeyondEnd = "Read beyond the end of the data buffer";
inline constexpr const char* kNullDestination = "destination cannot be NULL";
inline constexpr const char* kSeekBeyondEnd = "Seek beyond the end of the data buffer";
inline constexpr const char* kInvalidWireType = "Invalid source tag wire type";
inline constexpr const char* kNoTagList =
    "Deserialization of a type in TLV mode, but no tag list generated. This is an error in the generator.";
/// Followed by the three configured sizes separated by "," and ")".
inline constexpr const char* kUnequalLengthFields =
    "Violation of COM.PRS_SOMEIP_00215: All length fields must have same size and not be 0 when wire type 4 "
    "is used (";
inline constexpr const char* kInvalidLengthFieldSize = "Invalid value for length field size.";
inline constexpr const char* kRecordTooSmall =
    "Violation of [PRS_SOMEIP_00900]: Record length given by sender is too small. This is possibly due to a "
    "mismatch between the data models of sender and receiver.";
inline constexpr const char* kSizeOverflow = "Deserialization detected std::size_t overflow.";
inline constexpr const char* kInvalidEndPosition = "Deserialization calculated invalid end position.";
inline constexpr const char* kLengthDoesNotFit = "Calculated record length does not fit into configured length field";
inline constexpr const char* kVectorWithoutLengthField =
    "Vectors must have a length field that deserializer can also deserialize it. Violation of PRS_SOMEIP_00376 & "
    "PRS_SOMEIP_00107!";
/// The decoded elements of one payload would take more memory than its size allows.
inline constexpr const char* kSampleTooLarge = "Decoded sample exceeds the size limit";

}  // namespace xog::services::common::tlv::errors
