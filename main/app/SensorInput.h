// One sensor input of the pose graph: the ring of its records, its filter chain and the ring of the
// records' ages, kept together as the consumer and the pose-graph thread use them.
#pragma once

#include "egodata/TEgoData.h"
#include "rings/SampleAgeRing.h"
#include "rings/SampleRing.h"

#include <cstdint>
#include <utility>

template <typename Chain>
class SensorInput {
public:
    /// The chain is built from `chainArguments`.
    template <typename... ChainArguments>
    explicit SensorInput(ChainArguments&&... chainArguments)
        : m_chain(std::forward<ChainArguments>(chainArguments)...)
    {
    }
    SensorInput(const SensorInput&) = delete;
    SensorInput& operator=(const SensorInput&) = delete;

    /// Keeps `record` for the pose graph, its age taken at `nowUs` (µs of the process time).
    void record(const pos::egodata::TEgoData& record, std::int64_t nowUs)
    {
        m_ages.record(record.timeStamp, nowUs);
        m_ring.push(record);
    }

    SampleRing& ring() { return m_ring; }
    Chain& chain() { return m_chain; }
    const Chain& chain() const { return m_chain; }
    SampleAgeRing& ages() { return m_ages; }

private:
    SampleRing m_ring;
    Chain m_chain;
    SampleAgeRing m_ages;
};
