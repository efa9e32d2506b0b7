// The metadata of a landmark vertex: the vertex metadata, the search grid told of its moves, its
// observation count and its landmark values.
#pragma once

#include "customgraphelements/ZavVertexInfo.h"

#include <Eigen/Core>

#include <cstdint>

class SearchGrid;

namespace goc::customgraphelements {

struct LandmarkVertexInfo : public ZavVertexInfo {
    /// Borrowed; told of the vertex's moves.
    void setSearchGrid(SearchGrid* grid) { _searchGridPtr = grid; }
    void incrementObservations() { ++observationCount; }
    void decrementObservations() { --observationCount; }
    std::int32_t getNumObservations() const { return observationCount; }
    /// Reports the vertex's new position to the grid; without a grid, complains on standard error.
    void updateSearchGridPosition(double x, double y, std::int32_t vertexId);

    SearchGrid* _searchGridPtr = nullptr;  ///< borrowed
    std::int32_t observationCount = 0;
    Eigen::Matrix2d landmarkMatrix = Eigen::Matrix2d::Zero();
};

}  // namespace goc::customgraphelements
