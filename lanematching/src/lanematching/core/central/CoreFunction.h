// CoreFunction: builds a cycle's ortho line and crossing lists and decides how the cycle goes on.
#pragma once

#include <memory>

#include "lanematching/core/central/CoreFunctionParams.h"
#include "lanematching/core/central/ICoreFunction.h"
#include "lanematching/core/dlm/IDataProvider.h"
#include "lanematching/core/ortho_intersection/BvLineCalculator.h"
#include "lanematching/core/ortho_intersection/MapIntersectionInfoFactory.h"

namespace zel::nav::sdk::positioning::lanematching::core::central {

// Runs the calculation step on a frame it does not change: a fresh details record is prepared,
// filled with the ortho line and both crossing lists, and then given the status that steers the
// rest of the cycle. The matching itself happens elsewhere, on the returned record.
class CoreFunction : public ICoreFunction {
public:
    CoreFunction(const CoreFunctionParams& params, const dlm::IDataProvider& provider);
    CoreFunction(const CoreFunction&) = delete;
    CoreFunction& operator=(const CoreFunction&) = delete;

    LaneMatchDetails calculate(const LaneMatchFrame& frame) override;
    bool hasSpreadCameraLines(const LaneMatchDetails& details) const override;
    LaneMatchDetails initDetails(const LaneMatchResult& result, const PredictedPosition& position) const override;
    void fillDetails(const LaneMatchFrame& frame, LaneMatchDetails& details) override;

private:
    // A copy, so later changes to the caller's parameters have no effect.
    CoreFunctionParams m_params;
    // Both calculators are owned exclusively, which fits the deleted copy operations.
    std::unique_ptr<ortho_intersection::BvLineCalculator> m_bvLines;
    std::unique_ptr<ortho_intersection::MapIntersectionInfoFactory> m_mapCrossings;
};

}  // namespace zel::nav::sdk::positioning::lanematching::core::central
