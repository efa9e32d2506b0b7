// The status word that carries a request's outcome in a result message.
#include "zel/common/ipc/remote/RemoteStatus.h"

#include "zel/common/ipc/Request.h"

namespace zel::common::ipc::impl {

namespace {

/// State and object flag of each success status (index = status).
struct Applied {
    RequestState state;
    bool hasObject;
};
// The order must match the status constants, because applyStatus() uses the status itself as the
// index.
constexpr Applied kApplied[] = {
    {RequestState::Failed, false},
    {RequestState::Done, false},
    {RequestState::CallReceived, false},
    {RequestState::Done, true},
    {RequestState::CallReceived, true},
};

}  // namespace

bool carriesObject(const Request& request) {
    // The flag alone is not enough; a flagged request whose object was already cleared counts as
    // carrying none.
    return (request.flags & RequestFlag::HasObject) != 0 && request.object != nullptr;
}

uint32_t statusOf(const Request& request) { return statusOf(request, carriesObject(request)); }

uint32_t statusOf(const Request& request, bool withObject) {
    switch (request.state) {
        case RequestState::Done:
            return withObject ? kStatusDoneWithObject : kStatusDone;
        case RequestState::CallReceived:
            return withObject ? kStatusCallReceivedWithObject : kStatusCallReceived;
        case RequestState::Failed:
            // The error sits in the upper half, clear of the small success codes: error 2 becomes
            // 131072, and applyStatus() shifts it back to 2.
            return static_cast<uint32_t>(request.error) << 16;
        default:
            // A request in another state gives 0, which applyStatus() reads as a failure with
            // error value 0.
            return 0;
    }
}

bool applyStatus(Request& request, uint32_t status) {
    // This check also keeps the table index below in range.
    if (status < kStatusDone || status > kStatusCallReceivedWithObject) {
        request.state = RequestState::Failed;
        request.error = static_cast<RequestError>(status >> 16);
        request.flags &= static_cast<uint16_t>(~RequestFlag::HasObject);
        request.object = nullptr;
        return false;
    }
    const Applied& applied = kApplied[status];
    request.state = applied.state;
    if (applied.hasObject) {
        // Only the flag is set here; request.object is left as it was, so the caller has to supply
        // the object.
        request.flags |= RequestFlag::HasObject;
    } else {
        request.flags &= static_cast<uint16_t>(~RequestFlag::HasObject);
        request.object = nullptr;
    }
    return true;
}

}  // namespace zel::common::ipc::impl
