// The wire form of the DiagnosticDataDistribution service: the `dataValuesHash` notification,
// the two requests and the reply of both methods.
#include "xog/services/diagnosticdatadistribution/DiagnosticDataDistribution.h"
#include "xog/services/diagnosticdatadistribution/datatypes/MethodWire.h"
#include "xog/services/diagnosticdatadistribution/datatypes/test/ReplyBytes.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/common/tlv/TlvErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace xog::services::diagnosticdatadistribution::datatypes {
namespace {

namespace errors = common::tlv::errors;
using namespace tlvtest;
using Hash = DT_dataValuesHash_struct;

std::vector<Hash> decode(const Bytes& bytes) { return common::tlv::decodeVector<Hash>(bytes); }

Hash hash(std::optional<std::uint32_t> v1, std::optional<std::uint32_t> v2, std::optional<std::uint64_t> v3)
{
    Hash h;
    h.value1 = v1;
    h.value2 = v2;
    h.value3 = v3;
    return h;
}

struct NotificationCase {
    const char* name;
    Bytes payload;
    std::vector<Hash> expected;  // when `error` is empty
    std::string error;
};

class Notification : public ::testing::TestWithParam<NotificationCase> {};

// One body serves both outcomes: an empty `error` asks for the exact list of structs, any other
// text for an exception with just that message. A fault in one element must fail the whole
// payload, not return the elements before it.
TEST_P(Notification, DecodesOrFailsWhole)
{
    const NotificationCase& c = GetParam();
    if (c.error.empty()) {
        EXPECT_EQ(decode(c.payload), c.expected);
        return;
    }
    try {
        decode(c.payload);
        FAIL() << "decoded";
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), c.error);
    }
}

// 22 bytes: two members of 2 + 4 and one of 2 + 8. A tag carries the wire type in its upper digit
// and the data id below, so 0x3003 is wire type 3, id 3.
const Bytes kAll = cat({m32(0x2001, 7), m32(0x2002, 8), m64(0x3003, 9)});
// Data id 9, wire type 6 (2-byte length), three bytes.
const Bytes kUnknown = cat({be16(0x6009), be16(3), Bytes{1, 2, 3}});

// TwoThenOne pins that members are matched in table order: once id 2 is read, a later id 1 is
// passed over and value1 stays empty. In StructLengthLarger the length 25 is the 22 bytes of kAll
// plus 3 surplus ones, and the next element must still be found behind them. TruncatedValue leaves
// 2 bytes for a 4-byte value.
INSTANTIATE_TEST_SUITE_P(
    DataValuesHash, Notification,
    ::testing::Values(
        NotificationCase{"EmptyArray", be32(0), {}, ""},
        NotificationCase{"AllMembers", payload({element(kAll)}), {hash(7, 8, 9)}, ""},
        NotificationCase{"EmptyStruct", payload({element({})}), {hash({}, {}, {})}, ""},
        NotificationCase{"TwoThenOne", payload({element(cat({m32(0x2002, 8), m32(0x2001, 7)}))}), {hash({}, 8, {})}, ""},
        NotificationCase{"IdOneWireTypeThree", payload({element(m64(0x3001, 7))}), {}, errors::kInvalidWireType},
        NotificationCase{"UnknownMemberSkipped",
                         payload({element(cat({m32(0x2001, 7), kUnknown, m64(0x3003, 9)}))}),
                         {hash(7, {}, 9)},
                         ""},
        NotificationCase{"StructLengthTooSmall", payload({cat({be32(4), kAll})}), {}, errors::kRecordTooSmall},
        NotificationCase{"StructLengthLarger",
                         payload({cat({be32(25), kAll, Bytes{1, 2, 3}}), element(m32(0x2002, 5))}),
                         {hash(7, 8, 9), hash({}, 5, {})},
                         ""},
        NotificationCase{"ArrayEndPastPayload", cat({be32(100), element(kAll)}), {}, errors::kInvalidEndPosition},
        NotificationCase{"TruncatedValue", payload({cat({be32(4), be16(0x2001), Bytes{0, 0}})}), {},
                         errors::kReadBeyondEnd},
        NotificationCase{"BytesAfterArrayIgnored", cat({payload({element(m32(0x2001, 1))}), Bytes{9, 9}}),
                         {hash(1, {}, {})},
                         ""}),
    [](const ::testing::TestParamInfo<NotificationCase>& info) { return std::string(info.param.name); });

TEST(Requests, DiagnosticDataValuesForAntennaOffset)
{
    Bytes out;
    // One id: the array is 8 bytes, the struct around it 12 (0x0C) with the array's length field,
    // and 1500 is 0x05DC in the last two bytes.
    DiagnosticDataDistribution::getDiagnosticDataValues::serialize_request(out, 0, DT_ListOfIds{{1500}});
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0x05, 0xDC}));
}

TEST(Requests, ListLengthsCountEveryIdAndDiagnosticDataTakesTwoNumbers)
{
    // Starts with a stray byte and is reused for each request, which shows that old content is
    // replaced, not appended to.
    Bytes out{0xAA};
    DiagnosticDataDistribution::getDiagnosticDataValues::serialize_request(out, 7, DT_ListOfIds{{1500, 1501}});
    EXPECT_EQ(out, cat({be32(7), be32(20), be32(16), be64(1500), be64(1501)}));
    // An empty list still sends its array length of 0, so the struct length is 4.
    DiagnosticDataDistribution::getDiagnosticDataValues::serialize_request(out, 1, DT_ListOfIds{});
    EXPECT_EQ(out, cat({be32(1), be32(4), be32(0)}));
    DiagnosticDataDistribution::getDiagnosticData::serialize_request(out, 1, 0x01020304);
    EXPECT_EQ(out, cat({be32(1), be32(0x01020304)}));
}

