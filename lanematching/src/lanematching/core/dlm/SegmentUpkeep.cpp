// Upkeep of the segment set: which segments lie ahead of or behind the current one, and which
// are dropped once their lane group has left the pool or they lost every connection.
#include <algorithm>

#include "lanematching/core/dlm/SegmentConverter.h"

namespace zel::nav::sdk::positioning::lanematching::core::dlm {

namespace {

// Both the road feature and the lane group number must agree, so a segment counts as absent when
// its road feature is still in the pool but without its lane group. An empty pool makes every
// segment absent.
bool inPool(const Segment& segment, const std::vector<LMSegment>& pool)
{
    return std::any_of(pool.begin(), pool.end(), [&](const LMSegment& lmSegment) {
        return lmSegment.roadFeatureId == segment.roadFeatureId &&
               std::any_of(lmSegment.laneGroups.begin(), lmSegment.laneGroups.end(), [&](const LMLaneGroup& group) {
                   return group.laneGroupNumber == segment.laneGroupNumber;
               });
    });
}

/// Whether some lane of `other` satisfies the test against some lane of `segment`.
template <class Test>
bool anyLanePair(const Segment& segment, const Segment& other, const Test& test)
{
    // Stops at the first pair that passes. The lane of `segment` is always the first argument of
    // the test, which the directional tests below rely on; a segment without lanes never matches.
    for (const Lane* lane : segment.lanes) {
        for (const Lane* otherLane : other.lanes) {
            if (test(*lane, *otherLane)) {
                return true;
            }
        }
    }
    return false;
}

/// Deletes the segment at `index`; the element that takes its place is next.
void eraseAt(std::vector<Segment*>& segments, std::size_t index)
{
    // The vector holds raw pointers, so the segment is deleted first and its slot removed after.
    // References to the segment are dead from here on, and a caller's loop must not advance its
    // index.
    deleteSegment(segments[index]);
    segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(index));
}

/// The neighbours of a current segment: those holding a successor of one of its lanes are ahead,
/// those holding a predecessor behind; the first matching lane of a neighbour decides.
void markNeighbours(const Segment& current, std::vector<Segment*>& segments)
{
    // Runs over all current lanes without stopping, so when two of them disagree about a
    // neighbour, the later lane overwrites the state set by the earlier one.
    for (const Lane* lane : current.lanes) {
        for (Segment* other : segments) {
            if (other == &current) {
                continue;
            }
            for (const Lane* otherLane : other->lanes) {
                if (otherLane->fromConnection == lane->toConnection) {
                    other->state = Segment::kAhead;
                    break;
                }
                if (otherLane->toConnection == lane->fromConnection) {
                    other->state = Segment::kBehind;
                    break;
                }
            }
        }
    }
}

// Spreads the ahead and behind states outward from segments that already carry them. It makes one
// pass and writes in place: a state set early in the vector is seen by segments after it, while a
// chain stored in the opposite order moves on by one link per call.
void propagateStates(std::vector<Segment*>& segments)
{
    // Here `lane` belongs to the segment being decided and `other` to a segment with a known
    // state: the segment is ahead if it starts where an ahead segment ends, and behind if it ends
    // where a behind segment starts.
    const auto leadsInto = [](const Lane& lane, const Lane& other) { return other.toConnection == lane.fromConnection; };
    const auto followsFrom = [](const Lane& lane, const Lane& other) { return other.fromConnection == lane.toConnection; };
    for (Segment* segment : segments) {
        // A current segment keeps its state whatever its neighbours are.
        if (segment->state == Segment::kCurrent) {
            continue;
        }
        for (const Segment* other : segments) {
            if (other == segment) {
                continue;
            }
            // The first neighbour in vector order that gives an answer settles the state, hence
            // the break.
            if (other->state == Segment::kAhead && anyLanePair(*segment, *other, leadsInto)) {
                segment->state = Segment::kAhead;
                break;
            }
            if (other->state == Segment::kBehind && anyLanePair(*segment, *other, followsFrom)) {
                segment->state = Segment::kBehind;
                break;
            }
        }
    }
}

// Tells whether an ahead segment still hangs on the part of the road already reached. Links to
// other ahead segments do not count, so a group of ahead segments joined only to each other is
// detached as a whole.
bool connectedToCurrentOrBehind(const Segment& segment, const std::vector<Segment*>& segments)
{
    const auto connected = [](const Lane& lane, const Lane& other) {
        return other.toConnection == lane.fromConnection || other.fromConnection == lane.toConnection;
    };
    return std::any_of(segments.begin(), segments.end(), [&](const Segment* other) {
        return other != &segment && (other->state == Segment::kCurrent || other->state == Segment::kBehind) &&
               anyLanePair(segment, *other, connected);
    });
}

}  // namespace

bool SegmentConverter::updateSegments(const std::vector<LMSegment>& pool, std::vector<Segment*>& segments,
                                      uint32_t timeStamp)
{
    // Taken before any removal, so the return value also covers what maintainSegments drops.
    const std::size_t before = segments.size();
    std::vector<GlobalRoadFeatureId> gone;
    for (std::size_t i = 0; i < segments.size();) {
        Segment& segment = *segments[i];
        const bool present = inPool(segment, pool);
        if (!present) {
            // The id is stored by value and outlives the segment. Current and ahead segments are
            // recorded too although they stay in the list, and one id can appear several times.
            gone.push_back(segment.roadFeatureId);
        }
        // Marking comes before the removal test and acts on the whole list, so segments later in
        // the vector are tested with their new state, while earlier ones were tested with their
        // old one.
        if (segment.state == Segment::kCurrent) {
            markNeighbours(segment, segments);
        }
        // Leaving the pool is enough to drop a segment only when it is behind.
        if (!present && segment.state == Segment::kBehind) {
            eraseAt(segments, i);
        } else {
            ++i;
        }
    }

    (void)maintainSegments(segments, gone, timeStamp);
    return segments.size() < before;
}

bool SegmentConverter::maintainSegments(std::vector<Segment*>& segments, const std::vector<GlobalRoadFeatureId>& gone,
                                        uint32_t timeStamp)
{
    const std::size_t before = segments.size();
    // States are spread first because both removal loops below decide by them.
    propagateStates(segments);

    for (std::size_t i = 0; i < segments.size();) {
        Segment& segment = *segments[i];
        for (const GlobalRoadFeatureId& roadFeature : gone) {
            // Repeats until the removal reports failure or no id is left, so an id held more than
            // once is fully taken out.
            while (segment.connectedIdCount != 0 && segment.removeConnectedId(roadFeature)) {
            }
        }
        if (segment.connectedIdCount == 0 && segment.state == Segment::kBehind) {
            eraseAt(segments, i);
        } else {
            ++i;
        }
    }

    for (std::size_t i = 0; i < segments.size();) {
        Segment& segment = *segments[i];
        // Checked against the list as it stands now, so segments removed earlier in this call no
        // longer hold others in place.
        const bool detached = segment.state == Segment::kAhead && !connectedToCurrentOrBehind(segment, segments);
        // The unsigned subtraction stays right when the clock wraps: a segment stamped 4294967291
        // and a time of 5 give an age of 10.
        if (detached && static_cast<uint32_t>(timeStamp - segment.timeStamp) > kMaxDetachedAge) {
            eraseAt(segments, i);
        } else {
            ++i;
        }
    }
    return segments.size() < before;
}

}  // namespace zel::nav::sdk::positioning::lanematching::core::dlm
