// The map matcher of the evaluator tests: a PL with its fusion layer on the test road network,
// and helpers that put candidates on the network's segments.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "uterr.h"
#include "utlist.h"
#include "vptest/hostcontext.h"
#include "vpdrive/roadnetwork.h"
#include "zel/common/logging/LogBackEnd.h"
#include "zel/common/logging/LogEvent.h"
#include "zel/common/logging/LogWriter.h"
#include "zel/pos/vp/vpdiag.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vpflcb.h"
#include "zel/pos/vp/vplogger.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpplpool.h"
#include "zel/pos/vp/vpplsegment.h"

namespace evaltest {

using vpdrive::RoadNetwork;

// Sets up a map matcher joined to a fusion layer on the test road network, so that evaluators can
// be run on hand-placed candidates. A test fetches pool segments with seg(), writes them into
// existing list records with place(), runs the evaluator and then looks at the list order, the
// error records or the log. The fusion layer is created before the map matcher and destroyed after
// it. VPLogCapture is independent of the fixture and swaps itself into the VP logger for as long
// as it lives.
class EvaluatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        network.setSegmentAdder(vpPLPoolAddPLSeg);
        network.install();
        ASSERT_EQ(0, diag.Create(&host.utilities(), "Diag"));
        ASSERT_EQ(0, vpFLCreate(&fl, &host.utilities(), &diag, nullptr));
        ASSERT_EQ(0, vpPLCreate(&pl, &host.utilities(), nullptr, nullptr));
        // The table links pl to fl, so both must have been created by now. Without a fusion layer
        // in it the height evaluators do not run.
        const FLCallBacks table = vpFLMakeCallBacks(&fl);
        ASSERT_EQ(0, pl.SetFLCallbacks(&table, 0));
        // No matching has run yet, so the on-road state is set by hand.
        pl.onOffRoad.IsOnRoad = 1;
    }
    void TearDown() override
    {
        // Records taken out by keepEntries() go back first, so that vpPLDestroy() finds them in
        // the list again.
        for (void* pItem : m_Removed) {
            EXPECT_GE(utListInsertHandle(pl.hPOCandidates, -1, pItem), 0);
        }
        EXPECT_EQ(0, vpPLDestroy(&pl));
        EXPECT_EQ(0, vpFLDestroy(&fl));
    }

    PLOutCandidate* candidate(int32_t i)
    {
        // Positions in the list count from 1. A failed lookup is only reported here and does not
        // stop the test, so i must be an existing entry.
        void* p = nullptr;
        EXPECT_GE(utListGetItem(pl.hPOCandidates, i, &p), 0);
        return static_cast<PLOutCandidate*>(p);
    }
    /// The pool segment of a network link.
    PLSegment* seg(int link)
    {
        int32_t hint = 0;
        PLSegment* s = nullptr;
        EXPECT_EQ(0, vpPoolFindOrAddPLSeg(&pl, &hint, &s, VPDBId(RoadNetwork::linkId(link))));
        return s;
    }
    /// Entry i holds a candidate on the segment, heading along it.
    PLOutCandidate* place(int32_t i, PLSegment* s, int32_t prob, int32_t direction = 0, int32_t dist = 1000)
    {
        // Overwrites the record already at entry i and inserts nothing, so the list keeps its
        // length and fields not set below keep their earlier values. After an exchange entry i may
        // be another record than before.
        PLOutCandidate* c = candidate(i);
        c->state = 1;
        c->segment = s;
        c->segmentID = VPDBId(s->linkId);
        c->segmentLength = s->length;
        c->Probability = prob;
        c->Direction = direction;
        c->DistFromLeftNode = dist;
        // Equal headings, 90 degrees in thousandths, so a candidate has no heading disadvantage
        // unless a test changes one.
        c->HeadingFromSegment = 90000;
        c->HeadingFromFL = 90000;
        c->speedFromFL = 1000;
        // Every placed candidate gets this same position near node 1; it does not follow the
        // segment or dist.
        c->position[0] = RoadNetwork::node(1).lon + 100;
        c->position[1] = RoadNetwork::node(1).lat;
        return c;
    }
    /// The records of the list in their order.
    std::vector<PLOutCandidate*> order(int32_t n)
    {
        std::vector<PLOutCandidate*> v;
        for (int32_t i = 1; i <= n; ++i) {
            // The pointers are a snapshot: compared with a later one, they show which records
            // moved.
            v.push_back(candidate(i));
        }
        return v;
    }

    /// Some error record of the engine's list carries the text, as its message or a trace.
    bool recorded(const std::string& text) const
    {
        utErrList_o* hErr = host.errorList();
        const int32_t n = utErrGetCount(hErr);
        // Error entries count from 0, while the trace list below counts from 1 up to and including
        // its size.
        for (int32_t i = 0; i < n; ++i) {
            int32_t i32Code = 0;
            utErrRecord_t* pRecord = nullptr;
            if (utErrGetCode(hErr, i, &i32Code) < 0 || utErrGetRecord(hErr, i32Code, &pRecord) < 0) {
                continue;
            }
            // The whole text must match, not a part of it. The null test comes first because a
            // std::string must not be compared with a null pointer.
            if (pRecord->pszMessage != nullptr && text == pRecord->pszMessage) {
                return true;
            }
            // A record without a trace list counts as having no traces.
            const int32_t t = pRecord->hTraces != nullptr ? utListSize(pRecord->hTraces) : 0;
            for (int32_t k = 1; k <= t; ++k) {
                void* pItem = nullptr;
                if (utListGetItem(pRecord->hTraces, k, &pItem) >= 0 &&
                    static_cast<utErrTraceEntry_t*>(pItem)->pszMessage != nullptr &&
                    text == static_cast<utErrTraceEntry_t*>(pItem)->pszMessage) {
                    return true;
                }
            }
        }
        return false;
    }

    /// The list keeps its first n entries (the others return at the end of the test).
    void keepEntries(int32_t n)
    {
        while (utListSize(pl.hPOCandidates) > n) {
            void* pItem = nullptr;
            // Each removal moves the rest up, so position n + 1 is always the next to go: with 5
            // entries and n = 1, position 2 is removed four times. A failed removal leaves the
            // function, which keeps the loop from running forever.
            ASSERT_GE(utListRemoveItem(pl.hPOCandidates, n + 1, &pItem), 0);
            m_Removed.push_back(pItem);
        }
    }

    // Declared first and so destroyed last, because diag, fl and pl are created with its
    // utilities.
    vptest::HostContext host;
    RoadNetwork network;
    VPDiag diag;
    FL fl;
    PL pl{nullptr};

