// Request records: initialisation, finishing and the hand-over of a message between two requests.
#include "zel/common/ipc/Request.h"

#include <algorithm>
#include <cstring>

#include "zel/common/ipc/Object.h"

namespace zel::common::ipc {

void initRequest(Request& request, void* data, std::size_t size, void* context)
{
    initRequest(request, data, size, context, 0, nullptr);
}

// The implementation words are not reset, so links and the recorded owner keep their old values.
// The error set here means nothing until the state is Failed.
void initRequest(Request& request, void* data, std::size_t size, void* context, std::uint16_t flags,
                 Object* object)
{
    request.state = RequestState::Idle;
    request.flags = flags;
    request.error = RequestError::IoError;
    request.data = data;
    request.size = size;
    request.transferred = 0;
    request.context = context;
    request.object = object;
}

bool isFinished(const Request& request) noexcept
{
    // Idle counts because a request that was never started, or was withdrawn, has nothing pending.
    return request.state == RequestState::Idle || request.state == RequestState::Done ||
           request.state == RequestState::Failed;
}

void failRequest(Request& request, RequestError error) noexcept
{
    request.state = RequestState::Failed;
    request.error = error;
    request.transferred = 0;
}

void finishEmpty(Request& request) noexcept
{
    request.state = RequestState::Done;
    request.transferred = 0;
}

void transferTo(Request& from, Request& to)
{
    // Cleared first so that no object from an earlier message remains when this one carries none.
    to.object = nullptr;
    if ((from.flags & RequestFlag::HasObject) != 0) {
        if ((to.flags & RequestFlag::AcceptsObject) != 0) {
            // The receiver gets a reference of its own, and the sender's stays with the sender.
            to.object = retainObject(from.object);
            to.flags |= RequestFlag::HasObject;
        } else {
            to.flags &= static_cast<std::uint16_t>(~RequestFlag::HasObject);
            from.object = nullptr;
        }
    }
    std::size_t count = 0;
    // A null buffer on either side moves 0 bytes, and memcpy must not be given null even for a
    // zero count.
    if (from.data != nullptr && to.data != nullptr) {
        count = std::min(from.size, to.size);
        std::memcpy(to.data, from.data, count);
    }
    // Both sides report the same count: 100 bytes sent into a 64-byte buffer give 64 on each,
    // which shows the sender the cut.
    from.transferred = count;
    to.transferred = count;
}

}  // namespace zel::common::ipc
