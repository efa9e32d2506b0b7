// A remote-object connection over a duplex shared-memory channel, and its listening and connecting sides.
#include "zel/common/ipc/remote/SharedMemoryServer.h"

#include <semaphore.h>

#include <cerrno>
#include <cstdio>

#include "zel/common/ipc/remote/NameRegistry.h"
#include "zel/common/ipc/remote/SocketServers.h"

namespace zel::common::ipc::posix {

namespace {

constexpr const char* kInitListenFailed = "ShmListenServer->initListen (%s) failed: maybe size to small or wrong protocol\n";
constexpr const char* kInitConnectFailed = "ShmConnectServer->initConnect (%s) failed: maybe size to small or wrong protocol\n";

void reportOpen(const char* side, const std::string& name) {
    std::perror((std::string(side) + "->sem_open(" + name + ")").c_str());
}

void reportArea(const char* side, SharedArea::Failure failure, bool creating) {
    static constexpr const char* kSteps[] = {"", "->shm_open", "->ftruncate", "->mmap"};
    const char* step = kSteps[static_cast<int>(failure)];
    if (!creating && failure == SharedArea::Failure::Size) {
        step = "->lseek";
    }
    std::perror((std::string(side) + step).c_str());
}

}  // namespace

// --- the connection over the channel --------------------------------------------------------------

void SharedMemoryServer::kickstartTransmitter() { m_own.post(); }

void SharedMemoryServer::unknownMessage(const uint8_t*, uint32_t) {}

void SharedMemoryServer::endServing() {
    m_stopRequested = true;
    DuplexShm::stop();
    m_own.post();
}

void SharedMemoryServer::signalPeer() { m_peer.post(); }

bool SharedMemoryServer::waitForSem(uint32_t timeoutMs) { return waitForSemaphore(m_own.handle(), timeoutMs); }

void SharedMemoryServer::onData(const uint8_t* data, size_t n) {
    if (!impl::Server::onData(data, n)) {
        dropPeer();  // the peer broke the protocol
    }
}

bool SharedMemoryServer::nextOutput(const uint8_t*& data, size_t& length) {
    m_output = nextMessage();
    return m_output != nullptr && m_output->nextChunk(data, length);
}

void SharedMemoryServer::consumed(size_t n) {
    if (m_output != nullptr) {
        m_output->consumed(n);
    }
}

// --- listening side ------------------------------------------------------------------------------

ShmListenServer::ShmListenServer(const std::string& channel, uint32_t size)
    : system::Thread(kThreadNamePrefix + channel), m_channel(channel), m_size(size == 0 ? kDefaultShmSize : size) {
    startWithStack(kServerStackSize);
}

ShmListenServer::~ShmListenServer() {
    stop();
    join();
    // The area goes last: while it is held, nobody takes the semaphores' names for leftovers.
    m_own.close();
    m_peer.close();
    m_area.close();
}

void ShmListenServer::stop() { endServing(); }

bool ShmListenServer::removeLeftovers() {
    if (!SharedArea::removeAbandoned(areaName(m_channel))) {
        errno = EEXIST;  // for the message of the failed creation
        return false;
    }
    ::sem_unlink(listenSemName(m_channel).c_str());
    ::sem_unlink(connectSemName(m_channel).c_str());
    return true;
}

bool ShmListenServer::createSemaphore(NamedSemaphore& semaphore, const std::string& name) {
    // Only called with the area ours: semaphores of the name without their area were left behind.
    if (semaphore.create(name)) {
        return true;
    }
    return errno == EEXIST && ::sem_unlink(name.c_str()) == 0 && semaphore.create(name);
}

void ShmListenServer::run() {
    static constexpr const char* kSide = "ShmListenServer";
    // The area is ready before the semaphores exist: a connecting side that finds them finds it.
    // Objects of this name that a listening side left when it died are removed and made anew.
    SharedArea::Failure failure = m_area.create(areaName(m_channel), m_size);
    if (failure == SharedArea::Failure::Open && errno == EEXIST && removeLeftovers()) {
        failure = m_area.create(areaName(m_channel), m_size);
    }
    if (failure != SharedArea::Failure::None) {
        reportArea(kSide, failure, true);
        return;
    }
    if (!initListen(m_area.data(), m_area.size())) {
        std::printf(kInitListenFailed, m_channel.c_str());
        return;
    }
    setHandshakeState(kHelloDue);  // this side says hello first
    if (!createSemaphore(m_own, listenSemName(m_channel))) {
        reportOpen(kSide, listenSemName(m_channel));
        return;
    }
    if (!createSemaphore(m_peer, connectSemName(m_channel))) {
        reportOpen(kSide, connectSemName(m_channel));
        return;
    }
    serve([this] { return acceptPeer(); });
}

// --- connecting side -----------------------------------------------------------------------------

ShmConnectServer::ShmConnectServer(const std::string& channel)
    : system::Thread(kThreadNamePrefix + channel), m_channel(channel) {
    setSingleLookup(true);
    startWithStack(kServerStackSize);
    impl::registerNameServer(this, 1);
}

ShmConnectServer::~ShmConnectServer() {
    impl::unregisterNameServer(this);
    stop();
    join();
}

void ShmConnectServer::stop() { endServing(); }

void ShmConnectServer::run() {
    static constexpr const char* kSide = "ShmConnectServer";
    if (!m_peer.open(listenSemName(m_channel))) {
        reportOpen(kSide, listenSemName(m_channel));
        markEnded();
        return;
    }
    if (!m_own.open(connectSemName(m_channel))) {
        reportOpen(kSide, connectSemName(m_channel));
        markEnded();
        return;
    }
    const SharedArea::Failure failure = m_area.open(areaName(m_channel));
    if (failure != SharedArea::Failure::None) {
        reportArea(kSide, failure, false);
        markEnded();
        return;
    }
    // The header must describe no more than what is mapped.
    const uint32_t size = m_area.size() >= kHalfHeaderSize ? sizeFromHeader(m_area.data()) : 0;
    if (size == 0 || size > m_area.size() || !initConnect(m_area.data(), size)) {
        std::printf(kInitConnectFailed, m_channel.c_str());
        markEnded();
        return;
    }
    serve([this] { return connectPeer(); });
}

}  // namespace zel::common::ipc::posix
