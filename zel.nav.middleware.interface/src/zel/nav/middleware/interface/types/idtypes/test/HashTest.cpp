// FNV-1a hashes, the hashing visitor and the two GlobalLinkId hashes.
#include "zel/nav/middleware/interface/types/idtypes/hash/Fnv1aSerializer.h"
#include "zel/nav/middleware/interface/types/idtypes/test/IdTestSupport.h"
#include "zel/nav/middleware/interface/types/routing/GlobalLinkIdHash.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {
namespace idtypes { namespace test {
namespace {

using hash::Fnv1aSerializer;
using routing::GlobalLinkId;

// Pins the FNV-1a functions to fixed values, then uses them to check Fnv1aSerializer and the two
// GlobalLinkId hash functors. Expected hashes are built by hand from the bytes an identifier hands
// to a visitor: nine domain bytes, flag included, then six link bytes. The last test checks the
// rule hash containers depend on, that equal identifiers have equal hashes.
TEST(HashTest, KnownFnv1aValues) {
    EXPECT_EQ(hash::hashFnv1a64(nullptr, 0), 0xCBF29CE484222325ull);
    EXPECT_EQ(hash::hashFnv1a32(nullptr, 0), 0x811C9DC5u);
    EXPECT_EQ(hash::hashFnv1a32("abc", 3), 0x1A47E90Bu);
    EXPECT_EQ(hash::hashFnv1a64("a", 1), 0xAF63DC4C8601EC8Cull);
    // Resuming over the rest equals hashing the whole range.
    EXPECT_EQ(hash::hashFnv1a32Seeded("bc", 2, hash::hashFnv1a32("a", 1)), 0x1A47E90Bu);
    EXPECT_EQ(hash::hashFnv1a64Seeded("bc", 2, hash::hashFnv1a64("a", 1)),
              hash::hashFnv1a64("abc", 3));
}

TEST(HashTest, VisitorHashesAGlobalIdLikeItIsPrinted) {
    const GlobalLinkId id = sampleLinkId();
    Fnv1aSerializer<unsigned long> wide;
    id.accept(wide);
    // The domain's hash is the seed for the link's bytes, so the two parts hash like one run of 15
    // bytes.
    const std::uint64_t expected = hash::hashFnv1a64Seeded(
        id.linkId.data(), 6, hash::hashFnv1a64(id.domainId.data(), 9));
    EXPECT_EQ(wide.getHash(), expected);

    Fnv1aSerializer<unsigned int> narrow;
    id.accept(narrow);
    EXPECT_EQ(narrow.getHash(), hash::hashFnv1a32Seeded(id.linkId.data(), 6,
                                                        hash::hashFnv1a32(id.domainId.data(), 9)));

    // An invalid domain ends the visit, so the hash covers its nine bytes and nothing of the link.
    Fnv1aSerializer<unsigned long> invalid;
    GlobalLinkId().accept(invalid);
    EXPECT_EQ(invalid.getHash(), hash::hashFnv1a64(DomainId().data(), 9));
}

TEST(HashTest, FnvHashOfALinkIdIsItsVisitHash) {
    const GlobalLinkId id = sampleLinkId();
    Fnv1aSerializer<unsigned long> visit;
    id.accept(visit);
    EXPECT_EQ(routing::GlobalLinkIdFnvHash()(id), visit.getHash());
    // The functor must also leave out the link of an unset identifier, or it would differ from the
    // visitor here.
    Fnv1aSerializer<unsigned long> unset;
    GlobalLinkId().accept(unset);
    EXPECT_EQ(routing::GlobalLinkIdFnvHash()(GlobalLinkId()), unset.getHash());
}

TEST(HashTest, CombinedHashFollowsItsFormula) {
    const GlobalLinkId id = sampleLinkId();
    const std::uint64_t d = hash::hashFnv1a64(id.domainId.data(), 9);
    // The link part starts at 1 and takes one step per byte: 31 * 1 + 0x10 = 47, then 31 * 47 +
    // 0x11 = 1474.
    std::uint64_t l = 1;
    for (std::uint8_t b : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15}) {
        l = 31 * l + b;
    }
    // The domain's hash is folded into 17 first, then the link part is added. The arithmetic is
    // unsigned and wraps modulo 2^64.
    EXPECT_EQ(routing::GlobalLinkIdCombinedHash()(id), 31 * (17 * 31 + d) + l);
}

TEST(HashTest, EqualIdsHashEqual) {
    GlobalLinkId a{DomainId(), linkOf(0x20)};
    // b is built from other domain bytes than a, but both domains end up invalid and the links
    // match, so they have to count as equal.
    GlobalLinkId b{validDomain(0x40), linkOf(0x20)};
    b.domainId.setValid(false);
    GlobalLinkId c = sampleLinkId();
    GlobalLinkId d = sampleLinkId();
    d.domainId[8] = 0x03;  // another flag bit, same valid domain
    // These are assertions because the hash comparisons below mean nothing unless the identifiers
    // are equal.
    ASSERT_EQ(a, b);
    ASSERT_EQ(c, d);
    EXPECT_EQ(routing::GlobalLinkIdFnvHash()(a), routing::GlobalLinkIdFnvHash()(b));
    EXPECT_EQ(routing::GlobalLinkIdFnvHash()(c), routing::GlobalLinkIdFnvHash()(d));
    EXPECT_EQ(routing::GlobalLinkIdCombinedHash()(a), routing::GlobalLinkIdCombinedHash()(b));
    EXPECT_EQ(routing::GlobalLinkIdCombinedHash()(c), routing::GlobalLinkIdCombinedHash()(d));

    // A lookup needs hash and equality to agree: b must find a, and d must find c.
    std::unordered_set<GlobalLinkId, routing::GlobalLinkIdFnvHash> ids{a, c};
    EXPECT_EQ(ids.count(b), 1u);
    EXPECT_EQ(ids.count(d), 1u);
}

}  // namespace
}}  // namespace idtypes::test
}}}}}  // namespace zel::nav::middleware::interface::types
