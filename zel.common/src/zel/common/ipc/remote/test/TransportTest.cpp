/*
 * Exercises the remote transports end to end: over local sockets, loopback TCP and shared memory,
 * a listening side serves an EchoService, a connecting side looks it up by name, and the proxy it
 * gets carries calls whose answers start with "echo:". Listening sides come up in the background,
 * so tests poll for a socket file or a semaphore before they connect, and poll again until the
 * loss of a peer is noticed. The two-process tests start this same binary once more, with an
 * environment variable that turns RemoteChild.Serve into the serving process.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/un.h>
#include <semaphore.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EchoService.h"
#include "RemoteTestSupport.h"
#include "zel/common/ipc/remote/ConnectionPair.h"
#include "zel/common/ipc/remote/RemoteFactories.h"
#include "zel/common/ipc/remote/Server.h"
#include "zel/common/ipc/remote/SharedMemoryServer.h"
#include "zel/common/ipc/remote/SocketServers.h"

extern char** environ;

using namespace zel::common::ipc;
using namespace remotetest;

namespace {

// The value is the address the child passes to createListenServer. Without the variable
// RemoteChild.Serve skips itself, so an ordinary run of the binary does not hang in it.
constexpr const char* kChildVariable = "ZEL_REMOTE_TEST_CHILD";

// The process id keeps runs of the binary at the same time from meeting on one path or channel;
// within one process the tags have to differ.
std::string unique(const char* tag) { return std::string(tag) + std::to_string(::getpid()); }

// Any failure of stat counts as absent. The shared memory tests use this on /dev/shm, where Linux
// shows a shared memory object under its name and a named semaphore with "sem." before it.
bool exists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

/// Polls until the condition holds or 20 s passed.
bool eventuallyHolds(const std::function<bool()>& condition) {
    // The steady clock keeps the limit right when the wall clock is set. The condition is tested
    // before the deadline, so it runs at least once, and a condition that blocks can stretch the
    // wait beyond the limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

/// Looks the name up through the connection until the peer answers.
Object* lookUp(impl::Server& connection, const std::string& name) {
    // Early lookups may find nothing because the connection is still being set up, hence the
    // retries. Null after the polling time means no answer came, so tests assert on the result
    // before they use it.
    Object* found = nullptr;
    eventuallyHolds([&] { return (found = connection.lookup(name.c_str())) != nullptr; });
    return found;
}

/// The call through the proxy fails Closed once the connection noticed the peer is gone.
bool peerLossSeen(Object* proxy) {
    return eventuallyHolds([&] {
        // Starts as an error other than Closed, so a call that leaves it untouched is not taken
        // for a lost peer. An empty answer alone is not enough either.
        RequestError error = RequestError::IoError;
        return callText(proxy, "x", &error).empty() && error == RequestError::Closed;
    });
}

// Binding to port 0, which the zeroed address holds, lets the kernel pick a free port, and
// getsockname reads the choice back. The probe socket is closed before returning so that the
// server can bind the number itself.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

/// Runs one test of this binary in a child process, with the variable telling it what to serve.
pid_t spawnChild(const std::string& test, const std::string& value) {
    const std::string filter = "--gtest_filter=" + test;
    // The path /proc/self/exe names the running binary, so the child has the same tests whatever
    // the working directory is. The array holds bare pointers: `filter`, and `variable` below,
    // must live until posix_spawn has returned.
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>(filter.c_str()), nullptr};
    const std::string variable = std::string(kChildVariable) + "=" + value;
    std::vector<char*> env;
    // The lengths 18 and 19 reach through the '=', so only exactly these two variables are dropped
    // from the copy.
    for (char** e = environ; *e != nullptr; ++e) {
        // The child runs its one test whichever shard of the binary the parent is.
        if (std::strncmp(*e, "GTEST_SHARD_INDEX=", 18) != 0 && std::strncmp(*e, "GTEST_TOTAL_SHARDS=", 19) != 0) {
            env.push_back(*e);
        }
    }
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    pid_t child = -1;
    // The call returns an error number instead of setting errno. The -1 given back then fails the
    // callers' check for a positive process id.
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv, env.data()) != 0) return -1;
    return child;
}

// SIGKILL cannot be caught, so the child runs no destructors and leaves its socket file or shared
// memory names behind for the test to remove. waitpid reaps the child; once it returns, the
// process is gone.
void killChild(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

TEST(SocketTransport, CallOverALocalSocketAndPeerLoss) {
    // Declared before both servers, so it is destroyed after them and stays there for as long as
    // they can serve it.
    EchoService echo("echo.local");
    const std::string path = "/tmp/" + unique("zelrm-sock");
    // A path with port 0 selects a local socket; other tests pass an empty name with a port for
    // TCP, or a name starting with "shm:" for shared memory.
    auto listen = createListenServer(path.c_str(), 0);
    ASSERT_NE(listen, nullptr);
    ASSERT_TRUE(eventuallyHolds([&] { return exists(path); }));
    auto connect = createConnectServer(path.c_str(), 0);
    ASSERT_NE(connect, nullptr);
    Object* remote = lookUp(*connect->connection(), "echo.local");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "hi"), "echo:hi");
    EXPECT_EQ(callText(remote, "again"), "echo:again");
    // The connection has already answered a lookup, so null here means the name is unknown, not
    // that the peer is not ready yet.
    EXPECT_EQ(connect->connection()->lookup("echo.none"), nullptr);

    listen.reset();  // the peer goes away
    EXPECT_TRUE(peerLossSeen(remote));
    EXPECT_FALSE(exists(path));
    // A proxy has to be released by hand even when its peer is gone, and here that happens while
    // `connect` still exists.
    releaseObject(remote);
}

// An fd_set of select() holds descriptors below FD_SETSIZE, which is 1024 on Linux. A transport
// that depends on one would fail here although it works in the other tests.
TEST(SocketTransport, CallOverSocketsAboveDescriptor1023) {
    // Every descriptor below 1030 is taken, so the sockets and wake pipes of both sides lie above.
    constexpr int kFirstFree = 1030;
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit may be raised only up to the hard one without privileges, so a hard limit
    // below 1230 skips the test.
    if (limit.rlim_max < static_cast<rlim_t>(kFirstFree + 200)) GTEST_SKIP() << "descriptor limit too low";
    const rlimit saved = limit;
    // Leaves at least 200 descriptors above the filled range for the transport, and keeps a soft
    // limit that is already higher.
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, kFirstFree + 200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<int> fillers;
    int fd = ::open("/dev/null", O_RDONLY);
    // dup gives the lowest free descriptor, so each round fills the next gap. The last filler is
    // at most 1029; the first result of 1030 or more ends the loop, as does a failure, which gives
    // -1.
    while (fd >= 0 && fd < kFirstFree) {
        fillers.push_back(fd);
        fd = ::dup(fd);
    }
    // This one lies above the range and is no filler; closing it gives its number back to the
    // transport.
    if (fd >= 0) ::close(fd);
    ASSERT_FALSE(fillers.empty());
    {
        // The inner scope destroys everything of the transport while the fillers still occupy the
        // low numbers, so no descriptor opened late can slip below 1030.
        EchoService echo("echo.high");
        const std::string path = "/tmp/" + unique("zelrm-high");
        auto listen = createListenServer(path.c_str(), 0);
        ASSERT_TRUE(eventuallyHolds([&] { return exists(path); }));
        auto connect = createConnectServer(path.c_str(), 0);
        Object* remote = lookUp(*connect->connection(), "echo.high");
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(callText(remote, "high"), "echo:high");
        EXPECT_EQ(callText(remote, std::string(200, 'h')), "echo:" + std::string(200, 'h'));
        releaseObject(remote);
        connect.reset();
        listen.reset();
    }
    // Later tests in this process get the low descriptors back, and then the earlier soft limit.
    for (int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

namespace {

/// Connects to a local socket and tells what came first: 0 end of stream, 1 bytes, 2 nothing.
int firstFromServer(const std::string& path, std::string* bytes) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; as the address was zeroed, the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        // A fourth outcome: no connection, because the file is missing or nobody listens yet. The
        // test takes it as the sign to try again.
        return 3;
    }
    pollfd watch{s, POLLIN, 0};
    // Stays 2 when poll sees nothing for 10 s or fails.
    int outcome = 2;
    if (::poll(&watch, 1, 10000) == 1) {
        char buffer[64];
        const ssize_t n = ::read(s, buffer, sizeof buffer);
        // A read error, such as a reset connection, counts as end of stream just like a read of 0
        // bytes.
        outcome = n > 0 ? 1 : 0;
        if (n > 0 && bytes != nullptr) bytes->assign(buffer, static_cast<size_t>(n));
    }
    ::close(s);
    return outcome;
}

}  // namespace

TEST(SocketTransport, LocalSocketServesOnlyItsOwnUser) {
    const std::string path = "/tmp/" + unique("zelrm-user");
    auto listen = createListenServer(path.c_str(), 0);
    std::string first;
    int outcome = 3;
    // The socket file appears at bind, a moment before the server listens: connect until it does.
    ASSERT_TRUE(eventuallyHolds([&] { return (outcome = firstFromServer(path, &first)) != 3; }));
    ASSERT_EQ(outcome, 1);
    EXPECT_EQ(first, framed(body(impl::kMsgHello, {0, 0})));  // the accepting side says hello
    // What is above holds for any user. For the second half the chmod opens the socket file to
    // everybody, so the kernel lets the other user connect and the refusal has to come from the
    // server; otherwise connect would fail and give 3.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's peer needs root to be played";
    ::chmod(path.c_str(), 0777);
    // The child leaves through _exit, so it runs neither the destructors of the parent's server
    // object nor the rest of the test run. Its exit code carries the outcome, with 4 for a failed
    // change of user.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
        ::_exit(firstFromServer(path, nullptr));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // refused: the stream ends at once
}

TEST(SocketTransport, CallOverLoopbackTcp) {
    EchoService echo("echo.tcp");
    const int port = freePort();
    auto listen = createListenServer("", port);
    // There is no file to wait for with TCP, so the connecting side is made at once and the
    // retries in lookUp bridge the time until the server answers.
    auto connect = createConnectServer("", static_cast<uint16_t>(port));
    Object* remote = lookUp(*connect->connection(), "echo.tcp");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "tcp"), "echo:tcp");
    releaseObject(remote);
}

TEST(SocketTransport, OneWorkerServesConnectionsOneAfterAnother) {
    EchoService echo("echo.seq");
    const std::string path = "/tmp/" + unique("zelrm-seq");
    // Made directly and not through the factory, because the test reads the worker counts of the
    // concrete class.
    auto listen = std::make_unique<posix::ListenServer>(path, 0);
    ASSERT_TRUE(eventuallyHolds([&] { return exists(path); }));
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        auto connect = createConnectServer(path.c_str(), 0);
        Object* remote = lookUp(*connect->connection(), "echo.seq");
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(callText(remote, std::to_string(i)), "echo:" + std::to_string(i));
        releaseObject(remote);
        connect.reset();
        // The worker is idle again once it noticed the end of the connection.
        EXPECT_TRUE(eventuallyHolds([&] { return listen->idleWorkerCount() == 1; }));
    }
    // Three connections came one after another, and each found the worker of the one before idle,
    // so no second worker was made.
    EXPECT_EQ(listen->workerCount(), 1u);
    // The server is destroyed before the captured output is taken, so everything it printed while
    // running or ending is in it.
    listen.reset();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(posix::ListenServer::kCreatingWorker), std::string::npos);
    EXPECT_NE(out.find(posix::ListenServer::kReusingWorker), std::string::npos);
}

TEST(SharedMemoryTransport, CallBetweenTwoThreadsAndPeerLoss) {
    EchoService echo("echo.shm");
    const std::string channel = unique("zelrmshm");
    auto listen = createListenServer(("shm:" + channel).c_str(), 0);
    // The semaphore ending in C is made after the memory area, so once it is visible the area
    // checked on the next line must exist too.
    ASSERT_TRUE(eventuallyHolds([&] { return exists("/dev/shm/sem." + channel + "C"); }));
    EXPECT_TRUE(exists("/dev/shm/" + channel + "S"));
    // The prefix "shmext:" reaches the same channel as the listener's "shm:".
    auto connect = createConnectServer(("shmext:" + channel).c_str(), 0);
    Object* remote = lookUp(*connect->connection(), "echo.shm");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "shared"), "echo:shared");
    EXPECT_EQ(callText(remote, std::string(200, 'b')), "echo:" + std::string(200, 'b'));

    listen.reset();  // the objects go with the listening side
    // Checked without polling: the names must be gone by the time the listening side's destructor
    // has returned.
    EXPECT_FALSE(exists("/dev/shm/" + channel + "S"));
    EXPECT_FALSE(exists("/dev/shm/sem." + channel + "L"));
    EXPECT_TRUE(peerLossSeen(remote));
    releaseObject(remote);
}

/// Makes the objects of a channel as a listening side that died would leave them.
void leaveChannelObjects(const std::string& channel) {
    // O_EXCL makes the call fail when the object already exists, so the leftovers are surely the
    // ones made here.
    const int fd = ::shm_open(("/" + channel + "S").c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4096), 0);
    ::close(fd);
    for (const char* suffix : {"L", "C"}) {
        // sem_close and close drop only this process's handles; the names stay in the system until
        // they are unlinked, just as after a death.
        sem_t* sem = ::sem_open(("/" + channel + suffix).c_str(), O_CREAT | O_EXCL | O_RDWR, 0600, 0u);
        ASSERT_NE(sem, SEM_FAILED);
        ::sem_close(sem);
    }
}

TEST(SharedMemoryTransport, ListenerRemakesObjectsLeftByOneThatDied) {
    EchoService echo("echo.left");
    const std::string channel = unique("zelrmleft");
    const std::string area = "/dev/shm/" + channel + "S";
    leaveChannelObjects(channel);
    struct stat left{};
    ASSERT_EQ(::stat(area.c_str(), &left), 0);
    auto listen = createListenServer(("shm:" + channel).c_str(), 0);
    // A connecting side that came before the objects are made anew would take the dead one's
    // leftovers for them and give up. The listening side removes the semaphores before it makes the
    // area again and makes them only after it, so a new area and a semaphore mean all are new.
    ASSERT_TRUE(eventuallyHolds([&] {
        // A new area may be given the inode number of the removed one, so a changed size counts as
        // a sign of renewal too.
        struct stat now{};
        return ::stat(area.c_str(), &now) == 0 && (now.st_ino != left.st_ino || now.st_size != left.st_size) &&
               exists("/dev/shm/sem." + channel + "C");
    }));
    auto connect = createConnectServer(("shm:" + channel).c_str(), 0);
    Object* remote = lookUp(*connect->connection(), "echo.left");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "again"), "echo:again");
    releaseObject(remote);
    connect.reset();
    listen.reset();
    EXPECT_FALSE(exists("/dev/shm/" + channel + "S"));
    EXPECT_FALSE(exists("/dev/shm/sem." + channel + "L"));
}

TEST(SharedMemoryTransport, ObjectsInUseAreNotTakenOver) {
    EchoService echo("echo.inuse");
    const std::string channel = unique("zelrminuse");
    auto first = createListenServer(("shm:" + channel).c_str(), 0);
    ASSERT_TRUE(eventuallyHolds([&] { return exists("/dev/shm/sem." + channel + "C"); }));
    testing::internal::CaptureStderr();
    {
        // The scope destroys the second server before the checks, so they also prove that its
        // destructor leaves alone the names it did not create.
        posix::ShmListenServer second(channel, 0);  // finds the living listener's objects
    }
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ShmListenServer->shm_open"), std::string::npos);
    EXPECT_TRUE(exists("/dev/shm/" + channel + "S"));
    // The first listener must still serve new connections after the failed attempt.
    auto connect = createConnectServer(("shm:" + channel).c_str(), 0);
    Object* remote = lookUp(*connect->connection(), "echo.inuse");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "first"), "echo:first");
    releaseObject(remote);
}

TEST(SharedMemoryTransport, ConnectingSideWithoutAListenerEnds) {
    const std::string channel = unique("zelrmnone");
    testing::internal::CaptureStderr();
    auto connect = createConnectServer(("shm:" + channel).c_str(), 0);
    ASSERT_TRUE(eventuallyHolds([&] { return connect->connection()->lookup("anything") == nullptr; }));
    // Destroyed before the capture is read, so that its message about the semaphore it could not
    // open has been printed by then.
    connect.reset();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ShmConnectServer->sem_open(/" + channel + "L)"),
              std::string::npos);
}

TEST(InProcessTransport, CallThroughAConnectionPair) {
    auto ends = impl::createSoftwareConnectionPair();
    // callText blocks until the reply is there, so the answering side needs a thread of its own.
    std::thread server([&] {
        char question[64];
        Request received;
        initRequest(received, question, sizeof question, nullptr);
        bool called = false;
        for (int i = 0; i < 200 && !called; ++i) called = receiveCall(ends.second, received);
        if (called) {
            // The buffer is not terminated; `transferred` tells how many bytes arrived. For "in"
            // it is 2, which gives "pair:in".
            std::string answer = "pair:" + std::string(question, received.transferred);
            Request reply;
            initRequest(reply, answer.data(), answer.size(), nullptr);
            ends.second->Reply(received, reply, 10000);
        }
    });
    EXPECT_EQ(callText(ends.first, "in"), "pair:in");
    // The thread uses ends.second, so it must have ended before the ends are released.
    server.join();
    releaseObject(ends.first);
    releaseObject(ends.second);
}

// The serving process of the two-process tests; skipped unless started by them.
TEST(RemoteChild, Serve) {
    const char* value = std::getenv(kChildVariable);
    if (value == nullptr) GTEST_SKIP() << "runs only as the child of a two-process test";
    ::alarm(60);  // never outlives a lost parent for long
    EchoService echo("echo.child");
    auto listen = createListenServer(value, 0);
    // pause returns after a handled signal, hence the loop. The parent's SIGKILL ends the process,
    // or the default action of SIGALRM when the parent is lost.
    for (;;) ::pause();  // until the parent ends it
}

TEST(TwoProcesses, CallOverALocalSocketAndPeerDeath) {
    const std::string path = "/tmp/" + unique("zelrm-child");
    const pid_t child = spawnChild("RemoteChild.Serve", path);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(eventuallyHolds([&] { return exists(path); }));
    auto connect = createConnectServer(path.c_str(), 0);
    Object* remote = lookUp(*connect->connection(), "echo.child");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "across"), "echo:across");
    killChild(child);
    EXPECT_TRUE(peerLossSeen(remote));
    // The killed child could not remove its socket file, so the test unlinks it afterwards.
    releaseObject(remote);
    ::unlink(path.c_str());
}

TEST(TwoProcesses, CallOverSharedMemoryAndPeerDeath) {
    const std::string channel = unique("zelrmchild");
    const pid_t child = spawnChild("RemoteChild.Serve", "shm:" + channel);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(eventuallyHolds([&] { return exists("/dev/shm/sem." + channel + "C"); }));
    auto connect = createConnectServer(("shm:" + channel).c_str(), 0);
    Object* remote = lookUp(*connect->connection(), "echo.child");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(callText(remote, "shared"), "echo:shared");
    // Unlike a socket, shared memory gives no end of stream when the other process dies: the
    // mapping stays usable, so the loss shows only by the peer's silence.
    killChild(child);
    EXPECT_TRUE(peerLossSeen(remote));  // its counter stops: declared dead after three silent seconds
    releaseObject(remote);
    for (const char* suffix : {"L", "C"}) ::sem_unlink(("/" + channel + suffix).c_str());
    ::shm_unlink(("/" + channel + "S").c_str());
}
