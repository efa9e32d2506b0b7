// The R-tree of the stored links' boxes: its coordinates, points, boxes, values (a box and the
// link's database slot) and node sizes. Only the spatial index and its benchmarks include it, so
// that the R-tree's headers stay out of every unit that merely holds an index.
#pragma once

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstddef>
#include <cstdint>
#include <utility>

namespace hybridmap {

struct LinkBoxTree {
    /// x is the longitude, y the latitude, both in GeoPosition units (32-bit values). The tree's
    /// box areas and margins are differences of coordinates taken in the coordinate type, which
    /// overflow 32 bits for boxes across most of the range: the points hold them in 64 bits.
    using Coordinate = std::int64_t;
    using Point = boost::geometry::model::point<Coordinate, 2, boost::geometry::cs::cartesian>;
    using Box = boost::geometry::model::box<Point>;
    using Value = std::pair<Box, std::size_t>;
    /// Nodes of up to 16 values: with nodes of two the tree of a city's links held some 16 nodes
    /// per link (2.5 kB of memory each, ten times the nodes' own size in values) and answered a
    /// box twenty times slower.
    static constexpr std::size_t kMaxNodeValues = 16;
    static constexpr std::size_t kMinNodeValues = 4;
    using Tree =
        boost::geometry::index::rtree<Value, boost::geometry::index::quadratic<kMaxNodeValues, kMinNodeValues>>;

    Tree tree;
};

}  // namespace hybridmap
