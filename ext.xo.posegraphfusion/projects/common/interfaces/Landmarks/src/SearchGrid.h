// A uniform grid over landmark positions in the graph plane: one entry per identifier, bucketed
// by square cells, with neighbour queries nearest first. Single-threaded.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class SearchGrid {
public:
    /// (cellX, cellY).
    using Cell = std::pair<std::int32_t, std::int32_t>;

    /// cellSize > 0 is the caller's to respect; it is also the default search radius.
    explicit SearchGrid(double cellSize);

    /// False and no change when the id is present.
    bool add(std::int32_t id, double x, double y);
    /// False when the id is absent.
    bool remove(std::int32_t id);
    /// False when the id is absent; an entry that changes cell goes last in its new cell.
    bool updatePosition(std::int32_t id, double x, double y);
    /// False (x and y untouched) when the id is absent.
    bool getPosition(std::int32_t id, double& x, double& y) const;
    /// All identifiers, ascending.
    std::vector<std::int32_t> getIds() const;

    /// Each coordinate divided by the cell size and truncated toward zero; far coordinates share
    /// the outermost cells (one short of the 32-bit limits), NaN lies in cell 0.
    Cell getCell(double x, double y) const;
    /// The cell and its eight neighbours, by offset (-1,-1), (-1,0), ... (+1,+1).
    static std::array<Cell, 9> getNeighbourCells(const Cell& cell);
    static double distance(double x1, double y1, double x2, double y2);

    /// Identifiers within the cell size of (x, y), nearest first.
    std::vector<std::int32_t> findNeighbours(double x, double y) const;
    /// Identifiers within radius of (x, y), nearest first, searched in the 3 x 3 cells around it
    /// only; of entries at one distance only the first found is returned.
    std::vector<std::int32_t> findNeighbours(double x, double y, double radius) const;

    double cellSize() const { return m_cellSize; }

private:
    struct Entry {
        Cell cell;
        double x;
        double y;
        std::int32_t id;
    };
    using Entries = std::multimap<Cell, Entry>;

    Entries::iterator insert(std::int32_t id, double x, double y);

    double m_cellSize;
    Entries m_entries;
    std::map<std::int32_t, Entries::iterator> m_index;
};
