// The landmark collection: its serialised layout, reading it back, the refused buffers, the
// version checks and the reuse of a view.
#include "LandmarkCollection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

namespace TavinInterfaces {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using Bytes = std::vector<std::uint8_t>;

// Follows the order that writing needs: computeDtoSize sizes the view and gives the buffer length,
// then fillDto writes. The view is new on each call because a used one keeps its old sizes.
Bytes serialise(const LandmarkCollection& collection)
{
    LandmarkCollectionDto dto;
    Bytes buffer(collection.computeDtoSize(dto));
    EXPECT_TRUE(collection.fillDto(dto, buffer.data()));
    return buffer;
}

std::uint32_t word(const Bytes& buffer, std::size_t offset)
{
    std::uint32_t value = 0;
    // Copying bytes lets the offset be unaligned; the value is taken in the byte order of the
    // machine.
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

void putWord(Bytes& buffer, std::size_t offset, std::uint32_t value)
{
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

/// The six (offset, size) entries of the table.
std::vector<std::pair<std::uint32_t, std::uint32_t>> table(const Bytes& buffer)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    for (std::size_t i = 0; i < 6; ++i) {
        // The table starts behind the 4 version bytes, with 8 bytes per entry: entry 2 has its
        // offset at byte 20 and its size at byte 24.
        entries.emplace_back(word(buffer, 4 + 8 * i), word(buffer, 8 + 8 * i));
    }
    return entries;
}

PolylineLandmark polyline(const std::vector<std::pair<double, double>>& points, double width)
{
    // Starts without room, so the growth of the array is exercised as well.
    PolylineLandmark line(0);
    for (const auto& [x, y] : points) {
        // The covariance depends on the point, (3, 4) giving 3.5 and 4.25 on the diagonal, so that
        // points or diagonal values mixed up in reading would show. The diagonal is positive for
        // coordinates that are not negative, as used here.
        line.addPoint(x, y, {0.5 + x, 0.0, 0.0, 0.25 + y});
    }
    line.setWidth(width);
    return line;
}

TEST(LandmarkCollection, AnEmptyCollectionIsHeaderAndZeroTable)
{
    const Bytes buffer = serialise(LandmarkCollection());
    // 4 version bytes and 6 table entries of 8 bytes make 52.
    ASSERT_EQ(buffer.size(), 52u);
    EXPECT_THAT(Bytes(buffer.begin(), buffer.begin() + 4), ElementsAre(0, 0, 4, 0));
    EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.end()), Bytes(48, 0));
    EXPECT_EQ(LandmarkCollection().getVersion(), std::make_pair(0, 4));
}

TEST(LandmarkCollection, APointAndATwoPointPolylineLayOutTheirArrays)
{
    LandmarkCollection collection;
    collection.getPointLandmarks().emplace_back(1.0, 2.0, 0.5);
    collection.getPolylineLandmarks().push_back(polyline({{0, 0}, {1, 1}}, 0.2));
    const Bytes buffer = serialise(collection);
    // 52 for header and table, 112 for the point landmark, 72 for the polyline and 2 x 48 for its
    // points.
    ASSERT_EQ(buffer.size(), 332u);
    using Entry = std::pair<std::uint32_t, std::uint32_t>;
    // Offsets count from the end of the table, byte 52. The polyline's points have an entry of
    // their own behind the polyline records. An empty kind has size 0 and the offset its array
    // would start at, hence 280 for the last two.
    EXPECT_THAT(table(buffer), ElementsAre(Entry{0, 0}, Entry{0, 112}, Entry{112, 72}, Entry{184, 96},
                                           Entry{280, 0}, Entry{280, 0}));
    PolylineLandmarkPlainStruct record;
    // The polyline record follows the single point landmark of 112 bytes.
    std::memcpy(&record, buffer.data() + 52 + 112, sizeof record);
    EXPECT_EQ(record.numberOfPoints, 2u);
    EXPECT_EQ(record.firstPointIndex, 0u);
    EXPECT_DOUBLE_EQ(record.width, 0.2);
}

