// Two one-way byte rings in one shared-memory area, with the pairing handshake and the exchange loop.
#include "zel/common/ipc/remote/DuplexShm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zel {
namespace common {
namespace utils {

namespace {

// Every header word is shared with the other process: whole-word atomic access, with release on
// the writer's side so that ring data written before a position is seen with it.
uint32_t load(const uint32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
void store(uint32_t& word, uint32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELEASE); }
int32_t load(const int32_t& word) { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }
void store(int32_t& word, int32_t value) { __atomic_store_n(&word, value, __ATOMIC_RELEASE); }

DuplexShm::Half* halfAt(void* area, uint32_t offset) {
    return reinterpret_cast<DuplexShm::Half*>(static_cast<uint8_t*>(area) + offset);
}

// With the 24-byte header, the alignment rule makes 56 the smallest size that passes: halves of 28
// bytes, each with 4 bytes of data.
bool usableArea(const void* area, uint32_t size) {
    return area != nullptr && size >= DuplexShm::kMinAreaSize &&
           reinterpret_cast<uintptr_t>(area) % DuplexShm::kHalfAlignment == 0 &&
           (size / 2) % DuplexShm::kHalfAlignment == 0;
}

// Leaves magic and dataSize alone, so the area can still be recognised and measured after a reset.
void clearHalf(DuplexShm::Half* half) {
    store(half->state, DuplexShm::kCleared);
    store(half->alive, 0);
    store(half->writePos, 0);
    store(half->readPos, 0);
}

}  // namespace

bool DuplexShm::initListen(void* area, uint32_t size) {
    if (!usableArea(area, size)) {
        return false;
    }
    const uint32_t half = size / 2;
    // Cannot wrap, as usableArea guarantees halves larger than the header. An area of 4096 bytes
    // gives halves of 2048 with 2024 bytes of data each.
    m_dataSize = half - kHalfHeaderSize;
    for (Half* h : {halfAt(area, 0), halfAt(area, half)}) {
        store(h->magic, kMagic);
        store(h->dataSize, m_dataSize);
        clearHalf(h);
    }
    m_receive = halfAt(area, 0);
    m_send = halfAt(area, half);
    m_running = true;
    return true;
}

bool DuplexShm::initConnect(void* area, uint32_t size) {
    if (!usableArea(area, size)) {
        return false;
    }
    const uint32_t half = size / 2;
    Half* first = halfAt(area, 0);
    Half* second = halfAt(area, half);
    if (load(first->magic) != kMagic || load(second->magic) != kMagic) {
        std::puts(kWrongMagic);
        return false;
    }
    const uint32_t dataSize = load(first->dataSize);
    if (half != dataSize + kHalfHeaderSize || load(second->dataSize) != dataSize) {
        std::puts(kIncompatible);
        return false;
    }
    m_dataSize = dataSize;
    // Mirror image of initListen: the half that the listener sends on is the one received here.
    m_receive = second;
    m_send = first;
    m_running = true;
    return true;
}

uint32_t DuplexShm::sizeFromHeader(const void* area) {
    if (area == nullptr || reinterpret_cast<uintptr_t>(area) % kHalfAlignment != 0) {
        return 0;
    }
    const Half* first = static_cast<const Half*>(area);
    if (load(first->magic) != kMagic) {
        return 0;
    }
    // Computed in 64 bits because the stored size may be any 32-bit value. A dataSize of 2024
    // gives (2024 + 24) * 2 = 4096; a result that does not fit 32 bits is reported as 0.
    const uint64_t size = (static_cast<uint64_t>(load(first->dataSize)) + kHalfHeaderSize) * 2;
    return size > UINT32_MAX ? 0 : static_cast<uint32_t>(size);
}

// The buffer stays the caller's and must hold chunk bytes for as long as data is delivered. A null
// buffer or a chunk of 0 turns copying off.
void DuplexShm::setBounceBuffer(uint8_t* buffer, uint32_t chunk) {
    m_bounce = buffer;
    m_bounceChunk = chunk;
}

// Only sets the flag and signals nobody, so a loop blocked in waitForSem notices it when that wait
// ends. Running again takes another initListen or initConnect.
void DuplexShm::stop() { m_running = false; }

bool DuplexShm::running() const { return m_running; }

void DuplexShm::clearHeaders() {
    // Both pointers are set together at set-up, so one check covers the two.
    if (m_receive != nullptr) {
        clearHalf(m_receive);
        clearHalf(m_send);
    }
}

int32_t DuplexShm::counterOf(const Half* half) { return load(half->alive); }

void DuplexShm::setOwnState(uint32_t state) { store(m_send->state, state); }
uint32_t DuplexShm::ownState() const { return load(m_send->state); }
uint32_t DuplexShm::peerState() const { return load(m_receive->state); }

// --- handshake of the listening side ------------------------------------------------------------

DuplexShm::Step DuplexShm::acceptWait() {
    while (m_running) {
        setOwnState(kListening);
        signalPeer();
        if (waitForSem(kHandshakeWaitMs) && peerState() == kConnectRequest) {
            return Step::Accept;
        }
    }
    return Step::Stopped;
}

DuplexShm::Step DuplexShm::acceptAccept() {
    while (m_running) {
        setOwnState(kAccepting);
        signalPeer();
        const uint32_t peer = peerState();
        if (peer == kConnectAck) {
            return Step::Confirm;
        }
        if (peer == kConnectRequest) {
            // The peer has not yet acted on kAccepting and may be asleep, so it is woken once
            // more.
            signalPeer();
        }
        // Wait for the peer's next move instead of spinning; silence starts over.
        if (!waitForSem(kHandshakeWaitMs)) {
            return Step::Wait;
        }
    }
    return Step::Stopped;
}

DuplexShm::Step DuplexShm::acceptConfirm() {
    while (m_running) {
        // Sampled before kEstablished is published, to tell a peer that has begun requesting anew
        // from one that is moving on.
        const uint32_t before = peerState();
        setOwnState(kEstablished);
        signalPeer();
        if (peerState() == kConnectAck && !waitForSem(kHandshakeWaitMs)) {
            return Step::Wait;
        }
        const uint32_t peer = peerState();
        // The peer may already be exchanging data and have filled its ring, hence the second
        // state.
        if (peer == kEstablished || peer == kEstablishedFull) {
            signalPeer();
            return Step::Done;
        }
        if (before == kConnectRequest) {
            return Step::Wait;
        }
        if (peer != kConnectAck && !waitForSem(kHandshakeWaitMs)) {
            return Step::Wait;
        }
    }
    return Step::Stopped;
}

bool DuplexShm::acceptPeer() {
    if (m_send == nullptr) {
        return false;
    }
    // Positions and states of an earlier pairing must be gone before the peer is judged by them.
    clearHeaders();
    Step step = Step::Wait;
    while (step != Step::Done && step != Step::Stopped) {
        switch (step) {
            case Step::Wait: step = acceptWait(); break;
            case Step::Accept: step = acceptAccept(); break;
            case Step::Confirm: step = acceptConfirm(); break;
            default: break;
        }
    }
    return step == Step::Done && m_running;
}

// --- handshake of the connecting side -----------------------------------------------------------

bool DuplexShm::connectPeer() {
    if (m_send == nullptr) {
        return false;
    }
    while (m_running) {
        // Request a connection until the listening side accepts.
        setOwnState(kConnectRequest);
        signalPeer();
        if (peerState() != kAccepting) {
            waitForSem(kHandshakeWaitMs);
            continue;
        }
        // Acknowledge until the listening side confirms.
        bool confirmed = false;
        while (m_running) {
            setOwnState(kConnectAck);
            signalPeer();
            const uint32_t peer = peerState();
            if (peer == kEstablished) {
                confirmed = true;
                break;
            }
            // Any state but kAccepting means that the listener has started over, so this side goes
            // back to requesting too.
            if (peer != kAccepting || !waitForSem(kHandshakeWaitMs)) {
                break;
            }
        }
        if (!confirmed || !m_running) {
            continue;
        }
        setOwnState(kEstablished);
        signalPeer();
        const uint32_t peer = peerState();
        // The listener may have timed out meanwhile, or cleared both halves and with them the
        // state just written. Either case starts a new request.
        if ((peer == kEstablished || peer == kEstablishedFull) && ownState() == kEstablished) {
            return true;
        }
    }
    return false;
}

// --- data exchange ------------------------------------------------------------------------------

void DuplexShm::deliver(const uint8_t* data, size_t n) {
    // Without a bounce buffer, onData reads directly from the shared ring. With a chunk of 4096,
    // 10000 bytes arrive as 4096, 4096 and 1808.
    if (m_bounce == nullptr || m_bounceChunk == 0) {
        onData(data, n);
        return;
    }
    while (n > 0 && !m_dropped) {
        const size_t piece = std::min<size_t>(n, m_bounceChunk);
        std::memcpy(m_bounce, data, piece);
        onData(m_bounce, piece);
        data += piece;
        n -= piece;
    }
}

DuplexShm::Pass DuplexShm::readIn() {
    const uint32_t size = m_dataSize;
    bool delivered = false;
    for (;;) {
        uint32_t r = load(m_receive->readPos);
        const uint32_t w = load(m_receive->writePos);
        // Both positions are checked on each round, before they index the ring, against the size
        // kept locally.
        if (r >= size || w >= size) {
            return {false, false};
        }
        if (r == w) {
            break;
        }
        if (r < w) {
            deliver(m_receive->data + r, w - r);
            r = w;
        } else {
            // Wrapped data takes two rounds: with size 100, r = 90 and w = 10, this delivers 10
            // bytes up to the end, and the next round delivers the 10 at the start.
            deliver(m_receive->data + r, size - r);
            r = 0;
        }
        // Stored only after delivery, because it allows the peer to overwrite those bytes.
        store(m_receive->readPos, r);
        delivered = true;
        if (!m_running || m_dropped) {
            break;
        }
    }
    // The flag asks for a signal only if the peer had reported a full ring and may be waiting for
    // room.
    return {true, delivered && peerState() == kEstablishedFull};
}

DuplexShm::Pass DuplexShm::writeOut() {
    const uint32_t size = m_dataSize;
    const uint32_t r = load(m_send->readPos);
    uint32_t w = load(m_send->writePos);
    if (r >= size || w >= size) {
        return {false, false};
    }
    // One byte always stays free, since equal positions mean empty. With size 100, w = 90 and r =
    // 10 there is room for 19: 10 up to the end, then 9 from the start, leaving w = 9.
    uint32_t room = w < r ? r - w - 1 : r + size - w - 1;
    bool written = false;
    const uint8_t* data = nullptr;
    size_t length = 0;
    while (room > 0 && nextOutput(data, length)) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>({length, room, size - w}));
        if (n == 0) {
            break;
        }
        std::memcpy(m_send->data + w, data, n);
        consumed(n);
        w += n;
        if (w == size) {
            w = 0;
        }
        room -= n;
        written = true;
    }
    // Published after the copying, so the peer never sees a position ahead of its data.
    store(m_send->writePos, w);
    setOwnState(room == 0 ? kEstablishedFull : kEstablished);
    return {true, written};
}

