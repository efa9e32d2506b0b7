/*
 * Tests a two-way byte channel laid over a block of shared memory, with both ends run by the test
 * itself. The area is cut into two equal halves, each a header and a ring: the connector writes
 * into the first, the listener into the second. An end initialises its view of the area, pairs up
 * through acceptPeer or connectPeer, then runs exchange, which pulls bytes from nextOutput,
 * delivers the peer's through onData and sleeps in waitForSem. The layout must be written by
 * initListen before initConnect can check it.
 */
#include <gtest/gtest.h>

#include <semaphore.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "zel/common/ipc/remote/DuplexShm.h"

using zel::common::utils::DuplexShm;

namespace {

// Shared memory of one channel: two process-shared semaphores and the ring area.
struct Shared {
    sem_t listenSem;
    sem_t connectSem;
    // Only the start of the area: the block maps areaSize bytes beyond the struct, and the
    // alignment lets half headers be laid directly over it.
    alignas(8) uint8_t area[1];
};

// Owns the mapping and the semaphores inside it. Both are made for sharing between processes, so a
// forked child works on the same memory instead of a copy.
class SharedBlock {
public:
    explicit SharedBlock(uint32_t areaSize) : m_size(sizeof(Shared) + areaSize) {
        void* p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        m_shared = static_cast<Shared*>(p);
        sem_init(&m_shared->listenSem, 1, 0);
        sem_init(&m_shared->connectSem, 1, 0);
    }
    // The semaphores live in the mapping, so they are destroyed before it goes.
    ~SharedBlock() {
        sem_destroy(&m_shared->listenSem);
        sem_destroy(&m_shared->connectSem);
        munmap(m_shared, m_size);
    }
    Shared* operator->() { return m_shared; }
    DuplexShm::Half* half(uint32_t offset) { return reinterpret_cast<DuplexShm::Half*>(m_shared->area + offset); }

private:
    size_t m_size;
    Shared* m_shared;
};

// One side of a channel: semaphores for the wake-ups, a string to send and a string received.
class End : public DuplexShm {
public:
    // An end sleeps on its own semaphore and posts the peer's, so the two ends of a channel must
    // be given the same pair in opposite order.
    End(sem_t* own, sem_t* peer) : m_own(own), m_peer(peer) {}

    void queue(const std::string& bytes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_out += bytes;
    }
    std::string received() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_in;
    }
    size_t pending() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_out.size() - m_sent;
    }
    /// Ends the exchange once this many bytes arrived and everything queued went out.
    size_t stopAfter = 0;
    bool stopWhenSent = false;
    /// Drops the peer when this byte arrives.
    int dropOn = -1;
    bool echo = false;
    // Counts down once per wait; the wait that brings it to 0 stops the exchange instead of
    // sleeping. 0 leaves this off, 1 ends at the first wait.
    int onePassOnly = 0;

protected:
    void signalPeer() override { sem_post(m_peer); }
    bool waitForSem(uint32_t ms) override {
        if (onePassOnly > 0 && --onePassOnly == 0) {
            stop();
            return true;
        }
        // sem_timedwait takes an absolute time, so the carry into seconds must be done by hand:
        // 1500 ms from a tv_nsec of 700000000 gives one second and 1200000000, which becomes two
        // seconds and 200000000. Being absolute, the deadline is not pushed back when a signal
        // interrupts the wait.
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += ms / 1000;
        deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        int rc;
        while ((rc = sem_timedwait(m_own, &deadline)) != 0 && errno == EINTR) {
        }
        return rc == 0;
    }
    void onData(const uint8_t* data, size_t n) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_in.append(reinterpret_cast<const char*>(data), n);
        if (dropOn >= 0 && std::memchr(data, dropOn, n) != nullptr) dropPeer();
        // Appended before checkDone, so an echoing end does not count as finished while its last
        // answer is still unsent.
        if (echo) m_out.append(reinterpret_cast<const char*>(data), n);
        checkDone();
    }
    bool nextOutput(const uint8_t*& data, size_t& length) override {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sent == m_out.size()) return false;
        // Points into m_out itself, so the bytes must be taken before anything more is appended,
        // which may move the string.
        data = reinterpret_cast<const uint8_t*>(m_out.data()) + m_sent;
        length = m_out.size() - m_sent;
        return true;
    }
    void consumed(size_t n) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_sent += n;
        checkDone();
    }

