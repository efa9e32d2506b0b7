// An absolute pose (UTM easting, northing, heading in [0, 2pi)) and whether its heading carries
// information.
#pragma once

#include "NormalizedEstimate.h"

namespace goc {

class AbsPoseEstimate : public BaseEstimateNorm0To2Pi {
public:
    using BaseEstimateNorm0To2Pi::BaseEstimateNorm0To2Pi;
    AbsPoseEstimate() = default;

    bool isHeadingValid() const { return headingValid; }
    void setHeadingValid(bool value) { headingValid = value; }

protected:
    bool headingValid = true;  ///< takes no part in equality
};

}  // namespace goc
