// Two one-way byte rings in one shared-memory area, with the pairing handshake and the exchange loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zel {
namespace common {
namespace utils {

class DuplexShm {
public:
    static constexpr uint32_t kMagic = 0x174a5a3c;
    /// Bytes of a ring half's header in front of its data.
    static constexpr uint32_t kHalfHeaderSize = 24;
    /// Smallest area that holds two halves.
    static constexpr uint32_t kMinAreaSize = 50;
    /// Each half must start on a word boundary: the header words are shared atomically.
    static constexpr uint32_t kHalfAlignment = 4;

    /// State word of the half a side writes.
    enum State : uint32_t {
        kCleared = 0,
        kListening = 1,
        kAccepting = 2,
        kConnectRequest = 3,
        kConnectAck = 4,
        kEstablished = 6,
        kEstablishedFull = 7,
    };

    static constexpr uint32_t kHandshakeWaitMs = 3000;
    static constexpr uint32_t kExchangeWaitMs = 1000;

    static constexpr const char* kWrongMagic = "DuplexShm: wrong header magic!";
    static constexpr const char* kIncompatible = "DuplexShm: incompatible configuration!";
    static constexpr const char* kConnectionTimeout = "DuplexShm: connection timeout";
    static constexpr const char* kBrokenRing = "DuplexShm: peer broke the ring positions";

    /// One direction's ring as it lies in the shared memory (native byte order).
    struct Half {
        uint32_t magic;
        uint32_t dataSize;
        uint32_t state;
        int32_t alive;
        uint32_t writePos;
        uint32_t readPos;
        uint8_t data[1];
    };

    DuplexShm() = default;
    virtual ~DuplexShm() = default;
    DuplexShm(const DuplexShm&) = delete;
    DuplexShm& operator=(const DuplexShm&) = delete;

    /// Both refuse a null area, one below kMinAreaSize, and one whose halves would not be
    /// word-aligned (area not 4-byte aligned or S/2 not a multiple of 4).
    bool initListen(void* area, uint32_t size);
    bool initConnect(void* area, uint32_t size);
    static uint32_t sizeFromHeader(const void* area);

    bool acceptPeer();
    bool connectPeer();
    /// Moves bytes both ways until the peer restarts, goes silent or breaks the ring, or stop().
    bool exchange();

    void setBounceBuffer(uint8_t* buffer, uint32_t chunk);
    void stop();
    bool running() const;
    void clearHeaders();
    static int32_t counterOf(const Half* half);

protected:
    /// Ends the current exchange at its next check, so that the user resets and pairs again.
    void dropPeer() { m_dropped = true; }

    virtual void signalPeer() = 0;
    virtual bool waitForSem(uint32_t timeoutMs) = 0;
    virtual void onData(const uint8_t* data, size_t n) = 0;
    virtual bool nextOutput(const uint8_t*& data, size_t& length) = 0;
    virtual void consumed(size_t n) = 0;

private:
    enum class Step { Wait, Accept, Confirm, Done, Stopped };

    /// Result of one pass over a ring: ok = false when a position lies outside the ring.
    struct Pass {
        bool ok;
        bool flag;
    };

    Step acceptWait();
    Step acceptAccept();
    Step acceptConfirm();

    Pass readIn();
    Pass writeOut();
    void deliver(const uint8_t* data, size_t n);

    void setOwnState(uint32_t state);
    uint32_t ownState() const;
    uint32_t peerState() const;

    uint8_t* m_bounce = nullptr;
    uint32_t m_bounceChunk = 0;
    Half* m_receive = nullptr;
    Half* m_send = nullptr;
    /// Ring data size fixed at set-up; the copy in the shared memory is never trusted again.
    uint32_t m_dataSize = 0;
    std::atomic<bool> m_running{false};
    bool m_dropped = false;
};

}  // namespace utils
}  // namespace common
}  // namespace zel