TEST(LandmarkCollection, EveryKindReadsBackAsWritten)
{
    LandmarkCollection collection;
    // Only the start gets a covariance, so exchanged ends would be noticed.
    collection.getLineLandmarks().emplace_back(LandmarkPoint(0, 0, {1, 0, 0, 1}), LandmarkPoint(3, 4), 0.3);
    // The common fields get values that differ from each other, so that one read from another's
    // place fails a check below.
    PointLandmark pole(10.5, 52.25, {0.25, 0, 0, 0.25}, 0.1);
    pole.setId(7);
    pole.setTimestamp(42);
    pole.setType(POLE);
    pole.setBelief(0.5);
    pole.setRefPos({48.1, 11.6, 500});
    pole.setCoordinateFormat(ENU);
    collection.getPointLandmarks().push_back(pole);
    // Two polylines of different length, because both store their points in one shared array and
    // the second has to start where the first ends.
    collection.getPolylineLandmarks().push_back(polyline({{0, 0}, {3, 4}, {3, 8}}, 0.15));
    collection.getPolylineLandmarks().push_back(polyline({{5, 5}, {6, 7}}, 0.25));
    collection.getCornerLandmarks().emplace_back(LandmarkPoint(1, 1), LandmarkPoint(2, 1), LandmarkPoint(1, 2));
    collection.getPlaneLandmarks().emplace_back(LandmarkPoint(7, 7, {2, 0, 0, 2}), LandmarkPoint(8, 8));

    const Bytes buffer = serialise(collection);
    PolylineLandmarkPlainStruct first;
    PolylineLandmarkPlainStruct second;
    // Table entry 2 describes the polyline records; the second record lies 72 bytes behind the
    // first.
    std::memcpy(&first, buffer.data() + 52 + word(buffer, 4 + 8 * 2), sizeof first);
    std::memcpy(&second, buffer.data() + 52 + word(buffer, 4 + 8 * 2) + 72, sizeof second);
    EXPECT_EQ(first.firstPointIndex, 0u);
    EXPECT_EQ(first.numberOfPoints, 3u);
    // The first line's 3 points take indices 0 to 2.
    EXPECT_EQ(second.firstPointIndex, 3u);
    EXPECT_EQ(second.numberOfPoints, 2u);

    const LandmarkCollection back(buffer.data(), buffer.size());
    ASSERT_EQ(back.getLineLandmarks().size(), 1u);
    ASSERT_EQ(back.getPointLandmarks().size(), 1u);
    ASSERT_EQ(back.getPolylineLandmarks().size(), 2u);
    ASSERT_EQ(back.getCornerLandmarks().size(), 1u);
    ASSERT_EQ(back.getPlaneLandmarks().size(), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
        const PolylineLandmark& a = collection.getPolylineLandmarks()[i];
        const PolylineLandmark& b = back.getPolylineLandmarks()[i];
        ASSERT_EQ(a.getNumberOfPoints(), b.getNumberOfPoints());
        // Exact comparison fits here, since doubles are stored in binary and nothing is rounded on
        // the way.
        EXPECT_EQ(a.getWidth(), b.getWidth());
        for (std::uint32_t j = 0; j < a.getNumberOfPoints(); ++j) {
            EXPECT_EQ(a.getLandmarkPoint(j), b.getLandmarkPoint(j)) << i << " " << j;
        }
    }
    const PointLandmark& p = back.getPointLandmarks()[0];
    EXPECT_EQ(p.getId(), 7);
    EXPECT_EQ(p.getTimestamp(), 42);
    EXPECT_EQ(p.getType(), POLE);
    EXPECT_EQ(p.getBelief(), 0.5);
    EXPECT_EQ(p.getRefPos(), (RefPos{48.1, 11.6, 500}));
    EXPECT_EQ(p.getCoordinateFormat(), ENU);
    EXPECT_EQ(p.getLandmarkPoint(), pole.getLandmarkPoint());
    EXPECT_EQ(p.getRadius(), 0.1);
    EXPECT_EQ(back.getLineLandmarks()[0].getCovariances(), collection.getLineLandmarks()[0].getCovariances());
    EXPECT_EQ(back.getCornerLandmarks()[0].getFirstPoint(), collection.getCornerLandmarks()[0].getFirstPoint());
    EXPECT_EQ(back.getPlaneLandmarks()[0].getPointPair(), collection.getPlaneLandmarks()[0].getPointPair());
    // Writing again must give the same bytes, which also covers stored fields not compared one by
    // one above.
    EXPECT_EQ(serialise(back), buffer);
}

