// The fixed record forms of the five landmark kinds: the elements of a serialised collection.
#pragma once

#include "Landmark.h"
#include "LandmarkPoint.h"

#include <cstdint>

namespace TavinInterfaces {

struct PointLandmarkPlainStruct {
    LandmarkPlainStruct landmark;
    point2DWithCov point;
    double radius;
};

struct LineLandmarkPlainStruct {
    LandmarkPlainStruct landmark;
    point2DWithCov start;
    point2DWithCov end;
    double width;
};

/// The points lie in a separate array; firstPointIndex is where this polyline's begin.
struct PolylineLandmarkPlainStruct {
    LandmarkPlainStruct landmark;
    double width;
    std::uint32_t numberOfPoints;
    std::uint32_t firstPointIndex;
};

struct CornerLandmarkPlainStruct {
    LandmarkPlainStruct landmark;
    point2DWithCov corner;
    point2DWithCov firstPoint;
    point2DWithCov secondPoint;
};

struct PlaneLandmarkPlainStruct {
    LandmarkPlainStruct landmark;
    point2DWithCov firstPoint;
    point2DWithCov secondPoint;
};

static_assert(sizeof(PointLandmarkPlainStruct) == 112, "the record layout is fixed");
static_assert(sizeof(LineLandmarkPlainStruct) == 160, "the record layout is fixed");
static_assert(sizeof(PolylineLandmarkPlainStruct) == 72, "the record layout is fixed");
static_assert(sizeof(CornerLandmarkPlainStruct) == 200, "the record layout is fixed");
static_assert(sizeof(PlaneLandmarkPlainStruct) == 152, "the record layout is fixed");

}  // namespace TavinInterfaces
