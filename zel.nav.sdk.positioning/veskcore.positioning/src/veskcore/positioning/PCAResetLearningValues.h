// The command that resets the engine's learned values.
#pragma once

#include "veskcore/positioning/IPosCmdAction.h"

namespace veskcore {

/// Stateless: every clone is the one process-wide instance, which is never freed.
class PCAResetLearningValues : public IPosCmdAction {
public:
    PCAResetLearningValues() = default;
    IPosCmdAction* clone() const override;
    void release() override {}
    void onProcessed() override {}

    /// The instance that clone hands out.
    static PCAResetLearningValues& instance();
};

}  // namespace veskcore