private:
    // Expects m_lock to be held. It runs only after bytes arrived or left, and unsent output keeps
    // the exchange going even when stopAfter has been reached.
    void checkDone() {
        if (m_sent != m_out.size()) return;
        if ((stopAfter > 0 && m_in.size() >= stopAfter) || stopWhenSent) stop();
    }

    sem_t* m_own;
    sem_t* m_peer;
    std::mutex m_lock;
    std::string m_out;
    size_t m_sent = 0;
    std::string m_in;
};

// The i / 251 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is 7936 +
// 1, cut to 1. Data displaced by a whole 256 bytes therefore still compares unequal.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return s;
}

}  // namespace

TEST(DuplexShm, AreaSizeLimitsAndHeaderSize) {
    SharedBlock block(64);
    End end(&block->listenSem, &block->connectSem);
    EXPECT_FALSE(end.initListen(block->area, 49));
    EXPECT_FALSE(end.initListen(nullptr, 4096));
    EXPECT_FALSE(end.initListen(block->area, 50));  // halves of 25 bytes: not word-aligned
    // Halves of 28 bytes: 24 of header and the 4 of data expected below, with the second half
    // starting at offset 28.
    ASSERT_TRUE(end.initListen(block->area, 56));
    EXPECT_EQ(block.half(0)->dataSize, 4u);
    EXPECT_EQ(block.half(28)->dataSize, 4u);
    EXPECT_EQ(block.half(28)->magic, DuplexShm::kMagic);
    EXPECT_EQ(DuplexShm::sizeFromHeader(block->area), 56u);
}

TEST(DuplexShm, ConnectRefusesAForeignLayout) {
    SharedBlock block(4096);
    End listener(&block->listenSem, &block->connectSem);
    End connector(&block->connectSem, &block->listenSem);
    ASSERT_TRUE(listener.initListen(block->area, 4096));
    EXPECT_EQ(DuplexShm::sizeFromHeader(block->area), 4096u);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(connector.initConnect(block->area, 2048));  // no second half at 1024
    // The magic is still right here, so the refusal now comes from the size and prints a different
    // line.
    block.half(2048)->dataSize = 100;
    EXPECT_FALSE(connector.initConnect(block->area, 4096));
    block.half(0)->magic = 0;
    EXPECT_FALSE(connector.initConnect(block->area, 4096));
    EXPECT_EQ(DuplexShm::sizeFromHeader(block->area), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              std::string(DuplexShm::kWrongMagic) + "\n" + DuplexShm::kIncompatible + "\n" +
                  DuplexShm::kWrongMagic + "\n");
}

// A 4096-byte area gives halves of 2048 and rings of 2024. Only 2023 bytes go in, because a
// completely filled ring would have equal positions, just like an empty one; 2977 of the 5000 stay
// pending. No peer exists, so the first wait has to end the exchange.
TEST(DuplexShm, FullRingHoldsOneByteLessThanItsSize) {
    SharedBlock block(4096);
    End end(&block->listenSem, &block->connectSem);
    ASSERT_TRUE(end.initListen(block->area, 4096));
    end.queue(pattern(5000));
    end.onePassOnly = 1;
    end.exchange();
    const DuplexShm::Half* sent = block.half(2048);
    EXPECT_EQ(sent->dataSize, 2024u);
    EXPECT_EQ(sent->writePos, 2023u);
    EXPECT_EQ(sent->state, uint32_t{DuplexShm::kEstablishedFull});
    EXPECT_EQ(end.pending(), 5000u - 2023u);
}

namespace {

// A listener and a connector on one area. The block is declared first, so it exists before the
// ends take its semaphores and outlives them.
struct Pair {
    explicit Pair(uint32_t size)
        : block(size), listener(&block->listenSem, &block->connectSem), connector(&block->connectSem, &block->listenSem) {
        EXPECT_TRUE(listener.initListen(block->area, size));
        EXPECT_TRUE(connector.initConnect(block->area, DuplexShm::sizeFromHeader(block->area)));
    }
    SharedBlock block;
    End listener;
    End connector;
};

}  // namespace

