/*
 * Checks the record's byte image: what a fresh record contains and where selected fields lie in
 * it.
 */
#include "egodata/TEgoData.h"

#include <gtest/gtest.h>

#include <cstring>

using pos::egodata::TEgoData;
using pos::egodata::kLatMask;
using pos::egodata::kYawMask;
using pos::egodata::zeroEgoData;

namespace record_test {

TEST(TEgoData, DefaultIsAllZeroButTheTimeStamp)
{
    TEgoData e;
    // Removes the one default that is not zero, so that the whole record can be compared bytewise.
    e.timeStamp = 0;
    const TEgoData zero = zeroEgoData();
    EXPECT_EQ(std::memcmp(&e, &zero, sizeof e), 0);
    EXPECT_EQ(+TEgoData{}.timeStamp, -1);
    EXPECT_EQ(+zero.timeStamp, 0);
}

TEST(TEgoData, ValuesAndMasksSitAtTheirBytes)
{
    TEgoData e = zeroEgoData();
    e.values.LAT = 48.5;
    e.values.Yaw = 1.25;
    e.variances.X = 4.0;
    e.validityMasks[kLatMask] = 0x0101;
    e.validityMasks[kYawMask] = 0x0909;
    e.covarianceFlag = 24;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&e);
    // Copies the bytes out because an offset such as 1421 is not aligned for a double.
    const auto doubleAt = [&](std::size_t offset) {
        double v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    const auto wordAt = [&](std::size_t offset) {
        std::uint16_t v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    };
    EXPECT_EQ(doubleAt(32), 48.5);
    EXPECT_EQ(doubleAt(120), 1.25);
    // The variances start at 1317 and X lies 104 bytes into them.
    EXPECT_EQ(doubleAt(1421), 4.0);
    // Masks take two bytes each from 247 on: latitude, index 3, is at 253 and yaw, index 14, at
    // 275.
    EXPECT_EQ(wordAt(253), 0x0101);
    EXPECT_EQ(wordAt(275), 0x0909);
    std::int32_t flag;
    std::memcpy(&flag, bytes + 1313, sizeof flag);
    EXPECT_EQ(flag, 24);
}

}  // namespace record_test
