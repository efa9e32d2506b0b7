// The metadata of a landmark vertex: the vertex metadata, the search grid told of its moves, its
// observation count and its landmark values.
#pragma once

#include "customgraphelements/ZavVertexInfo.h"

#include <Eigen/Core>

#include <cstdint>

class SearchGrid;

namespace goc::customgraphelements {

struct LandmarkVertexInfo : public ZavVertexInfo {
    SearchGrid* _searchGridPtr = nullptr;  ///< borrowed
    std::int32_t observationCount = 0;
    Eigen::Matrix2d landmarkMatrix = Eigen::Matrix2d::Zero();
};

}  // namespace goc::customgraphelements
