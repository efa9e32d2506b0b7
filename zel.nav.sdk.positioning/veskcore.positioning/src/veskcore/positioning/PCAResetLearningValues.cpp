/*
 * Supplies one shared command object, built on first use, so queueing a clone allocates nothing.
 */
#include "veskcore/positioning/PCAResetLearningValues.h"

namespace veskcore {

PCAResetLearningValues& PCAResetLearningValues::instance()
{
    static PCAResetLearningValues shared;
    return shared;
}

IPosCmdAction* PCAResetLearningValues::clone() const
{
    return &instance();
}

}  // namespace veskcore
