// Tagged-stream form of identifiers: tags, byte order and reading back.
#include "zel/nav/middleware/interface/types/common/RoadFeatureId.h"
#include "zel/nav/middleware/interface/types/idtypes/rpcbuffer/RpcBufferDeserializer.h"
#include "zel/nav/middleware/interface/types/idtypes/rpcbuffer/RpcBufferSerializer.h"
#include "zel/nav/middleware/interface/types/idtypes/test/IdTestSupport.h"
#include "zel/nav/middleware/interface/types/metadata/AreaId.h"
#include "zel/nav/middleware/interface/types/metadata/TimeZoneId.h"

#include "zel/common/ipc/RpcBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace test {
namespace {

using ::testing::ElementsAre;
using zel::common::ipc::RpcBuffer;

// Runs identifiers through an RpcBuffer over a plain byte vector: bytesOf returns the raw stream
// an identifier produces, and readBack fills a default-constructed one from such bytes. In the
// stream each value takes five bytes, a tag and a four-byte payload padded with zeros. The tag is
// 12 for a 32-bit word, 10 for a half word and 8 for a byte, and the expected lists and sizes
// below follow from that.
template <typename Id>
std::vector<unsigned char> bytesOf(const Id& id) {
    std::vector<char> data;
    RpcBuffer writer(&data);
    auto serializer = rpcbuffer::createRpcBufferSerializer(writer);
    id.accept(*serializer);
    return std::vector<unsigned char>(data.begin(), data.end());
}

template <typename Id>
Id readBack(std::vector<unsigned char> bytes) {
    std::vector<char> data(bytes.begin(), bytes.end());
    RpcBuffer reader(&data);
    auto deserializer = rpcbuffer::createRpcBufferDeserializer(reader);
    Id id;
    id.accept(*deserializer);
    // The deserializer stores what it gets without checking, so a failed read shows up on the
    // reader alone.
    EXPECT_FALSE(reader.failed());
    return id;
}

TEST(IdRpcBufferFormTest, WritesWordsThenHalfWordThenByte) {
    EXPECT_THAT(bytesOf(validDomain(0x01)),
                ElementsAre(12, 0x01, 0x02, 0x03, 0x04, 12, 0x05, 0x06, 0x07, 0x08, 8, 0x01, 0, 0, 0));
    // Six bytes make one word and one half word, with no 8-bit value after them.
    EXPECT_THAT(bytesOf(linkOf(0x10)), ElementsAre(12, 0x10, 0x11, 0x12, 0x13, 10, 0x14, 0x15, 0, 0));
    common::RoadFeatureId feature(common::RoadFeatureId::Bytes{1, 2, 3, 4, 5, 6, 0xF7});
    EXPECT_THAT(bytesOf(feature), ElementsAre(12, 1, 2, 3, 4, 10, 5, 6, 0, 0, 8, 0xF7, 0, 0, 0));
    // Three bytes are too few for a word, so the half word comes first.
    EXPECT_THAT(bytesOf(metadata::AreaId(metadata::AreaId::Bytes{0xFF, 0xFE, 0x80})),
                ElementsAre(10, 0xFF, 0xFE, 0, 0, 8, 0x80, 0, 0, 0));
    EXPECT_THAT(bytesOf(metadata::TimeZoneId(metadata::TimeZoneId::Bytes{0x9C})),
                ElementsAre(8, 0x9C, 0, 0, 0));
}

// Bytes from 0x80 up turn the reader's signed results negative; the deserializer's casts must keep
// that sign out of the stored value.
TEST(IdRpcBufferFormTest, ReadsBackEveryByteIncludingHighBits) {
    const DomainId domain = validDomain(0xF8);  // bytes F8..FF, 0x00 after wrapping
    // Comparing bytes() covers the whole flag byte, whereas comparing two domains ignores its
    // other bits.
    EXPECT_EQ(readBack<DomainId>(bytesOf(domain)).bytes(), domain.bytes());
    common::RoadFeatureId feature(common::RoadFeatureId::Bytes{0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7});
    EXPECT_EQ(readBack<common::RoadFeatureId>(bytesOf(feature)), feature);
    metadata::AreaId area(metadata::AreaId::Bytes{0xFF, 0xFE, 0x80});
    EXPECT_EQ(readBack<metadata::AreaId>(bytesOf(area)), area);
}

TEST(IdRpcBufferFormTest, GlobalIdCarriesLinkOnlyWithValidDomain) {
    std::vector<char> data;
    RpcBuffer writer(&data);
    auto serializer = rpcbuffer::createRpcBufferSerializer(writer);
    routing::GlobalLinkId().accept(*serializer);
    // Two words and the flag byte are three values of five bytes. The link is left out because the
    // domain is invalid.
    EXPECT_EQ(data.size(), 15u);
    sampleLinkId().accept(*serializer);
    // The valid identifier adds 15 bytes for its domain and 10 for its link, a word and a half
    // word.
    EXPECT_EQ(data.size(), 15u + 15u + 10u);

    RpcBuffer reader(&data);
    auto deserializer = rpcbuffer::createRpcBufferDeserializer(reader);
    // first starts out valid, so it can end up invalid only if the read replaces its flag.
    routing::GlobalLinkId first = sampleLinkId();
    routing::GlobalLinkId second;
    first.accept(*deserializer);
    second.accept(*deserializer);
    EXPECT_FALSE(reader.failed());
    EXPECT_FALSE(first.domainId.isValid());
    // This also shows that the stream stayed in step: had first read a link, it would have
    // consumed ten bytes of the second identifier.
    EXPECT_EQ(second, sampleLinkId());
}

}  // namespace
}}  // namespace idtypes::test
}}}}}  // namespace zel::nav::middleware::interface::types
