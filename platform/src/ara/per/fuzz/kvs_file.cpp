// Fuzz target of the storage file reader: any bytes give values or ExceptionDamagedFile, strict
// or leaving bad entries out, and values written back read again to the same text.
#include "ara/per/detail/file_format.h"
#include "ara/per/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace ara::per::detail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Values values;
    std::vector<std::string> refused;
    try {
        values = readStorageText(text, "fuzz.json", &refused);
    } catch (const ara::per::ExceptionDamagedFile&) {
        return 0;
    }
    try {
        if (readStorageText(text, "fuzz.json").size() != values.size() || !refused.empty()) {
            std::abort();  // what strict reading takes whole, the other reading takes whole too
        }
    } catch (const ara::per::ExceptionDamagedFile&) {
        // a bad entry, or a key given twice, which only strict reading refuses
    }
    const std::string written = writeStorageText(values);
    if (writeStorageText(readStorageText(written, "written.json")) != written) {
        std::abort();
    }
    return 0;
}
