/*
 * Answers both lane lookups without a result, a null pointer or an empty vector, and leaves the
 * caller's lane type output unwritten.
 */
#include "hybridmap/sdk/KIROQueries.h"

namespace hybridmap {

mwq::types::lane::LinkLaneInfo::SharedPtr KIROLaneQuery::getLaneInfo(
    const mwq::types::common::DirectedRoadFeatureId& /*roadFeatureId*/, mwq::types::lane::HDLaneType* /*hdType*/)
{
    return nullptr;
}

std::vector<mwq::types::lane::LinkLaneInfo::SharedPtr> KIROLaneQuery::getLaneInfos(
    const mwq::types::common::DirectedRoadFeatureId& /*directedLinkId*/, mwq::types::lane::HDLaneType* /*hdType*/)
{
    return {};
}

}  // namespace hybridmap
