/*
 * Finds nearby identifiers by looking only at the cells around a position. Entries lie in a
 * multimap keyed by cell, and an index maps each identifier to the iterator of its entry. Multimap
 * iterators survive the insertion and removal of other entries, which is what lets the index hold
 * them. Adding, removing and moving must therefore change both containers together.
 */
#include "SearchGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

SearchGrid::SearchGrid(double cellSize) : m_cellSize(cellSize) {}

bool SearchGrid::add(std::int32_t id, double x, double y)
{
    if (m_index.count(id) != 0) {
        return false;
    }
    m_index.emplace(id, insert(id, x, y));
    return true;
}

bool SearchGrid::remove(std::int32_t id)
{
    const auto found = m_index.find(id);
    if (found == m_index.end()) {
        return false;
    }
    // The entry goes first, as its iterator is stored in the index element erased next.
    m_entries.erase(found->second);
    m_index.erase(found);
    return true;
}

bool SearchGrid::updatePosition(std::int32_t id, double x, double y)
{
    const auto found = m_index.find(id);
    if (found == m_index.end()) {
        return false;
    }
    Entry& entry = found->second->second;
    // Within the same cell the key stays right, so the entry is edited in place and keeps its rank
    // among its cell's entries.
    if (getCell(x, y) == entry.cell) {
        entry.x = x;
        entry.y = y;
        return true;
    }
    m_entries.erase(found->second);
    // The old iterator died with the erase, so the index takes the new one.
    found->second = insert(id, x, y);
    return true;
}

bool SearchGrid::getPosition(std::int32_t id, double& x, double& y) const
{
    const auto found = m_index.find(id);
    if (found == m_index.end()) {
        return false;
    }
    x = found->second->second.x;
    y = found->second->second.y;
    return true;
}

std::vector<std::int32_t> SearchGrid::getIds() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(m_index.size());
    for (const auto& [id, entry] : m_index) {
        ids.push_back(id);
    }
    return ids;
}

namespace {

/// Cell indices stop one short of the 32-bit limits, so that every cell has its eight neighbours.
constexpr double kLowestCell = static_cast<double>(std::numeric_limits<std::int32_t>::min()) + 1.0;
constexpr double kHighestCell = static_cast<double>(std::numeric_limits<std::int32_t>::max()) - 1.0;

/// The quotient truncated toward zero and held within the cell range; NaN gives cell 0.
std::int32_t cellIndex(double quotient)
{
    // Needed before the clamp, which would let NaN through to an integer conversion that is
    // undefined for it.
    if (std::isnan(quotient)) {
        return 0;
    }
    // Clamped while still a double, because converting a value outside the 32-bit range is
    // undefined; infinities end in the outermost cells.
    return static_cast<std::int32_t>(std::clamp(std::trunc(quotient), kLowestCell, kHighestCell));
}

}  // namespace

SearchGrid::Cell SearchGrid::getCell(double x, double y) const
{
    // With cell size 10, x = -3 and x = 3 both give 0 and x = -12 gives -1, so index 0 covers
    // everything between -10 and 10.
    return {cellIndex(x / m_cellSize), cellIndex(y / m_cellSize)};
}

std::array<SearchGrid::Cell, 9> SearchGrid::getNeighbourCells(const Cell& cell)
{
    std::array<Cell, 9> cells;
    std::size_t i = 0;
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            cells[i++] = {cell.first + dx, cell.second + dy};
        }
    }
    return cells;
}

double SearchGrid::distance(double x1, double y1, double x2, double y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

std::vector<std::int32_t> SearchGrid::findNeighbours(double x, double y) const
{
    return findNeighbours(x, y, m_cellSize);
}

std::vector<std::int32_t> SearchGrid::findNeighbours(double x, double y, double radius) const
{
    // The map sorts by distance, and emplace ignores a key already present. With cell size 10,
    // entries added at (1, 0) and then (-1, 0) are equally far from the origin, so a search there
    // returns only the first.
    std::map<double, std::int32_t> byDistance;
    for (const Cell& cell : getNeighbourCells(getCell(x, y))) {
        const auto [first, last] = m_entries.equal_range(cell);
        for (auto it = first; it != last; ++it) {
            const double d = distance(x, y, it->second.x, it->second.y);
            if (d <= radius) {
                byDistance.emplace(d, it->second.id);
            }
        }
    }
    std::vector<std::int32_t> ids;
    ids.reserve(byDistance.size());
    for (const auto& [d, id] : byDistance) {
        ids.push_back(id);
    }
    return ids;
}

SearchGrid::Entries::iterator SearchGrid::insert(std::int32_t id, double x, double y)
{
    // Stored in the entry as well as used as key, so that updatePosition can tell whether a move
    // leaves the cell.
    const Cell cell = getCell(x, y);
    // An entry goes after those already in its cell.
    return m_entries.emplace(cell, Entry{cell, x, y, id});
}
