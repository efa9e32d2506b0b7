// Asks the state-management stand-in of a running process for a component state through its
// request socket and prints the answer.
#include "ara/stm/request_socket.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <socket path> kOn|kPrepSD\n", argv[0]);
        return 2;
    }
    try {
        const std::string answer = ara::stm::sendStateRequest(argv[1], argv[2]);
        std::printf("%s\n", answer.c_str());
        return answer.rfind("confirmed ", 0) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pos-state: %s\n", error.what());
        return 2;
    }
}
