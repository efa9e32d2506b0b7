// IPositionInput: turns a cycle's position samples into the predicted position of lane matching.
#pragma once

#include "lanematching/LaneMatchRecords.h"
#include "lanematching/core/position_input/SourcePosition.h"

namespace zel::nav::sdk::positioning::lanematching::core::position_input {

class IPositionInput {
public:
    virtual ~IPositionInput() = default;

    virtual void setLaneMatchResult(const LaneMatchResult& result) = 0;
    virtual void addSource1Position(const SourcePosition& sample) = 0;
    virtual void addSource2Position(const SourcePosition& sample) = 0;
    virtual void addSource3Position(const SourcePosition& sample) = 0;
    /// Stores the sample and does nothing else.
    virtual void setSource3Position(const SourcePosition& sample) = 0;
    virtual void setSource1Position(const SourcePosition& sample) = 0;
    /// The output when it is new since the last call, else none.
    virtual const PredictedPosition* takeNewPosition() = 0;
    /// The stored result while it is recent at t and has a position, else the default result.
    virtual LaneMatchResult getRecentLaneMatchResult(int64_t t) const = 0;

protected:
    IPositionInput() = default;
    IPositionInput(const IPositionInput&) = default;
    IPositionInput& operator=(const IPositionInput&) = default;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::position_input
