// The in-process byte stream: a writer object and a reader object over a 4096-byte ring.
#include "zel/common/ipc/remote/SoftwarePipe.h"

#include <algorithm>
#include <cstring>

#include "zel/common/ipc/Arbiter.h"
#include "zel/common/ipc/OneWayObject.h"
#include "zel/common/ipc/RequestQueue.h"
#include "zel/common/ipc/Unsupported.h"
#include "zel/common/ipc/posix/SelectArbiter.h"
#include "zel/common/system/Atomic.h"
#include "zel/common/system/Mutex.h"
#include "zel/common/system/MutexGuard.h"

namespace zel::common::ipc::software {

namespace {

constexpr uint32_t kRingSize = 4096;
// Masking a counter gives its ring position because the size is a power of two: 8190 & 4095 is
// 4094.
constexpr uint32_t kRingMask = kRingSize - 1;
/// A partial send finishes once this much of it (or all of it) was taken.
constexpr size_t kPartialSendMinimum = 512;

// Bytes the request can still take. Null data counts as no capacity, and the min keeps the
// subtraction from wrapping below zero.
size_t room(const Request& request) {
    const size_t capacity = request.data != nullptr ? request.size : 0;
    return capacity - std::min(capacity, request.transferred);
}

size_t rest(const Request& request) {
    const size_t size = request.data != nullptr ? request.size : 0;
    return size - std::min(size, request.transferred);
}

bool partial(const Request& request) { return (request.flags & RequestFlag::Partial) != 0; }

// Shared state of both pipe ends. Requests queue per end, and pump moves bytes under m_lock
// whenever one is added. Bytes leave in the order they came: ring first, then the queued writers
// from the front.
class Channel {
public:
    enum End { kWriter, kReader };

    void retain() { system::atomicAdd(m_refs, 1); }
    // atomicAdd yields the value before the change, so 1 means that this was the last reference.
    void release() {
        if (system::atomicAdd(m_refs, -1) == 1) {
            delete this;
        }
    }

    // The count, state and owner are set before queueing, because pump may complete the request
    // before this call returns.
    void start(End end, Request& request) {
        request.transferred = 0;
        request.state = end == kWriter ? RequestState::SendPending : RequestState::ReceivePending;
        setOwner(request, *ipc::currentArbiter());
        system::MutexGuard guard(m_lock);
        queue(end).append(request);
        pump();
    }

    bool wait(End end, Request& request, uint32_t timeoutMs) {
        Arbiter& arbiter = *ipc::currentArbiter();
        if (arbiter.WaitFor(request, timeoutMs)) {
            return true;
        }
        // The request may complete between the time-out and this lock, so completion is checked
        // once more. If it is still open, removing it under the lock ensures that pump no longer
        // touches its buffer after the return.
        system::MutexGuard guard(m_lock);
        if (arbiter.TakeCompleted(request)) {
            return true;
        }
        queue(end).remove(request);
        arbiter.Withdraw(request);
        return keepMovedBytes(request);  // bytes the pump moved stay moved
    }

    void cancel(End end, Request& request) {
        {
            system::MutexGuard guard(m_lock);
            queue(end).remove(request);
        }
        ipc::currentArbiter()->Withdraw(request);
        keepMovedBytes(request);
    }

    /// One end goes: its queued requests end, and the other end sees it. They are finished under the
    /// lock: a request that its waiter took back after a time-out is no longer in a queue here.
    void close(End end) {
        {
            system::MutexGuard guard(m_lock);
            (end == kWriter ? m_writerPresent : m_readerPresent) = false;
            while (Request* r = m_writers.pop()) failRemote(*r, RequestError::Closed);
            while (Request* r = m_readers.pop()) complete(*r);
        }
        // Called after the guard's scope has ended: the last release deletes the channel and
        // m_lock with it.
        release();
    }

private:
    RequestQueue& queue(End end) { return end == kWriter ? m_writers : m_readers; }
    // Both counters run freely and may wrap. The unsigned difference stays right, as the ring
    // never holds more than 4096 bytes.
    uint32_t fill() const { return m_writeCount - m_readCount; }

    static void complete(Request& request) {
        request.state = RequestState::Done;
        ownerOf(request).CompleteRemote(request);
    }
    // The request leaves the queue before its owner hears of the completion, so the queue no
    // longer refers to it by then.
    void completeHead(RequestQueue& queue) { complete(*queue.pop()); }

    // Copies in up to two pieces. With m_readCount at 4090 and n = 10, 6 bytes come from the end
    // of the ring and 4 from its start. The caller keeps n within both fill() and the reader's
    // room.
    void fromRing(Request& reader, size_t n) {
        auto* to = static_cast<uint8_t*>(reader.data) + reader.transferred;
        const uint32_t at = m_readCount & kRingMask;
        const size_t first = std::min<size_t>(n, kRingSize - at);
        std::memcpy(to, m_ring + at, first);
        std::memcpy(to + first, m_ring, n - first);
        m_readCount += static_cast<uint32_t>(n);
        reader.transferred += n;
    }

    // The mirror of fromRing; n must fit both the free ring space and the writer's rest.
    void toRing(Request& writer, size_t n) {
        const auto* from = static_cast<const uint8_t*>(writer.data) + writer.transferred;
        const uint32_t at = m_writeCount & kRingMask;
        const size_t first = std::min<size_t>(n, kRingSize - at);
        std::memcpy(m_ring + at, from, first);
        std::memcpy(m_ring, from + first, n - first);
        m_writeCount += static_cast<uint32_t>(n);
        writer.transferred += n;
    }

