// The height evaluators' pool double and scripted context.
#include "vptest/heightevaldouble.h"

#include <stdexcept>

#include "utlist.h"
#include "vpdrive/roadnetwork.h"

namespace heighttest {

namespace {

// The test keeps the items; the list only holds them.
int heightEvalKeepItem(utList_o*, utMem_o*, void*, void*)
{
    return 0;
}

// Throws instead of returning null, so callers can insert without a check. The caller owns the
// list and has to destroy it.
utList_o* heightEvalList(vptest::HostContext& host)
{
    utList_o* hList = nullptr;
    if (utListCreate(&hList, &host.utilities(), 32, 0, nullptr, nullptr, nullptr, nullptr, heightEvalKeepItem) < 0) {
        throw std::runtime_error("utListCreate failed");
    }
    return hList;
}

}  // namespace

VPDBId linkId(int link)
{
    return VPDBId(vpdrive::RoadNetwork::linkId(link));
}

// The segments do not release their shape point lists, so this does. It happens in the body, while
// the points in m_SubSegs and the host's memory object still exist.
TestPool::~TestPool()
{
    for (auto& entry : m_Segments) {
        if (entry.second->subSegList != nullptr) {
            (void)utListDestroy(entry.second->subSegList);
        }
    }
}

// Registers the segment even when it starts outside the pool; inPool only decides whether find()
// shows it. The returned reference survives further adds because the map holds pointers, but
// adding the same link again replaces the segment and ends the old reference.
PLSegment& TestPool::add(const LinkSpec& spec)
{
    auto s = std::make_unique<PLSegment>();
    s->linkId = vpdrive::RoadNetwork::linkId(spec.link);
    s->nodeId[PL_NODE_LEFT] = vpdrive::RoadNetwork::nodeId(spec.left);
    s->nodeId[PL_NODE_RIGHT] = vpdrive::RoadNetwork::nodeId(spec.right);
    s->elevationType3 = spec.elevated ? 1 : 0;
    s->isType1 = spec.linkType1 ? 1 : 0;
    s->allowedLeftToRight = spec.fromLeft ? 1 : 0;
    s->allowedRightToLeft = spec.fromRight ? 1 : 0;
    s->length = 5000;
    const VPDBId id = linkId(spec.link);
    m_InPool[id] = spec.inPool;
    // Taken before the move, which leaves s null.
    PLSegment& ref = *s;
    m_Segments[id] = std::move(s);
    return ref;
}

// Call it after the last add(), since links added later are missing from the lists. Clearing first
// makes it repeatable. With link 1 between nodes 1 and 2 and link 2 between nodes 2 and 3, the
// list of link 1 at node 2 holds both links.
void TestPool::connect()
{
    for (auto& entry : m_Segments) {
        PLSegment& s = *entry.second;
        for (int node = 0; node < 2; ++node) {
            s.succInfo[node].clear();
            for (const auto& other : m_Segments) {
                const PLSegment& o = *other.second;
                if (o.nodeId[0] == s.nodeId[node] || o.nodeId[1] == s.nodeId[node]) {
                    SuccessorInfo r;
                    r.linkId = other.first;
                    r.node1Id = o.nodeId[0];
                    r.node2Id = o.nodeId[1];
                    // The flags follow the neighbour's own node order, left node first, whichever
                    // of its ends touches this segment.
                    r.passableFromNode1 = o.allowedLeftToRight;
                    r.passableFromNode2 = o.allowedRightToLeft;
                    s.succInfo[node].push_back(r);
                }
            }
        }
    }
}

void TestPool::setEndHeight(PLSegment& segment, int32_t i32EndHeight)
{
    if (segment.subSegList == nullptr) {
        segment.subSegList = heightEvalList(m_Host);
    }
    // Each point is allocated on its own, so the addresses held by the list stay valid when
    // m_SubSegs grows. A second call appends another pair, and its end height becomes the last
    // one.
    for (int32_t h : {0, i32EndHeight}) {
        m_SubSegs.push_back(std::make_unique<PLSubSeg>());
        m_SubSegs.back()->height = h;
        (void)utListInsertHandle(segment.subSegList, -1, m_SubSegs.back().get());
    }
}

// Ignores the pool flag, unlike find(), so a test can reach a segment that is not loaded yet; an
// unknown link throws std::out_of_range.
PLSegment& TestPool::segment(int link)
{
    return *m_Segments.at(linkId(link));
}

PLSegment* TestPool::find(const VPDBId& id)
{
    const auto it = m_Segments.find(id);
    // The flag is read only once the segment is known, so looking up a foreign id adds no entry to
    // m_InPool.
    return it != m_Segments.end() && m_InPool[id] ? it->second.get() : nullptr;
}

void TestPool::load(PLSegment* pSegment, int iNode)
{
    // Counts every request, including those that bring in nothing new.
    ++m_iLoads;
    for (const SuccessorInfo& r : pSegment->succInfo[iNode]) {
        // Successors without a segment in this double are skipped, so a flag is not set for a link
        // that find() could not return.
        if (m_Segments.count(r.linkId) != 0) {
            m_InPool[r.linkId] = true;
        }
    }
}

// The list can be created in the initialiser because host is declared before m_hList and so is
// already built.
ScriptedContext::ScriptedContext() : m_hList(heightEvalList(host))
{
    record.valid = 1;
}

// Destroys the list in the body, before the candidates it points to and the host it was created
// with.
ScriptedContext::~ScriptedContext()
{
    (void)utListDestroy(m_hList);
}

PLOutCandidate& ScriptedContext::addCandidate(int link, int32_t i32Probability, int32_t i32Direction)
{
    auto c = std::make_unique<PLOutCandidate>();
    c->state = 1;
    c->segmentID = linkId(link);
    // Looked up once, here: it is null for a link outside the pool, and a later load() does not
    // fill it in.
    c->segment = pool.find(c->segmentID);
    c->Probability = i32Probability;
    c->Direction = i32Direction;
    c->HeadingFromFL = 90000;
    c->HeadingFromSegment = 90000;
    c->position[0] = dr.i32Lon;
    c->position[1] = dr.i32Lat;
    c->slot.slotType = SLOT_SLOTTMP;
    // Incremented before use, so the first candidate gets slot 101 and no two candidates of a
    // context share a number.
    c->slot.slotId = ++m_ui32Slot;
    c->slot.mapRelativeHeight = 0;
    (void)utListInsertHandle(m_hList, -1, c.get());
    m_Candidates.push_back(std::move(c));
    return *m_Candidates.back();
}

void ScriptedContext::clearCandidates()
{
    void* pItem = nullptr;
    // Only the list is emptied. m_Candidates keeps the objects, so references from addCandidate()
    // stay usable, and slot numbers go on from the last one.
    while (utListSize(m_hList) > 0) {
        (void)utListRemoveItem(m_hList, 1, &pItem);
    }
}

PLOutCandidate& ScriptedContext::candidate(int32_t i)
{
    // Positions count from 1, as in order(); a null result becomes an exception so that the
    // reference is always real.
    PLOutCandidate* c = vpHeightEvalCandidate(m_hList, i);
    if (c == nullptr) {
        throw std::out_of_range("no candidate");
    }
    return *c;
}

std::vector<int> ScriptedContext::order()
{
    std::vector<int> links;
    for (int32_t i = 1; i <= utListSize(m_hList); ++i) {
        // Takes byte 5 of the id as the link number, which ties this to the byte layout of
        // RoadNetwork::linkId().
        links.push_back(candidate(i).segmentID.linkId.data()[5]);
    }
    return links;
}

}  // namespace heighttest
