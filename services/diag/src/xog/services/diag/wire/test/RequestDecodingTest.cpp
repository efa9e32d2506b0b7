// The map of meta information and the reason byte as they arrive in the requests.
#include "xog/services/diag/wire/RequestDecoding.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using xog::services::diag::did::MetaInfo;
using xog::services::diag::wire::decodeInitMonitorReason;
using xog::services::diag::wire::decodeMetaInfo;
using Bytes = std::vector<std::uint8_t>;

// The texts are written out here instead of being taken from the tlv constants, so a changed text
// makes the tests fail.
constexpr const char* kReadBeyond = "Read beyond the end of the data buffer";
constexpr const char* kInvalidEnd = "Deserialization calculated invalid end position.";
constexpr const char* kTooSmall =
    "Violation of [PRS_SOMEIP_00900]: Record length given by sender is too small. This is possibly due to a "
    "mismatch between the data models of sender and receiver.";

Bytes be32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

// The wire form of a string: "k" becomes 00 00 00 01 6B, five bytes.
Bytes text(const std::string& s)
{
    Bytes out = be32(static_cast<std::uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// The length counts the bytes of the entries, not their number, and leaves out its own four bytes.
Bytes map(const Bytes& entries) { return cat({be32(static_cast<std::uint32_t>(entries.size())), entries}); }

MetaInfo decode(const Bytes& b) { return decodeMetaInfo(b.data(), b.size()); }

}  // namespace

TEST(MetaInfoDecoding, EntriesAreTakenAsTheyStandAndARepeatedKeyKeepsItsFirstValue)
{
    EXPECT_TRUE(decode(be32(0)).empty());
    // The second "a" is dropped, the byte order mark EF BB BF stays part of its key, and an empty
    // value is allowed.
    const Bytes twoKeys = map(cat({text("a"), text("1"), text("a"), text("2"), text("\xEF\xBB\xBFk"), text("")}));
    EXPECT_EQ(decode(twoKeys), (MetaInfo{{"a", "1"}, {"\xEF\xBB\xBFk", ""}}));
    Bytes trailing = twoKeys;
    // These bytes lie behind the record length, so the decoder must not read them as a further
    // entry.
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_EQ(decode(trailing), decode(twoKeys));
}

TEST(MetaInfoDecoding, FaultsRaiseOutOfRangeWithTheReadersTexts)
{
    const Bytes entry = cat({text("k"), text("v")});  // 10 bytes
    struct Case {
        const char* name;
        Bytes payload;
        const char* text;
    };
    // Each payload breaks one step. For the huge count, 4 bytes remain after it, so the string is
    // refused before any memory is taken. For the missing value, length 5 covers just the key, and
    // the loop does not end because the value's count is read in the same pass.
    const Case cases[] = {
        {"empty", {}, kReadBeyond},
        {"short length", {0, 0, 0}, kReadBeyond},
        {"length past the payload", cat({be32(200), Bytes(16, 0)}), kInvalidEnd},
        {"record length too small", cat({be32(4), entry}), kTooSmall},
        {"huge string count", cat({be32(8), be32(0xFFFFFFFF), Bytes(4, 0)}), kReadBeyond},
        {"value missing", cat({be32(5), text("k")}), kReadBeyond},
    };
    for (const auto& c : cases) {
        try {
            decode(c.payload);
            // Reached only when decode returned without raising.
            ADD_FAILURE() << c.name;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
        }
    }
}

TEST(InitMonitorReasonDecoding, TheFirstByteIsTheReasonAndAnEmptyRequestRaises)
{
    // 2 is the reason; the 9 behind it is ignored.
    const Bytes two{2, 9};
    EXPECT_EQ(decodeInitMonitorReason(two.data(), two.size()), vo::dm::types::InitMonitorReasonType::kReenabled);
    // The null pointer shows that the size is tested before the first byte is read.
    EXPECT_THROW(decodeInitMonitorReason(nullptr, 0), std::out_of_range);
}
