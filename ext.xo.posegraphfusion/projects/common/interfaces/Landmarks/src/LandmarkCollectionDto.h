// The view of a serialised landmark collection: a 4-byte version header, the table and six
// arrays (lines, points, polylines, the polylines' points, corners, planes) in one buffer.
#pragma once

#include "LandmarkPlainStructs.h"
#include "util/MediaArrayNEx.h"
#include "util/VarSizeMediaNEx.h"

namespace TavinInterfaces {

class LandmarkCollectionDto : public util::VarSizeMediaNEx<util::MediaBaseDataNEx> {
public:
    /// The six arrays, invalid until sized or attached.
    LandmarkCollectionDto();

    util::MediaArrayNEx<LineLandmarkPlainStruct> lines;
    util::MediaArrayNEx<PointLandmarkPlainStruct> points;
    util::MediaArrayNEx<PolylineLandmarkPlainStruct> polylines;
    util::MediaArrayNEx<point2DWithCov> polylinePoints;
    util::MediaArrayNEx<CornerLandmarkPlainStruct> corners;
    util::MediaArrayNEx<PlaneLandmarkPlainStruct> planes;
};

}  // namespace TavinInterfaces