private:
    std::vector<void*> m_Removed;
};

/// Collects the messages of the VP logger while alive, with every level enabled.
class VPLogCapture {
public:
    VPLogCapture() : m_pSink(std::make_shared<Sink>())
    {
        const auto& writer = zel::pos::vp::vpLoggerInstance().getLogger().getWriter();
        // Saved before the sink is added, so the list to restore does not contain the sink.
        m_Saved = writer->getBackEnds();
        writer->addBackEnd(m_pSink, zel::common::logging::LogLevel::All);
    }
    ~VPLogCapture()
    {
        const auto& writer = zel::pos::vp::vpLoggerInstance().getLogger().getWriter();
        // Drops the sink along with all other back ends, then puts the saved ones back with their
        // levels. Captures that overlap must therefore end in reverse order of their creation.
        writer->clearBackEnds();
        for (const auto& entry : m_Saved) {
            writer->addBackEnd(entry.first, entry.second);
        }
    }
    // A copy would restore the back ends a second time when destroyed, and could end the capture
    // early.
    VPLogCapture(const VPLogCapture&) = delete;
    VPLogCapture& operator=(const VPLogCapture&) = delete;

    const std::vector<std::string>& messages() const { return m_pSink->messages; }
    void clear() { m_pSink->messages.clear(); }
    /// The number of messages that hold the text.
    size_t count(const std::string& text) const
    {
        size_t n = 0;
        for (const std::string& m : messages()) {
            // Counts messages, not occurrences: a message that holds the text twice adds 1.
            n += m.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    struct Sink : zel::common::logging::LogBackEnd {
        // Only the message text is kept, so tests cannot tell levels apart.
        void log(const zel::common::logging::LogEvent& event) override { messages.push_back(event.message); }
        void write(const std::string&) override {}
        void close() override {}
        std::vector<std::string> messages;
    };

    std::shared_ptr<Sink> m_pSink;
    std::vector<zel::common::logging::LogWriter::Entry> m_Saved;
};

}  // namespace evaltest
