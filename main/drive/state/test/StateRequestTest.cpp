/*
 * Runs requestState() against a real Unix socket served by a thread of the same process, and
 * against a path where nobody listens. The server takes one connection, stores the request, sends
 * what the test's callback returns and hangs up. A test must join the server's thread before it
 * reads the stored request, because the thread writes it without a lock.
 */
#include "drive/state/StateRequest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace pos::drive {
namespace {

using namespace std::chrono_literals;

/// A one-connection server on a socket in the test's temporary folder; `answer` makes the reply
/// bytes of the request it read.
class OneShotServer {
public:
    // A socket file left by an earlier run would make bind() fail, so it is removed first. bind()
    // and listen() are done before the thread starts, so a client can connect as soon as the
    // constructor returns, even if accept() has not been reached.
    explicit OneShotServer(std::function<std::string(const std::string&)> answer)
        : path(testing::TempDir() + "state_request_test.sock")
    {
        ::unlink(path.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        thread = std::thread([this, answer] {
            const int connection = ::accept(listener, nullptr, nullptr);
            char buffer[64] = {};
            // One byte less than the buffer is read, so that it stays zero-terminated.
            const ssize_t n = ::recv(connection, buffer, sizeof buffer - 1, 0);
            request = std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
            const std::string reply = answer(request);
            // An empty reply means hanging up without sending anything.
            if (!reply.empty()) {
                EXPECT_EQ(::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reply.size()));
            }
            ::close(connection);
        });
    }
    // Waits for the thread before closing the listener it uses. The thread first waits in
    // accept(), so each server needs one client to connect, or the join does not return.
    ~OneShotServer()
    {
        if (thread.joinable()) {
            thread.join();
        }
        ::close(listener);
        ::unlink(path.c_str());
    }

    std::string path;
    int listener = -1;
    std::string request;
    std::thread thread;
};

TEST(StateRequest, SendsTheStateLineAndReturnsTheAnswerLine)
{
    // The first 7 characters are "kPrepSD" without its line end. The second line of the reply must
    // not show up in the result.
    OneShotServer server([](const std::string& request) { return "confirmed " + request.substr(0, 7) + "\nmore\n"; });
    EXPECT_EQ(requestState(server.path, "kPrepSD"), "confirmed kPrepSD");
    // The join makes `request` complete and visible here; the destructor then finds the thread no
    // longer joinable.
    server.thread.join();
    EXPECT_EQ(server.request, "kPrepSD\n");
}

TEST(StateRequest, NamesWhatWentWrong)
{
    struct Case {
        const char* name;
        std::string state;
        bool serve;
        std::string reply;
        // A part of the expected error text, not the whole of it.
        const char* text;
    };
    const Case cases[] = {
        {"unknown state", "kOff", false, "", "neither kOn nor kPrepSD"},
        {"nobody listens", "kOn", false, "", "cannot reach"},
        {"hang-up without an answer", "kOn", true, "", "closed without an answer"},
    };
    for (const Case& c : cases) {
        std::string text;
        if (c.serve) {
            OneShotServer server([&](const std::string&) { return c.reply; });
            try {
                requestState(server.path, c.state, 2000ms);
            } catch (const StateRequestError& e) {
                text = e.what();
            }
        } else {
            try {
                // The unknown state fails before the path is used; kOn gets as far as connect(),
                // which finds no socket there.
                requestState(testing::TempDir() + "no_such_state.sock", c.state, 200ms);
            } catch (const StateRequestError& e) {
                text = e.what();
            }
        }
        // If nothing was thrown, `text` is still empty and the search fails, so a missing error is
        // caught too.
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ": " << text;
    }
}

}  // namespace
}  // namespace pos::drive
