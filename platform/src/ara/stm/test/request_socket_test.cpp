// The request socket: the two states it takes, what it refuses, its owner-only access and its
// place named by the setting.
#include "ara/stm/component_client.h"
#include "ara/stm/detail/request_socket_server.h"
#include "ara/stm/request_socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace request_socket_test {

using ara::stm::detail::RequestSocketServer;

constexpr const char* kInstance = "request.socket.instance";

struct Request {
    std::uint32_t sequenceNumber;
    std::string state;
};

class RequestSocketTest : public ::testing::Test {
protected:
    RequestSocketTest()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pos-stm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        folder = pattern;
    }
    ~RequestSocketTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    /// A client that confirms every request with `result` (none: never confirms).
    std::unique_ptr<ara::stm::ComponentClient> client(std::optional<std::uint32_t> result = 0u)
    {
        return ara::stm::createComponentClient(
            kInstance, [this, result](const ara::stm::ComponentClient& c, std::uint32_t n, std::string state) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    requests.push_back({n, state});
                }
                if (result) {
                    c.ConfirmComponentState(n, state, *result);
                }
            });
    }
    std::vector<Request> received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    std::string socketPath() const { return folder + "/" + ara::stm::kRequestSocketName; }

    std::string folder;
    std::mutex mutex;
    std::vector<Request> requests;
};

TEST_F(RequestSocketTest, BothStatesAreCarriedOutAndConfirmedInOrder)
{
    auto c = client(0u);
    RequestSocketServer server(folder, kInstance);
    EXPECT_EQ(ara::stm::sendStateRequest(server.path(), "kPrepSD"), "confirmed kPrepSD seq 1 result 0");
    EXPECT_EQ(ara::stm::sendStateRequest(server.path(), "kOn"), "confirmed kOn seq 2 result 0");
    const auto seen = received();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].state, "kPrepSD");
    EXPECT_EQ(seen[1].state, "kOn");
    EXPECT_EQ(seen[1].sequenceNumber, 2u);
}

TEST_F(RequestSocketTest, OtherRequestsAreRefusedAndReachNobody)
{
    auto c = client(0u);
    RequestSocketServer server(folder, kInstance);
    const std::string refused[] = {"kOff", "kon", "kOn kPrepSD", "", std::string(200, 'k'), std::string("kOn\0", 4)};
    for (const std::string& request : refused) {
        EXPECT_EQ(ara::stm::sendStateRequest(server.path(), request), RequestSocketServer::kRefusedStateText)
            << request;
    }
    EXPECT_TRUE(received().empty());
    // The socket still serves after the refusals.
    EXPECT_EQ(ara::stm::sendStateRequest(server.path(), "kOn"), "confirmed kOn seq 1 result 0");
}

TEST_F(RequestSocketTest, AnswersWithoutClientOrConfirmationSayWhy)
{
    {
        RequestSocketServer server(folder, kInstance);
        EXPECT_EQ(ara::stm::sendStateRequest(server.path(), "kOn"), RequestSocketServer::kNoClientText);
    }
    auto silent = client(std::nullopt);
    RequestSocketServer server(folder, kInstance, std::chrono::milliseconds(200));
    EXPECT_EQ(ara::stm::sendStateRequest(server.path(), "kPrepSD"), "timeout: no confirmation of kPrepSD seq 1");
}

TEST_F(RequestSocketTest, TheSocketIsTheOwnersOnlyAndGoesWithTheServer)
{
    std::string path;
    {
        RequestSocketServer server(folder, kInstance);
        path = server.path();
        struct stat status{};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(ara::stm::sendStateRequest(path, "kOn"), std::system_error);
}

TEST_F(RequestSocketTest, APeerOfAnotherUserIsRefusedEvenWhenItGetsThrough)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs the right to run a child as another user";
    }
    auto c = client(0u);
    RequestSocketServer server(folder, kInstance);
    // Opened up, so that only the peer check stands between the other user and the request.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(server.path().c_str(), 0666), 0);
    const std::string path = server.path();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setuid(65534) != 0) {
            ::_exit(3);
        }
        try {
            const std::string answer = ara::stm::sendStateRequest(path, "kPrepSD");
            ::_exit(answer == RequestSocketServer::kRefusedPeerText ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(received().empty());
}

TEST_F(RequestSocketTest, TheSettingGivesTheFirstClientItsSocket)
{
    ::setenv(ara::stm::kRequestSocketFolderVariable, (folder + "/run").c_str(), 1);
    {
        auto c = client(0u);
        const std::string path = folder + "/run/" + ara::stm::kRequestSocketName;
        EXPECT_EQ(ara::stm::sendStateRequest(path, "kPrepSD"), "confirmed kPrepSD seq 1 result 0");
        struct stat status{};
        ASSERT_EQ(::stat((folder + "/run").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0700u) << "a folder it makes is the owner's only";
    }
    ::unsetenv(ara::stm::kRequestSocketFolderVariable);
    EXPECT_FALSE(std::filesystem::exists(folder + "/run/" + ara::stm::kRequestSocketName));
}

TEST_F(RequestSocketTest, AStaleSocketIsReplacedAndOtherFilesAreLeftAlone)
{
    {
        // A socket left behind, as after a killed run.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(stale);
    }
    {
        auto c = client(0u);
        RequestSocketServer server(folder, kInstance);
        EXPECT_EQ(ara::stm::sendStateRequest(server.path(), "kOn"), "confirmed kOn seq 1 result 0");
    }
    { std::ofstream(socketPath()) << "not a socket"; }
    EXPECT_THROW(RequestSocketServer(folder, kInstance), std::system_error);
    EXPECT_TRUE(std::filesystem::is_regular_file(socketPath()));
}

}  // namespace request_socket_test