bool DuplexShm::exchange() {
    if (m_send == nullptr) {
        return false;
    }
    int32_t loop = 0;
    // Two different start values keep the first timeout from passing as silence.
    int32_t seen[2] = {2, 3};
    m_dropped = false;
    for (;;) {
        const Pass in = readIn();
        // Checked before writeOut, so nothing more is sent to a peer that onData has dropped.
        if (m_dropped) {
            return m_running;
        }
        const Pass out = in.ok ? writeOut() : Pass{false, false};
        if (!in.ok || !out.ok) {
            std::puts(kBrokenRing);
            return m_running;
        }
        // Advances on idle passes too, which is how the peer tells a quiet side from a dead one.
        store(m_send->alive, loop);
        if (out.flag || in.flag) {
            signalPeer();
        }
        if (!waitForSem(kExchangeWaitMs)) {
            const int32_t counter = counterOf(m_receive);
            // Silence means a counter that stands still over several timeouts. If it stays at 5,
            // seen goes from {2, 3} to {3, 5} to {5, 5}, and the third timeout ends the exchange.
            if (seen[0] == seen[1] && seen[1] == counter) {
                std::puts(kConnectionTimeout);
                return m_running;
            }
            seen[0] = seen[1];
            seen[1] = counter;
        }
        if (peerState() == kConnectRequest || !m_running) {
            // True tells the caller that only this peer is gone and pairing can start again; false
            // means stopped.
            return m_running;
        }
        ++loop;
    }
}

}  // namespace utils
}  // namespace common
}  // namespace zel
