#include "app/EngineErrorOutput.h"

#include "zel/pos/vp/vperrorhandling.h"

#include "ara/log/logging.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

constexpr const char* kContextId = "VPEH";
constexpr const char* kContextDescription = "VP error handling";
/// The width of the length that utIOWriteString writes before a text.
constexpr std::uint32_t kLengthBytes = 2;

utIO_o g_engineErrorOutput = [] {
    utIO_o output{};
    output.ui16Signature = UT_IO_SIGNATURE;
    output.ui32State = UT_IO_STATE_CREATED;
    output.ui32Mode = 0;
    return output;
}();

/// The length a thread's last 2-byte write announced, until the write it announced.
thread_local std::optional<std::uint16_t> t_announcedLength;

void installOutput()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        utIOCallBacks_t callbacks{};
        callbacks.pfWrite = &writeEngineError;
        g_engineErrorOutput.callbacks = callbacks;
        engineErrorOutputHandle.store(&g_engineErrorOutput);
    });
}

ara::log::Logger& errorLog()
{
    static ara::log::Logger& logger = ara::log::CreateLogger(kContextId, kContextDescription);
    return logger;
}

}  // namespace

utIO_o& engineErrorOutput() { return g_engineErrorOutput; }

int writeEngineError(utIO_o* /*output*/, const void* bytes, std::uint32_t size, std::uint32_t /*count*/,
                     void* /*application*/)
{
    installOutput();
    if (bytes == nullptr || size == 0) {
        return static_cast<int>(kEngineErrorWriteRefused);
    }
    if (!t_announcedLength && size == kLengthBytes) {
        std::uint16_t length = 0;
        std::memcpy(&length, bytes, sizeof length);
        if (length != 0) {
            t_announcedLength = length;
        }
        return static_cast<int>(size);
    }
    t_announcedLength.reset();
    std::string line(static_cast<const char*>(bytes), size);
    if (line.back() == '\n') {
        line.pop_back();  // the engine ends every trace with a line end; the log record is the line
    }
    errorLog().LogError() << line;
    return static_cast<int>(size);
}
