// How a chosen GNSS position record is completed from the record of the other kind: gaps and
// values that are not physical measurements are filled from the other record's measurements.
#pragma once

#include "xog/services/gnss/datatypes/DT_positions_struct.h"

namespace gnssClient {

/// Takes positionType and messageCounter when `chosen` lacks them, and each of the 21
/// value/companion pairs when `other` holds a measurement (companion 4) and `chosen` does not.
void mergePositionRecords(xog::services::gnss::datatypes::DT_positions_struct& chosen,
                          const xog::services::gnss::datatypes::DT_positions_struct& other);

}  // namespace gnssClient
