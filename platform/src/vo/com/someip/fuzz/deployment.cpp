// Fuzz target: a deployment text either reads or is refused with Deployment_error.
#include "vo/com/someip/deployment.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        vo::com::someip::parse_deployment(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const vo::com::someip::Deployment_error&) {
    }
    return 0;
}