    /// A waiting reader that holds some bytes and accepts a partial result finishes now.
    void finishPartialReader() {
        Request* reader = m_readers.front();
        if (reader != nullptr && reader->transferred > 0 && partial(*reader)) {
            completeHead(m_readers);
        }
    }

    // Needs m_lock held. The order of the stages keeps the stream in sequence: the ring holds
    // older bytes than any queued writer, so it is emptied first. Bytes enter the ring only when
    // no reader is left waiting.
    void pump() {
        // Ring to readers.
        while (fill() > 0 && !m_readers.empty()) {
            Request& reader = *m_readers.front();
            fromRing(reader, std::min<size_t>(fill(), room(reader)));
            // Room left over means that the ring ran dry, so this reader stays at the front for
            // the writers below.
            if (room(reader) > 0) {
                break;
            }
            completeHead(m_readers);
        }
        // Writer straight to reader.
        while (!m_readers.empty() && !m_writers.empty()) {
            Request& reader = *m_readers.front();
            Request& writer = *m_writers.front();
            const size_t n = std::min(room(reader), rest(writer));
            if (n > 0) {
                std::memcpy(static_cast<uint8_t*>(reader.data) + reader.transferred,
                            static_cast<const uint8_t*>(writer.data) + writer.transferred, n);
                reader.transferred += n;
                writer.transferred += n;
            }
            if (room(reader) == 0) {
                completeHead(m_readers);
            }
            if (rest(writer) == 0) {
                completeHead(m_writers);
            }
        }
        // Writers into the ring.
        while (fill() < kRingSize && !m_writers.empty()) {
            Request& writer = *m_writers.front();
            toRing(writer, std::min<size_t>(kRingSize - fill(), rest(writer)));
            if (rest(writer) == 0) {
                completeHead(m_writers);
            }
        }
        // Runs after the moves, so a partial reader gets as much as is available now: asking for
        // 100 bytes with 30 in the ring, it completes with 30. Without the flag it waits for the
        // other 70.
        finishPartialReader();
        Request* writer = m_writers.front();
        // With 3000 bytes in the ring, a partial send of 2000 moves 1096 and completes. With 3800
        // in the ring it moves only 296, below the 512 minimum, and stays queued.
        if (writer != nullptr && partial(*writer) &&
            writer->transferred >= std::min(writer->size, kPartialSendMinimum)) {
            completeHead(m_writers);
        }
        // Ends that are gone.
        if (!m_writerPresent) {
            while (!m_readers.empty()) completeHead(m_readers);
        }
        if (!m_readerPresent) {
            while (Request* r = m_writers.pop()) failRemote(*r, RequestError::Closed);
        }
    }

    system::Mutex m_lock;
    uint8_t m_ring[kRingSize] = {};
    uint32_t m_writeCount = 0;
    uint32_t m_readCount = 0;
    RequestQueue m_writers{RequestWord::ReceiveLink};
    RequestQueue m_readers{RequestWord::ReceiveLink};
    bool m_writerPresent = true;
    bool m_readerPresent = true;
    // Starts at 1 for the creator, which gives that reference up once both ends hold their own.
    system::AtomicCounter m_refs{1};
};

// The sending end. It carries bytes one way only, so calls that expect a reply are refused. Its
// destructor closes the writer side, which also drops its reference to the channel.
class SoftwarePipeWriter : public SendOnlyObject {
public:
    explicit SoftwarePipeWriter(Channel& channel) : m_channel(channel) { channel.retain(); }
    ~SoftwarePipeWriter() override { m_channel.close(Channel::kWriter); }

    bool Send(Request& request, uint32_t timeoutMs) override {
        SendAsync(request);
        return m_channel.wait(Channel::kWriter, request, timeoutMs);
    }
    void SendAsync(Request& request) override { m_channel.start(Channel::kWriter, request); }
    bool Call(Request& request, Request& reply, uint32_t) override { return refusePair(request, reply); }
    void CallAsync(Request& request, Request& reply) override { refusePairAsync(request, reply, request); }
    void Cancel(Request& request) override { m_channel.cancel(Channel::kWriter, request); }

private:
    Channel& m_channel;
};

// The receiving end, built like the writer. There are no calls to answer on a byte stream, so
// replies are refused.
class SoftwarePipeReader : public ReceiveOnlyObject {
public:
    explicit SoftwarePipeReader(Channel& channel) : m_channel(channel) { channel.retain(); }
    ~SoftwarePipeReader() override { m_channel.close(Channel::kReader); }

    bool Receive(Request& request, uint32_t timeoutMs) override {
        ReceiveAsync(request);
        return m_channel.wait(Channel::kReader, request, timeoutMs);
    }
    void ReceiveAsync(Request& request) override { m_channel.start(Channel::kReader, request); }
    bool Reply(Request&, Request& reply, uint32_t) override { return refuse(reply); }
    void ReplyAsync(Request&, Request& reply) override { refuseAsync(reply); }
    void Cancel(Request& request) override { m_channel.cancel(Channel::kReader, request); }

private:
    Channel& m_channel;
};

}  // namespace

std::pair<Object*, Object*> createSoftwarePipe() {
    auto* channel = new Channel;
    Object* writer = new SoftwarePipeWriter(*channel);
    Object* reader = new SoftwarePipeReader(*channel);
    // Comes after both constructors have retained the channel; earlier, the count would reach zero
    // and delete it. From here the two ends alone keep it alive.
    channel->release();  // the creation reference
    return {writer, reader};
}

}  // namespace zel::common::ipc::software
