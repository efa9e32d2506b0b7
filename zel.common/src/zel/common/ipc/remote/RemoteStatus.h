// The status word that carries a request's outcome in a result message.
#pragma once

#include <cstdint>

namespace zel::common::ipc {
struct Request;
}

namespace zel::common::ipc::impl {

enum RemoteStatus : uint32_t {
    kStatusDone = 1,
    kStatusCallReceived = 2,
    kStatusDoneWithObject = 3,
    kStatusCallReceivedWithObject = 4,
};

/// True when the request carries an object: its object flag set and an object there.
bool carriesObject(const Request& request);

/// The status word of a serving side's request.
uint32_t statusOf(const Request& request);
/// The same, with the object bit given by whether the result message carries an object.
uint32_t statusOf(const Request& request, bool withObject);
/// Applies a received status word to the client's request; true for statuses 1 to 4.
bool applyStatus(Request& request, uint32_t status);
/// The status announces a carried object.
inline bool statusHasObject(uint32_t status) {
    return status == kStatusDoneWithObject || status == kStatusCallReceivedWithObject;
}

}  // namespace zel::common::ipc::impl
