// Test support of the height evaluators: a pool double of hand-made segments and a scripted
// context (candidate list, pressure record, distance, flags) with helpers to build candidates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "vptest/hostcontext.h"
#include "zel/pos/vp/pl/heightevalcontext.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplsegment.h"

namespace heighttest {

/// A link of the test network: its number, left and right node, and its properties.
struct LinkSpec {
    int link;
    int left;
    int right;
    bool elevated = false;
    bool linkType1 = false;
    bool fromLeft = true;   ///< may be driven from the left node to the right node
    bool fromRight = true;  ///< the reverse
    bool inPool = true;     ///< in the pool from the start, else loaded on request
};

VPDBId linkId(int link);

/// The pool double: segments by map id, some only loaded when a search asks for a node's links.
class TestPool {
public:
    explicit TestPool(vptest::HostContext& host) : m_Host(host) {}
    ~TestPool();

    PLSegment& add(const LinkSpec& spec);
    /// Fills every segment's successor lists from the links that share its nodes (own record
    /// included), as the node query answers them.
    void connect();
    /// Gives the segment shape points whose last one lies `i32EndHeight` cm over the left node.
    void setEndHeight(PLSegment& segment, int32_t i32EndHeight);
    PLSegment& segment(int link);

    PLSegment* find(const VPDBId& id);
    void load(PLSegment* pSegment, int iNode);
    int loads() const { return m_iLoads; }

private:
    vptest::HostContext& m_Host;
    std::map<VPDBId, std::unique_ptr<PLSegment>> m_Segments;
    std::map<VPDBId, bool> m_InPool;
    std::vector<std::unique_ptr<PLSubSeg>> m_SubSegs;
    int m_iLoads = 0;
};

class ScriptedContext : public IHeightEvalContext {
public:
    ScriptedContext();
    ~ScriptedContext() override;

    /// Appends a candidate on the link (its segment from the pool when present).
    PLOutCandidate& addCandidate(int link, int32_t i32Probability, int32_t i32Direction = 0);
    /// Removes every candidate from the list.
    void clearCandidates();
    PLOutCandidate& candidate(int32_t i);
    /// Link numbers of the list in order.
    std::vector<int> order();

    utList_o* candidates() override { return m_hList; }
    utErrList_o* errors() override { return host.errorList(); }
    bool isOnRoad() override { return onRoad; }
    VPFixedLonLat_t drPosition() override { return dr; }
    bool isBestCandExchanged() override { return exchanged; }
    void setBestCandExchanged(bool bValue) override { exchanged = bValue; }
    HeightSensorRecord pressure() override { return record; }
    double stepDistance() override { return step; }
    uint64_t cycleStamp() override { return ++stamp; }
    bool hasLevelChangeCandidate() override { return levelChange; }
    PLSegment* findSegment(const VPDBId& id) override { return pool.find(id); }
    void loadSuccessors(PLSegment* pSegment, int iNode) override { pool.load(pSegment, iNode); }

    vptest::HostContext host;
    TestPool pool{host};
    bool onRoad = true;
    VPFixedLonLat_t dr{1000000, 5000000};
    bool exchanged = false;
    HeightSensorRecord record;
    double step = 1000.0;
    uint64_t stamp = 0;
    bool levelChange = false;

private:
    utList_o* m_hList = nullptr;
    std::vector<std::unique_ptr<PLOutCandidate>> m_Candidates;
    uint32_t m_ui32Slot = 100;
};

}  // namespace heighttest