TEST(LandmarkCollection, HandMadeRecordsGoThroughThePlainStructRules)
{
    LandmarkCollection collection;
    collection.getPointLandmarks().emplace_back(1.0, 2.0, 0.5);
    collection.getPointLandmarks().emplace_back(3.0, 4.0, 0.5);
    Bytes buffer = serialise(collection);
    const double negativeRadius = -1.0;
    // Hits the radius of the second point landmark: 52 for header and table, 112 for the first
    // record, then 56 common bytes and 48 of the point.
    std::memcpy(buffer.data() + 52 + 112 + 104, &negativeRadius, sizeof negativeRadius);
    const double invalid[4] = {1, 1, 1, 1};
    // Hits the covariance of the first point landmark, behind its 56 common bytes and the 16 of x
    // and y. Four ones form a matrix with determinant 0.
    std::memcpy(buffer.data() + 52 + 56 + 16, invalid, sizeof invalid);

    CaptureStdout();
    const LandmarkCollection back(buffer.data(), buffer.size());
    const std::string output = GetCapturedStdout();
    EXPECT_THAT(output, HasSubstr("Can not set radius."));
    // The two bad values are treated differently: the radius is reported and stays 0, while the
    // covariance becomes zero without a message.
    EXPECT_EQ(output.find("Covariance is invalid."), std::string::npos);
    EXPECT_EQ(back.getPointLandmarks()[1].getRadius(), 0.0);
    EXPECT_EQ(back.getPointLandmarks()[0].getCovariance(), (Covariance2D{0, 0, 0, 0}));
}

TEST(LandmarkCollection, BuffersThatDoNotHoldTheirTableAreRefused)
{
    LandmarkCollection collection;
    collection.getPointLandmarks().emplace_back(1.0, 2.0, 0.5);
    collection.getPolylineLandmarks().push_back(polyline({{0, 0}, {1, 1}}, 0.2));
    const Bytes good = serialise(collection);

    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // The good buffer has 332 bytes, 280 of them behind the table. Offset 281 is one past that
    // end, which is refused even for an entry of size 0. A point array of 97 + 48 = 145 bytes from
    // offset 184 would end at 329. Size 111 is one short of a point landmark record. In the
    // polyline record the count lies at byte 64 and the first index at 68: first index 1 with 2
    // points needs 3 points where 2 are stored.
    const std::vector<Case> cases = {
        {"shorter than the table", [](Bytes& b) { b.resize(51); }},
        {"cut inside the arrays", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"entry beyond the buffer", [](Bytes& b) { putWord(b, 4 + 8 * 5, 281); }},
        {"size beyond the buffer", [](Bytes& b) { putWord(b, 8 + 8 * 3, 97 + 48); }},
        {"size no multiple of the record", [](Bytes& b) { putWord(b, 8 + 8 * 1, 111); }},
        {"points outside the point array", [](Bytes& b) { putWord(b, 52 + 112 + 68, 1); }},
        {"point count beyond the point array", [](Bytes& b) { putWord(b, 52 + 112 + 64, 0xFFFFFFFF); }},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so that only one thing is wrong at a time.
        Bytes buffer = good;
        c.spoil(buffer);
        CaptureStdout();
        EXPECT_THROW(
            {
                try {
                    LandmarkCollection(buffer.data(), buffer.size());
                } catch (const std::invalid_argument& e) {
                    EXPECT_STREQ(e.what(), "Can't read landmarks") << c.what;
                    // Thrown on after the text was checked, because EXPECT_THROW has to see the
                    // exception to check its type.
                    throw;
                }
            },
            std::invalid_argument)
            << c.what;
        // The printed line ends in a full stop that the exception text lacks.
        EXPECT_THAT(GetCapturedStdout(), HasSubstr(": Can't read landmarks.\n")) << c.what;
    }
    EXPECT_THROW(LandmarkCollection(nullptr, 0), std::invalid_argument);
}

