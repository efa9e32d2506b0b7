/*
 * Passes a landmark vertex's new position on to its search grid, or names the vertex on standard
 * error and drops the move when there is none.
 */
#include "customgraphelements/LandmarkVertexInfo.h"

#include "SearchGrid.h"

#include <iostream>

namespace goc::customgraphelements {

namespace {
constexpr const char* kNoSearchGrid = "_searchGridPtr is NULL in vertex ";
}

void LandmarkVertexInfo::updateSearchGridPosition(double x, double y, std::int32_t vertexId)
{
    if (_searchGridPtr == nullptr) {
        std::cerr << kNoSearchGrid << vertexId;
        return;
    }
    _searchGridPtr->updatePosition(vertexId, x, y);
}

}  // namespace goc::customgraphelements
