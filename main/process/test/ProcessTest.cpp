// The pos process as a child: its start, its signals, its end and its exit codes.
#include "PosChild.h"

#include <gtest/gtest.h>

#include <csignal>

namespace process_testing {
namespace {

constexpr const char* kEndLines[] = {"destroying app.", "delay before destroying runtime.", "destroying runtime.",
                                     "exiting main."};

/// True when the pieces appear in the text in this order.
template <typename Pieces>
bool inOrder(const std::string& text, const Pieces& pieces)
{
    std::size_t at = 0;
    for (const std::string piece : pieces) {
        at = text.find(piece, at);
        if (at == std::string::npos) {
            return false;
        }
        at += piece.size();
    }
    return true;
}

TEST(PosProcess, SigtermEndsTheRunInOrderWithExitCodeZero)
{
    PosChild pos;
    pos.start();
    ASSERT_TRUE(pos.waitForState("kRunning")) << pos.log();
    ASSERT_TRUE(pos.waitForLog("POS application started. Version")) << pos.log();
    pos.signal(SIGTERM);
    EXPECT_EQ(pos.waitForExit(), 0) << pos.log();
    const std::string log = pos.log();
    EXPECT_TRUE(inOrder(log, kEndLines)) << log;
    EXPECT_NE(log.find("posApplication::signalHandler, received sigId = 15 , starting gracefull shutdown procedure"),
              std::string::npos)
        << log;
    EXPECT_TRUE(pos.waitForState("kTerminating", 0ms));
    EXPECT_EQ(log.find("Close POS application with return code"), std::string::npos);
}

}  // namespace
}  // namespace process_testing
