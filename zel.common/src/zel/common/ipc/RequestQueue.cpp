// The intrusive request queue.
#include "zel/common/ipc/RequestQueue.h"

namespace zel::common::ipc {

void RequestQueue::append(Request& request) noexcept
{
    // A null link marks the end of the queue; a leftover one would lead walks into foreign
    // requests.
    setWordPointer(request, m_linkWord, nullptr);
    if (m_tail == nullptr) {
        m_head = &request;
    } else {
        setWordPointer(*m_tail, m_linkWord, &request);
    }
    m_tail = &request;
}

Request* RequestQueue::pop() noexcept
{
    Request* head = m_head;
    if (head != nullptr) {
        unlinkAfter(nullptr, *head);
    }
    return head;
}

void RequestQueue::unlinkAfter(Request* previous, Request& request) noexcept
{
    // Read before the request's own link is cleared below, or the rest of the queue would be lost.
    Request* following = next(request);
    if (previous == nullptr) {
        m_head = following;
    } else {
        setWordPointer(*previous, m_linkWord, following);
    }
    // The tail falls back to the previous request; when the only one leaves it becomes null, so
    // the next append sets the head again.
    if (m_tail == &request) {
        m_tail = previous;
    }
    setWordPointer(request, m_linkWord, nullptr);
}

bool RequestQueue::remove(Request& request) noexcept
{
    bool found = false;
    removeIf([&](Request& candidate) {
        // The walk still runs to the end after a hit, and this test keeps it from unlinking more.
        if (found || &candidate != &request) {
            return false;
        }
        found = true;
        return true;
    });
    return found;
}

Request* RequestQueue::removeMatching(unsigned word, std::uintptr_t value) noexcept
{
    Request* match = nullptr;
    removeIf([&](Request& candidate) {
        // Only the earliest match is taken; later requests with the same value stay queued in
        // order.
        if (match != nullptr || candidate.words[word] != value) {
            return false;
        }
        match = &candidate;
        return true;
    });
    return match;
}

}  // namespace zel::common::ipc