TEST(LandmarkCollection, AReusedViewKeepsItsSizeUntilInvalidated)
{
    LandmarkCollection one;
    one.getPointLandmarks().emplace_back(1.0, 2.0, 0.5);
    LandmarkCollection two = one;
    two.getPointLandmarks().emplace_back(3.0, 4.0, 0.5);

    LandmarkCollectionDto dto;
    EXPECT_EQ(one.computeDtoSize(dto), 164u);
    // The view was sized for one landmark, 52 + 112 = 164, and answers that again although this
    // collection has two.
    EXPECT_EQ(two.computeDtoSize(dto), 164u);
    Bytes buffer(276);
    EXPECT_FALSE(two.fillDto(dto, buffer.data()));
    // A refused fill must not have written anything, not even the header.
    EXPECT_EQ(buffer, Bytes(276, 0));

    dto.invalidate();
    // Now sized afresh: 52 + 2 x 112 = 276.
    EXPECT_EQ(two.computeDtoSize(dto), 276u);
    EXPECT_TRUE(two.fillDto(dto, buffer.data()));
    EXPECT_FALSE(one.fillDto(dto, buffer.data()));  // counts of another collection
}

TEST(LandmarkCollection, FillingNeedsABufferAndASizedView)
{
    const LandmarkCollection collection;
    LandmarkCollectionDto dto;
    // Filled with a pattern other than zero so that any stray write would show.
    Bytes buffer(52, 0xAB);
    EXPECT_FALSE(collection.fillDto(dto, buffer.data()));
    EXPECT_EQ(buffer, Bytes(52, 0xAB));
    // With the view sized, the null buffer is the only reason left for the next refusal.
    collection.computeDtoSize(dto);
    CaptureStdout();
    EXPECT_FALSE(collection.fillDto(dto, nullptr));
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(": Can't fill data into nullptr.\n"));
}

/// A collection of another version, as an older form would make it.
class OtherVersion : public LandmarkCollection {
public:
    // Sets the minor version to 3 where the base class has 4, enough to make the two incompatible.
    OtherVersion() { m_versionMinor = 3; }
};

TEST(LandmarkCollection, CopiesAndAssignmentsNeedTheSameVersion)
{
    const OtherVersion older;
    CaptureStdout();
    EXPECT_THROW(
        {
            try {
                // Copies the base part of the derived object, so the base class copy constructor
                // makes the version check.
                LandmarkCollection copy(older);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "version mismatch of LandmarkCollections");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(": Can't copy because version mismatch of LandmarkCollections.\n"));

    LandmarkCollection target;
    target.getPointLandmarks().emplace_back(1.0, 2.0, 0.5);
    CaptureStdout();
    EXPECT_THROW(target = older, std::invalid_argument);
    EXPECT_THAT(GetCapturedStdout(), HasSubstr(": Can't assign because version mismatch of LandmarkCollections.\n"));
    // The refused assignment must leave the target's own landmark in place.
    EXPECT_EQ(target.getPointLandmarks().size(), 1u);

    LandmarkCollection same;
    same = target;
    EXPECT_EQ(same.getPointLandmarks().size(), 1u);
}

TEST(LandmarkCollection, PointsFormatsAndClearCoverEveryKind)
{
    LandmarkCollection collection;
    collection.getLineLandmarks().emplace_back(LandmarkPoint(0, 0), LandmarkPoint(1, 0), 0.0);
    collection.getCornerLandmarks().emplace_back(LandmarkPoint(5, 5), LandmarkPoint(6, 5), LandmarkPoint(5, 6));
    const std::vector<LandmarkPoint*> points = collection.getAllLandmarkPoints();
    // Two points from the line and three from the corner.
    ASSERT_EQ(points.size(), 5u);
    auto& line = collection.getLineLandmarks()[0];
    auto& corner = collection.getCornerLandmarks()[0];
    // Compares addresses, not values: the pointers must lead to the landmarks' own points, the
    // line's before the corner's and each in index order.
    EXPECT_THAT(points, ElementsAre(&line.getLandmarkPoint(0), &line.getLandmarkPoint(1),
                                    &corner.getLandmarkPoint(0), &corner.getLandmarkPoint(1),
                                    &corner.getLandmarkPoint(2)));
    // The corner's index 0 is its second constructor argument, (6, 5), not the first, (5, 5).
    EXPECT_EQ(points[2]->x(), 6.0);

    collection.setCoordinateFormat(UTM);
    EXPECT_EQ(line.getCoordinateFormat(), UTM);
    EXPECT_EQ(corner.getCoordinateFormat(), UTM);
    // The references line and corner and the pointers in points lead into the collection, so none
    // may be used after this call.
    collection.clear();
    EXPECT_TRUE(collection.getAllLandmarkPoints().empty());
}

}  // namespace
}  // namespace TavinInterfaces
