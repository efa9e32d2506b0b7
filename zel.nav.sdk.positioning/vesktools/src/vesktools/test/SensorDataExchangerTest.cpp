#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "veskcore/positioning/Error.h"
#include "vesktools/SensorDataExchanger.h"

namespace vesktools {
namespace {

class Exchanger : public SensorDataExchanger {
public:
    Exchanger() : SensorDataExchanger(nullptr) {}
    void consumeRecord(std::uint32_t, std::uint32_t, std::uint32_t, const std::uint8_t*, veskcore::Error*) override {}
};

std::vector<std::uint8_t> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> header(std::uint32_t type, std::uint32_t time, std::uint32_t length)
{
    const std::uint32_t words[] = {type, time, length};
    std::vector<std::uint8_t> out(sizeof words);
    std::memcpy(out.data(), words, sizeof words);
    return out;
}

class ExchangerTest : public ::testing::Test {
protected:
    void TearDown() override { std::remove(path.c_str()); }
    std::string path = "/tmp/vesktools_raw_" + std::to_string(::getpid()) + ".rec";
    std::wstring widePath() const { return std::wstring(path.begin(), path.end()); }
    Exchanger exchanger;
};

TEST_F(ExchangerTest, RecordsAreHeaderAndPayload)
{
    veskcore::Error error;
    exchanger.writeRecord(1, 2, 0, nullptr, &error);  // not open: nothing
    exchanger.open(widePath(), &error);
    ASSERT_TRUE(error.isOk());
    ASSERT_TRUE(exchanger.isOpen());
    exchanger.writeRecord(7, 1000, 0, nullptr, &error);
    const std::uint8_t payload[] = {'A', 'B'};
    exchanger.writeRecord(8, 0xA0B0C0D0, 2, payload, &error);
    exchanger.writeRecord(9, 5, 3, nullptr, &error);  // refused whole
    EXPECT_EQ(error.getCode(), 41);
    EXPECT_TRUE(exchanger.isOpen());
    veskcore::Error closing;
    exchanger.close(&closing);
    EXPECT_TRUE(closing.isOk());
    EXPECT_FALSE(exchanger.isOpen());

    std::vector<std::uint8_t> expected = header(7, 1000, 0);
    const auto second = header(8, 0xA0B0C0D0, 2);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back('A');
    expected.push_back('B');
    EXPECT_EQ(bytesOf(path), expected);
}

TEST_F(ExchangerTest, AFailedWriteEndsTheRecording)
{
    for (const bool withError : {true, false}) {
        Exchanger full;
        veskcore::Error error;
        full.open(L"/dev/full", &error);
        ASSERT_TRUE(error.isOk());
        const std::vector<std::uint8_t> payload(64, 1);
        full.writeRecord(1, 2, static_cast<std::uint32_t>(payload.size()), payload.data(),
                         withError ? &error : nullptr);
        EXPECT_FALSE(full.isOpen());
        if (withError) {
            EXPECT_EQ(error.getCode(), 41);
        }
    }
}

TEST_F(ExchangerTest, AnUnopenableFileIsErrorFortyOne)
{
    veskcore::Error error;
    exchanger.open(L"/nonexistent-dir/raw.rec", &error);
    EXPECT_EQ(error.getCode(), 41);
    EXPECT_FALSE(exchanger.isOpen());
}

}  // namespace
}  // namespace vesktools
