// The intrusive FIFO of requests, linked through one of their implementation words.
#pragma once

#include <cstdint>

#include "zel/common/ipc/Request.h"

namespace zel::common::ipc {

/// A queue of requests that allocates nothing: each request in it holds the pointer to the next
/// one in its implementation word `linkWord`. A request is in at most one queue per link word.
class RequestQueue {
public:
    explicit RequestQueue(unsigned linkWord) noexcept : m_linkWord(linkWord) {}
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    bool empty() const noexcept { return m_head == nullptr; }
    Request* front() const noexcept { return m_head; }
    void append(Request& request) noexcept;
    /// Takes the head, or null.
    Request* pop() noexcept;
    /// Unlinks the request; false when it was not in the queue.
    bool remove(Request& request) noexcept;
    /// Unlinks and returns the first request whose word `word` holds `value`, or null.
    Request* removeMatching(unsigned word, std::uintptr_t value) noexcept;

    /// Walks the queue in order; each request for which `unlink(request)` returns true is taken
    /// out. `unlink` must not change this queue itself.
    template <typename Unlink>
    void removeIf(Unlink unlink)
    {
        Request* previous = nullptr;
        Request* current = m_head;
        while (current != nullptr) {
            Request* next = this->next(*current);
            if (unlink(*current)) {
                unlinkAfter(previous, *current);
            } else {
                previous = current;
            }
            current = next;
        }
    }

    /// Calls `visit(request)` for each request in order; `visit` must not change this queue.
    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (Request* current = m_head; current != nullptr; current = next(*current)) {
            visit(*current);
        }
    }

private:
    Request* next(const Request& request) const noexcept { return wordPointer<Request>(request, m_linkWord); }
    /// Unlinks `request`, which follows `previous` (null: it is the head).
    void unlinkAfter(Request* previous, Request& request) noexcept;

    unsigned m_linkWord;
    Request* m_head = nullptr;
    Request* m_tail = nullptr;
};

}  // namespace zel::common::ipc
