// The record of one operation that a peer asked to run on a local object, from its message to its result.
#include "zel/common/ipc/remote/ProxyRequest.h"

namespace zel::common::ipc::impl {

// Implements a reference-counted record and the intrusive lists that chain such records. Each list
// uses the link pair chosen by its member pointer, so one record can be in two lists at once. The
// prevLink field holds the address of the pointer that leads to the record, which lets it be
// unlinked without a search. The lists do not touch the reference count.
ProxyRequest::ProxyRequest() {
    initRequest(main, nullptr, 0, this);
    initRequest(answer, nullptr, 0, this);
    initRequest(working, nullptr, 0, this);
}

void ProxyRequest::retain() { system::atomicAdd(m_refs, 1); }

void ProxyRequest::release() {
    // The addition yields the old value, so 1 means this was the last reference.
    if (system::atomicAdd(m_refs, -1) == 1) {
        delete this;
    }
}

void ProxyList::append(ProxyRequest* record) {
    ProxyLinks& links = record->*m_links;
    links.next = nullptr;
    links.prevLink = m_tail;
    *m_tail = record;
    m_tail = &links.next;
}

ProxyRequest* ProxyList::pop() {
    ProxyRequest* record = m_head;
    if (record != nullptr) {
        unlink(record);
    }
    return record;
}

void ProxyList::unlink(ProxyRequest* record) {
    ProxyLinks& links = record->*m_links;
    // A null prevLink marks a record that is in no list, which makes a second unlink harmless.
    if (links.prevLink == nullptr) {
        return;
    }
    *links.prevLink = links.next;
    if (links.next != nullptr) {
        (links.next->*m_links).prevLink = links.prevLink;
    } else {
        // The last record left, so the tail moves back to the link before it, or to m_head when
        // the list is now empty.
        m_tail = links.prevLink;
    }
    links.next = nullptr;
    links.prevLink = nullptr;
}

ProxyRequest* ProxyList::findLast(uint32_t remoteId) const {
    ProxyRequest* found = nullptr;
    for (ProxyRequest* r = m_head; r != nullptr; r = (r->*m_links).next) {
        if (r->remoteId == remoteId) {
            found = r;
        }
    }
    return found;
}

}  // namespace zel::common::ipc::impl
