// Parsing rules and typed lookups of IniFile.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "zel/common/utils/IniFile.h"

namespace zel::common::utils {
namespace {

IniFile parsed(const std::string& text) {
    std::istringstream in(text);
    IniFile ini;
    ini.parse(in);
    return ini;
}

std::string valueOf(const IniFile& ini, const std::string& key) {
    std::string value = "<absent>";
    ini.getString(key, value);
    return value;
}

TEST(IniFileTest, FirstOccurrenceWinsAndKeysLoseBlanks) {
    const IniFile ini = parsed("[log ging]\nPrint Time = 1 \nPrint Time = 2\n");
    EXPECT_EQ(1u, ini.size());
    EXPECT_EQ("1", valueOf(ini, "logging.PrintTime"));
}

struct LineCase {
    std::string text;
    std::string key;
    std::string value;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class IniLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(IniLine, GivesOneEntry) {
    const IniFile ini = parsed(GetParam().text);
    EXPECT_EQ(1u, ini.size());
    EXPECT_EQ(GetParam().value, valueOf(ini, GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, IniLine,
    ::testing::Values(LineCase{"a=b", "a", "b"}, LineCase{"key= ", "key", ""},
                      LineCase{"x = 5 # five", "x", "5"}, LineCase{"[s]y=3", "s.[s]y", "3"},
                      LineCase{"url = a=b", "url", "a=b"},
                      LineCase{"\t k = v \t\r\n", "k", "v"},
                      LineCase{"[ a ]\n# x = 1\n  [b\nz=1", "a.z", "1"},
                      LineCase{"p=1\n[s]\n", "p", "1"}));

class IniIgnoredLine : public ::testing::TestWithParam<std::string> {};

TEST_P(IniIgnoredLine, GivesNoEntry) { EXPECT_EQ(0u, parsed(GetParam()).size()); }

INSTANTIATE_TEST_SUITE_P(Rules, IniIgnoredLine,
                         ::testing::Values("key=", "=value", "[s", "# a = b", "plain text", "",
                                           "[s]"));

TEST(IniFileTest, ParseReplacesEarlierEntries) {
    IniFile ini = parsed("a=1\n");
    std::istringstream in("b=2\n");
    ini.parse(in);
    EXPECT_EQ("<absent>", valueOf(ini, "a"));
    EXPECT_EQ("2", valueOf(ini, "b"));
}

TEST(IniFileTest, MissingFileGivesNothing) {
    IniFile ini;
    ini.load("/nonexistent/dir/file.ini");
    EXPECT_EQ(0u, ini.size());
    std::string s = "keep";
    std::int32_t i = 7;
    double d = 1.5;
    EXPECT_FALSE(ini.getString("a", s));
    EXPECT_FALSE(ini.getInt("a", i));
    EXPECT_FALSE(ini.getDouble("a", d));
    EXPECT_EQ("keep", s);
    EXPECT_EQ(7, i);
    EXPECT_EQ(1.5, d);
}

TEST(IniFileTest, LoadReadsAFile) {
    const std::string path = ::testing::TempDir() + "/inifile-load-test.ini";
    {
        std::ofstream(path) << "[S]\nn = 42";
    }
    IniFile ini;
    ini.load(path);
    std::int32_t n = 0;
    EXPECT_TRUE(ini.getInt("S.n", n));
    EXPECT_EQ(42, n);
    std::remove(path.c_str());
}

TEST(IniFileTest, IntegersAreReadWithoutChecks) {
    const IniFile ini = parsed("a=12abc\nb=abc\nc=-7\nd=4294967297\n");
    std::int32_t v = -1;
    EXPECT_TRUE(ini.getInt("a", v));
    EXPECT_EQ(12, v);
    EXPECT_TRUE(ini.getInt("b", v));
    EXPECT_EQ(0, v);
    EXPECT_TRUE(ini.getInt("c", v));
    EXPECT_EQ(-7, v);
    EXPECT_TRUE(ini.getInt("d", v));
    EXPECT_EQ(1, v) << "truncated to 32 bits";
}

TEST(IniFileTest, FloatingValues) {
    const IniFile ini = parsed("a=2.5\nb=abc\nc= \nd=3.25 m\n");
    double v = -1;
    EXPECT_TRUE(ini.getDouble("a", v));
    EXPECT_EQ(2.5, v);
    EXPECT_FALSE(ini.getDouble("b", v));
    EXPECT_EQ(0.0, v);
    v = -1;
    EXPECT_TRUE(ini.getDouble("c", v));
    EXPECT_EQ(0.0, v);
    EXPECT_TRUE(ini.getDouble("d", v));
    EXPECT_EQ(3.25, v);
}

}  // namespace
}  // namespace zel::common::utils
