// Blank removal and trimming.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "zel/common/utils/Blanks.h"

namespace zel::common::utils {
namespace {

struct BlankCase {
    void (*operation)(std::string&);
    std::string input;
    std::string expected;
};

void PrintTo(const BlankCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.input); }

class BlankHandling : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankHandling, Result) {
    std::string text = GetParam().input;
    GetParam().operation(text);
    EXPECT_EQ(GetParam().expected, text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankHandling,
    ::testing::Values(BlankCase{removeBlanks, " a b\tc ", "abc"},
                      BlankCase{removeBlanks, "a\nb", "a\nb"},
                      BlankCase{trimRight, "x \r\n", "x"}, BlankCase{trimRight, " \t\r\n", ""},
                      BlankCase{trimRight, " x y", " x y"}, BlankCase{trimLeft, "\t x", "x"},
                      BlankCase{trimLeft, "\nx", "\nx"}, BlankCase{trimLeft, " \t", ""},
                      BlankCase{trimLeft, "", ""}));

}  // namespace
}  // namespace zel::common::utils
