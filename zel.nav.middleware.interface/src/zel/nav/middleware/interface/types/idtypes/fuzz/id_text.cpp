// Fuzz target: identifiers read from their text form; the first byte chooses the kind. A text that
// reads is printed, and the printed text reads back to an identifier that prints the same.
#include "IdKinds.h"

#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/nav/middleware/interface/types/idtypes/string/StringDeserializer.h"
#include "zel/nav/middleware/interface/types/idtypes/string/StringSerializer.h"

#include <sstream>
#include <string>

namespace {

namespace idtypes = zel::nav::middleware::interface::types::idtypes;
using zel::common::errors::InvalidArgumentException;

struct TextForm {
    using Encoded = std::string;

    template <typename Id>
    static bool read(const std::string& text, Id& id) {
        std::istringstream in(text);
        auto deserializer = idtypes::string::createStringDeserializer(in);
        try {
            id.accept(*deserializer);
        } catch (const InvalidArgumentException&) {
            return false;
        }
        return true;
    }

    template <typename Id>
    static std::string write(const Id& id) {
        std::ostringstream out;
        auto serializer = idtypes::string::createStringSerializer(out);
        id.accept(*serializer);
        return out.str();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    idfuzz::RoundTrip<TextForm> roundTrip{std::string(reinterpret_cast<const char*>(data) + 1, size - 1)};
    idfuzz::forKind(data[0], roundTrip);
    return 0;
}