TEST(DuplexShm, BytesCrossBothWaysThroughASmallWrappingRing) {
    Pair pair(248);  // rings of 100 bytes
    const std::string there = pattern(10000);
    const std::string back = pattern(7777);
    pair.listener.queue(there);
    pair.connector.queue(back);
    // The stop conditions are written without the lock, so they are set before the other thread
    // starts. Each end waits for as many bytes as the other sends.
    pair.listener.stopAfter = back.size();
    pair.connector.stopAfter = there.size();

    std::thread other([&] {
        if (pair.connector.connectPeer()) pair.connector.exchange();
    });
    ASSERT_TRUE(pair.listener.acceptPeer());
    pair.listener.exchange();
    other.join();
    EXPECT_EQ(pair.listener.received(), back);
    EXPECT_EQ(pair.connector.received(), there);
}

// The connector's thread is finished before the exchange begins, so nothing answers the listener
// and only the timeout can end it.
TEST(DuplexShm, SilentPeerIsDeclaredDead) {
    Pair pair(4096);
    std::thread other([&] {
        // Pair up, then fall silent without ending the exchange.
        pair.connector.connectPeer();
    });
    ASSERT_TRUE(pair.listener.acceptPeer());
    other.join();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(pair.listener.exchange());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(DuplexShm::kConnectionTimeout) + "\n");
}

TEST(DuplexShm, RestartingConnectorEndsTheExchangeAndPairsAgain) {
    Pair pair(4096);
    std::thread other([&] {
        pair.connector.stopWhenSent = true;
        pair.connector.queue("ab");
        if (pair.connector.connectPeer()) pair.connector.exchange();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Starting over before the listener has read "ab" could lose those bytes, so the restart
        // waits for them, for 20 seconds at most.
        while (pair.listener.received().size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The restarted connector finds the same layout and asks for a connection again.
        ASSERT_TRUE(pair.connector.initConnect(pair.block->area, 4096));
        pair.connector.queue("cd");
        if (pair.connector.connectPeer()) pair.connector.exchange();
    });
    ASSERT_TRUE(pair.listener.acceptPeer());
    EXPECT_TRUE(pair.listener.exchange());  // ends when the connector asks again
    EXPECT_EQ(pair.listener.received(), "ab");
    ASSERT_TRUE(pair.listener.acceptPeer());
    // Counts everything received since the beginning: the 2 bytes of the first round are still in
    // m_in, so 4 is reached with "cd".
    pair.listener.stopAfter = 4;
    pair.listener.exchange();
    other.join();
    EXPECT_EQ(pair.listener.received(), "abcd");
}

TEST(DuplexShm, PeerThatBreaksTheRingPositionsIsDropped) {
    Pair pair(4096);
    std::thread other([&] { pair.connector.connectPeer(); });
    ASSERT_TRUE(pair.listener.acceptPeer());
    other.join();
    // Written after the join, so the connector cannot overwrite the bad position before the
    // listener reads it.
    pair.block.half(0)->writePos = 5000;  // the connector's half, beyond its 2024 bytes
    testing::internal::CaptureStdout();
    pair.listener.exchange();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(DuplexShm::kBrokenRing) + "\n");
    EXPECT_EQ(pair.listener.received(), "");
}

TEST(DuplexShm, UserCanDropItsPeer) {
    Pair pair(4096);
    pair.listener.dropOn = 'X';
    pair.connector.queue("abcX");
    std::thread other([&] {
        if (pair.connector.connectPeer()) pair.connector.exchange();  // ends when the listener restarts
    });
    ASSERT_TRUE(pair.listener.acceptPeer());
    EXPECT_TRUE(pair.listener.exchange());
    EXPECT_EQ(pair.listener.received(), "abcX");
    // The connector has no stop condition of its own, so it is told to stop before its thread is
    // joined.
    pair.connector.stop();
    other.join();
}

// The 1024-byte area has rings of 488 bytes, so 5000 bytes need more than ten fillings each way.
// After the fork each process has its own copy of both ends and shares only the block. The child
// reports through its exit status and leaves with _exit, which skips the destructors that would
// destroy the semaphores the parent still uses.
TEST(DuplexShm, EchoBetweenTwoProcesses) {
    Pair pair(1024);
    const std::string message = pattern(5000);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(30);  // a lost parent must not leave the child behind
        pair.connector.echo = true;
        pair.connector.stopAfter = message.size();
        bool ok = pair.connector.connectPeer() && pair.connector.exchange() == false;
        _exit(ok && pair.connector.received() == message ? 0 : 1);
    }
    pair.listener.queue(message);
    pair.listener.stopAfter = message.size();
    ASSERT_TRUE(pair.listener.acceptPeer());
    pair.listener.exchange();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(pair.listener.received(), message);
}
