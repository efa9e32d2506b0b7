/*
 * Writes one time into several time fields of a record, so that they agree.
 */
#include "egoconversions/SampleTimes.h"

namespace pos::egoconversions {

using egodata::TEgoData;

// Does not touch the auxiliary times, which therefore stay 0 in a zeroed record.
void setSampleTimes(TEgoData& e, std::int64_t t)
{
    e.timeStamp = t;
    e.validityTime = t;
    e.covarianceTime = t;
    e.varianceTime = t;
}

void setAllSampleTimes(TEgoData& e, std::int64_t t)
{
    setSampleTimes(e, t);
    e.firstAuxiliaryTime = t;
    e.secondAuxiliaryTime = t;
}

}  // namespace pos::egoconversions
