// Decoding of odometry payloads: member search, length checks and the refused
// payloads with their texts.
#include "xog/services/odometry/datatypes/OdometryTags.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"
#include "xog/services/common/tlv/test/TlvBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::odometry::datatypes {
namespace {

using namespace tlvtest;
namespace errors = tlv::errors;
using Velocities = std::vector<DT_velocities_struct>;

// The building blocks of the payloads: a 16-bit tag followed by the value. Type, velocity,
// variance and confidence take 2 + 4 = 6 bytes each.
const Bytes kType0 = m32(0x2000, 0);
// Wire type 3 in the top digit of the tag announces an 8-byte value, so this member takes 10
// bytes.
const Bytes kStamp = m64(0x3001, 5000000);
// 12.5 and 0.25 are exact in binary floating point, so the checks can compare with EXPECT_EQ
// instead of a tolerance.
const Bytes kVelocity = m32(0x2002, floatBits(12.5f));
const Bytes kVariance = m32(0x2003, floatBits(0.25f));
const Bytes kConfidence = m32(0x2004, 1);

// One payload that must decode, with the check to run on the resulting vector.
struct DecodeCase {
    std::string name;
    Bytes payload;
    std::function<void(const Velocities&)> check;
};

// Shared by the cases in which all five members must survive, including those with unlisted
// members in between.
void fullRecord(const DT_velocities_struct& v)
{
    // Fatal on purpose: it returns from this helper before the lines below dereference an optional
    // that may be empty.
    ASSERT_TRUE(v.velocityType && v.timestamp && v.velocity && v.velocityVariance && v.confidence);
    EXPECT_EQ(static_cast<std::uint32_t>(*v.velocityType), 0u);
    EXPECT_EQ(*v.timestamp, 5000000u);
    EXPECT_EQ(*v.velocity, 12.5f);
    EXPECT_EQ(*v.velocityVariance, 0.25f);
    EXPECT_EQ(static_cast<std::uint32_t>(*v.confidence), 1u);
}

TEST(OdometryDecode, AcceptedPayloads)
{
    // An unlisted tag is skipped by its wire type: type 2 means four bytes, while type 6 brings a
    // 2-byte length, here 3, ahead of its bytes. The members behind it still decode. Bytes after
    // the end of the array are ignored.
    const std::vector<DecodeCase> cases = {
        {"empty array", payload({}), [](const Velocities& v) { EXPECT_TRUE(v.empty()); }},
        {"struct length 0", payload({element({})}),
         [](const Velocities& v) {
             // A record of length 0 still yields an element, unlike an array of length 0, which
             // yields none.
             ASSERT_EQ(v.size(), 1u);
             EXPECT_FALSE(v[0].velocityType || v[0].timestamp || v[0].velocity || v[0].confidence);
         }},
        {"every member", payload({element(cat({kType0, kStamp, kVelocity, kVariance, kConfidence}))}),
         [](const Velocities& v) { fullRecord(v.at(0)); }},
        {"some members missing", payload({element(cat({kStamp, kConfidence}))}),
         [](const Velocities& v) {
             // Gaps in the data IDs are allowed as long as the order rises: here ID 1 is followed
             // directly by ID 4.
             EXPECT_FALSE(v.at(0).velocityType);
             EXPECT_TRUE(v[0].timestamp);
             EXPECT_FALSE(v[0].velocity || v[0].velocityVariance);
             EXPECT_TRUE(v[0].confidence);
         }},
        {"data ids 0, 2, 1, 3, 4", payload({element(cat({kType0, kVelocity, kStamp, kVariance, kConfidence}))}),
         [](const Velocities& v) {
             // Matching only moves forward through the table. After ID 2 the timestamp with ID 1
             // lies behind, and reading of this record ends there, so IDs 3 and 4 stay empty
             // although they are present in the payload.
             EXPECT_TRUE(v.at(0).velocityType && v[0].velocity);
             EXPECT_FALSE(v[0].timestamp || v[0].velocityVariance || v[0].confidence);
         }},
        {"repeated data id", payload({element(cat({kType0, m32(0x2000, 7), kStamp, kVelocity})), element(kConfidence)}),
         [](const Velocities& v) {
             // The first value wins: the second ID 0, holding 7, does not overwrite the 0. It ends
             // the record just as a backward ID does, yet the next record decodes normally.
             ASSERT_EQ(v.size(), 2u);
             EXPECT_EQ(static_cast<std::uint32_t>(*v[0].velocityType), 0u);
             EXPECT_FALSE(v[0].timestamp || v[0].velocity);
             EXPECT_TRUE(v[1].confidence);
         }},
        {"unlisted data id 9 of wire type 2",
         payload({element(cat({kType0, kStamp, m32(0x2009, 99), kVelocity, kVariance, kConfidence}))}),
         [](const Velocities& v) { fullRecord(v.at(0)); }},
        {"unlisted member of wire type 6",
         payload({element(
             cat({kType0, be16(0x6009), be16(3), Bytes{1, 2, 3}, kStamp, kVelocity, kVariance, kConfidence}))}),
         [](const Velocities& v) { fullRecord(v.at(0)); }},
        {"struct length larger than its members",
         payload({element(cat({kConfidence, Bytes{0xEE, 0xEE}})), element(kType0)}),
         [](const Velocities& v) {
             // The next record starts where the struct length says, not where the last member
             // ended, so the two spare 0xEE bytes do not shift it.
             ASSERT_EQ(v.size(), 2u);
             EXPECT_TRUE(v[0].confidence);
             EXPECT_TRUE(v[1].velocityType);
         }},
        {"trailing bytes after the array", cat({payload({element(kConfidence)}), Bytes{1, 2, 3}}),
         [](const Velocities& v) { EXPECT_EQ(v.size(), 1u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Velocities decoded;
        // A throw ends the whole test here, whereas a failed assertion inside check only leaves
        // the lambda and lets the next case run.
        ASSERT_NO_THROW(decoded = tlv::decodeVector<DT_velocities_struct>(c.payload));
        c.check(decoded);
    }
}

// One payload that must be refused, with the exact exception text expected.
struct RefusedCase {
    std::string name;
    Bytes payload;
    std::string text;
};

// Covers lengths that contradict the bytes present, and a listed member with the wrong wire type.
// The latter is refused, unlike an unlisted data ID, which is skipped.
TEST(OdometryDecode, RefusedPayloadsRaiseTheirTexts)
{
    // Several cases write their lengths by hand to make them disagree. In the second, 13 is
    // correct for the array (4 + 6 + 3 bytes), but the record claims 3 bytes while its member
    // needs 6. The last claims 0xFFFFFFFF, where adding the length to a 32-bit position would wrap
    // around.
    const std::vector<RefusedCase> cases = {
        {"velocity of wire type 3", payload({element(cat({kType0, kStamp, m64(0x3002, 1)}))}),
         errors::kInvalidWireType},
        {"struct length 3 before a 4-byte member", cat({be32(13), be32(3), kConfidence, Bytes{0, 0, 0}}),
         errors::kRecordTooSmall},
        {"array length beyond the payload", cat({be32(100), element(kConfidence)}), errors::kInvalidEndPosition},
        {"record length beyond the payload", cat({be32(10), be32(50), kConfidence}), errors::kInvalidEndPosition},
        {"no bytes", Bytes{}, errors::kReadBeyondEnd},
        {"three bytes", Bytes{0, 0, 0}, errors::kReadBeyondEnd},
        {"member cut short", payload({element(cat({be16(0x2000), Bytes{0, 0}}))}), errors::kReadBeyondEnd},
        {"record end overflows", cat({be32(8), be32(0xFFFFFFFFu), Bytes{0, 0, 0, 0}}), errors::kInvalidEndPosition},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)tlv::decodeVector<DT_velocities_struct>(c.payload);
            // Reached only when decoding returned normally, which is the failure this test looks
            // for.
            ADD_FAILURE() << "decoded";
        } catch (const std::exception& e) {
            // Compares the whole text, so a payload refused for a different reason fails too.
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

TEST(OdometryDecode, EveryTypeReadsItsWidestMembers)
{
    // Leaves out IDs 3 to 6, so the decoder has to pass from the 8-byte members straight to
    // confidence.
    const Bytes pose = payload(
        {element(cat({m64(0x3000, 7), m64(0x3001, doubleBits(-1.5)), m64(0x3002, doubleBits(2.5)), m32(0x2007, 0)}))});
    const auto poses = tlv::decodeVector<DT_pose2D_struct>(pose);
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_EQ(*poses[0].positionX, -1.5);
    EXPECT_EQ(*poses[0].positionY, 2.5);
    EXPECT_FALSE(poses[0].heading);
    EXPECT_TRUE(poses[0].confidence);

    // Covers the widths that velocities lack, one and two bytes. 200 and 60000 exceed the signed
    // 8-bit and 16-bit ranges, so a sign error would show.
    const Bytes wheels = payload({element(cat({m8(0x0005, 200), m16(0x100B, 60000), m32(0x200C, 3)}))});
    const auto corrections = tlv::decodeVector<DT_wheelCorrections_struct>(wheels);
    EXPECT_EQ(*corrections.at(0).correction5, 200);
    EXPECT_EQ(*corrections[0].correction6, 60000);
    EXPECT_EQ(static_cast<std::uint32_t>(*corrections[0].qualifier6), 3u);
}

}  // namespace
}  // namespace xog::services::odometry::datatypes
