/*
 * Pins down how patterns are split and which keys they accept. The first test compares the pieces,
 * including the empty ones left by edge or adjacent stars, and joins them back. The second runs a
 * table of pattern and key pairs through matches, with both texts printed on a failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zel/common/config/ConfigPattern.h"

namespace zel::common::config {
namespace {

TEST(ConfigPattern, SplitsAtEveryWildcard)
{
    EXPECT_EQ(ConfigPattern("a*b").pieces(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ConfigPattern("*x").pieces(), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(ConfigPattern("x*").pieces(), (std::vector<std::string>{"x", ""}));
    EXPECT_EQ(ConfigPattern("a**b").pieces(), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(ConfigPattern("a**b").text(), "a**b");
}

struct MatchCase {
    const char* pattern;
    const char* key;
    bool matches;
};

TEST(ConfigPattern, Matches)
{
    // For "a*bb" on "abbb", "bb" is found at 1 and ends at 3, short of the key's end; the next
    // search starts at 3 and finds nothing. With "abbbb" that search finds "bb" at 3, which ends
    // the key. "*Timer*" on "Timer" shows that a star may stand for no text.
    const MatchCase cases[] = {
        {"zel.*.Timer", "zel.common.ipc.Timer.priority", false},  // the last piece must end the key
        {"zel.*.Timer.priority", "zel.common.ipc.Timer.priority", true},
        {"zel.*", "zel.common.ipc.Timer.priority", true},
        {"*Timer*", "zel.common.ipc.Timer.priority", true},
        {"*Timer*", "Timer", true},
        {"*Timer*", "zel.common.ipc.Worker.priority", false},
        {"a*b*b", "abcb", true},  // only by trying the later "b"
        {"a*b", "abcb", true},
        {"a*bb", "abbb", false},  // occurrences are searched behind each other, never overlapping
        {"a*bb", "abbbb", true},
        {"a*b*c", "abab", false},
        {"Worker.stacksize", "Worker.stacksize", true},
        {"Worker.stacksize", "Worker.stacksize2", false},
        {"Worker.stacksize", "Worker", false},
        {"", "anything", true},  // an empty key matches every key
        {"a**b", "ab", true},
        {"x*", "y", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConfigPattern(c.pattern).matches(c.key), c.matches) << c.pattern << " vs " << c.key;
    }
}

}  // namespace
}  // namespace zel::common::config