DiagnosticDataResult decodeReply(const Bytes& bytes) { return decodeDiagnosticDataReply(bytes.data(), bytes.size()); }

// The values 11, 22, 33 and 44 are fixed in dddtest::reply; they differ so that swapped members
// would show.
TEST(Replies, ReadsEveryMember)
{
    const DiagnosticDataResult r = decodeReply(dddtest::reply({0x00, 0x64}, 3));
    EXPECT_EQ(r.member1, 11u);
    EXPECT_EQ(r.member2, 22u);
    EXPECT_EQ(r.member3, 33u);
    EXPECT_EQ(r.member4, 44u);
    EXPECT_EQ(r.rawData, (Bytes{0x00, 0x64}));
    EXPECT_EQ(r.status, 3u);
    EXPECT_TRUE(decodeReply(dddtest::reply({})).rawData.empty());
}

TEST(Replies, SurplusInsideTheStructAndAfterItIsSkipped)
{
    // The two extra bytes are counted in the struct length (28 + 3 + 2 = 33), the 0xFF pushed
    // below is not. Both must leave the result equal to that of the plain reply.
    Bytes bytes = dddtest::reply({1, 2, 3}, 0, {0xEE, 0xEE});
    bytes.push_back(0xFF);
    EXPECT_EQ(decodeReply(bytes), decodeReply(dddtest::reply({1, 2, 3})));
}

// Checks the writer against bytes built independently by dddtest::reply, then against the decoder,
// so a mistake shared by writer and decoder would still be caught.
TEST(Replies, AreWrittenAsTheyAreRead)
{
    DiagnosticDataResult result;
    result.member1 = 11;
    result.member2 = 22;
    result.member3 = 33;
    result.member4 = 44;
    // No raw data, a short run, and 300 bytes, whose length no longer fits in one byte.
    for (const Bytes& raw : {Bytes{}, Bytes{0x00, 0x64}, Bytes(300, 0x5A)}) {
        result.rawData = raw;
        // Gives 0, 2 and 6 for the three sizes, so the status varies along with the raw data.
        result.status = static_cast<std::uint32_t>(raw.size() % 7);
        Bytes out{0xAA};
        serializeDiagnosticDataReply(out, result);
        EXPECT_EQ(out, dddtest::reply(raw, result.status)) << raw.size() << " raw bytes";
        EXPECT_EQ(decodeReply(out), result);
    }
    // Eight different bytes make the byte order and the full 64-bit width of member3 visible,
    // which the small value 33 does not.
    result.member3 = 0x0102030405060708;
    result.rawData = {9};
    Bytes out;
    serializeDiagnosticDataReply(out, result);
    // Spelled out by hand because dddtest::reply always writes 33 for member3. The length is 28 +
    // 1, and the status is still the 6 of the last loop pass.
    EXPECT_EQ(out, cat({be32(29), be32(11), be32(22), be64(0x0102030405060708), be32(44), be32(1), Bytes{9},
                        be32(result.status)}));
}

struct BadReply {
    const char* name;
    Bytes bytes;
    std::string error;
};

class Reply : public ::testing::TestWithParam<BadReply> {};

// Compares the message, not just the type, so each fault must be caught by the intended check.
TEST_P(Reply, FaultsRaiseTheReaderTexts)
{
    try {
        decodeReply(GetParam().bytes);
        FAIL() << "decoded";
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), GetParam().error);
    }
}

// Overwrites the struct length in front of an otherwise sound reply; `bytes` must hold at least 4
// bytes.
Bytes withLength(std::uint32_t length, Bytes bytes)
{
    const Bytes l = be32(length);
    std::copy(l.begin(), l.end(), bytes.begin());
    return bytes;
}

// StructLengthTooSmall claims 20 where the members take 30: all of them can be read, and only the
// closing check of the record refuses it. ArrayEndPastPayload has a correct struct length of 28
// but a raw data count of 100. NoStatus is consistent in its lengths, yet ends after the empty raw
// data, so reading the status runs out of bytes.
INSTANTIATE_TEST_SUITE_P(
    DiagnosticDataValues, Reply,
    ::testing::Values(
        BadReply{"Empty", {}, errors::kReadBeyondEnd},
        BadReply{"StructEndPastPayload", withLength(200, dddtest::reply({1})), errors::kInvalidEndPosition},
        BadReply{"StructLengthTooSmall", withLength(20, dddtest::reply({1, 2})), errors::kRecordTooSmall},
        BadReply{"ArrayEndPastPayload", cat({be32(28), be32(0), be32(0), be64(0), be32(0), be32(100), be32(0)}),
                 errors::kInvalidEndPosition},
        BadReply{"NoStatus", cat({be32(24), be32(0), be32(0), be64(0), be32(0), be32(0)}), errors::kReadBeyondEnd}),
    [](const ::testing::TestParamInfo<BadReply>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xog::services::diagnosticdatadistribution::datatypes
