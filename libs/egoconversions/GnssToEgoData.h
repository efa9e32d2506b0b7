// A GNSS position record of the GNSS client as a pose-graph sample record.
#pragma once

#include "egodata/TEgoData.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"

namespace pos::egoconversions {

/// Takes only members whose value type is PhysicalValue; the time is the record's precise local
/// time, or the synchronised time when that is not usable.
egodata::TEgoData convertGnssToEgoData(const xog::services::gnss::datatypes::DT_positions_struct& p);

}  // namespace pos::egoconversions
