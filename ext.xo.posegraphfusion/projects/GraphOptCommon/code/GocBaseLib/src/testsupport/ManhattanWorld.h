// A synthetic 2D pose graph in graph text form: a robot driving unit steps on a square grid, with
// known Gaussian noise on every odometry and loop-closing measurement and the dead-reckoned poses
// as the initial estimate. The same settings always give the same text.
#pragma once

#include "AngleWrap.h"
#include "graph/Se2.h"

#include <Eigen/Core>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace goc::testsupport {

struct ManhattanWorldSettings {
    int poses = 10000;
    int gridCells = 100;             ///< the world is gridCells x gridCells unit cells
    double turnProbability = 0.3;    ///< of a left or right turn before a step
    double sigmaTranslation = 0.02;  ///< metres, standard deviation of x and y of every measurement
    double sigmaHeading = 0.005;     ///< radians
    int minLoopGap = 20;             ///< a loop closes only to a pose at least this many steps back
    std::uint32_t seed = 1;
};

inline std::string manhattanWorldText(const ManhattanWorldSettings& settings)
{
    using goc::graph::SE2;
    constexpr double kQuarter = 1.5707963267948966;
    std::mt19937 random(settings.seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const auto noisy = [&](const SE2& truth) {
        return truth * SE2(settings.sigmaTranslation * normal(random), settings.sigmaTranslation * normal(random),
                           settings.sigmaHeading * normal(random));
    };

    // The true path: cells and headings in quarter turns.
    std::vector<SE2> truth;
    std::vector<std::pair<int, int>> cells;
    int x = settings.gridCells / 2;
    int y = settings.gridCells / 2;
    int heading = 0;
    const int dx[4] = {1, 0, -1, 0};
    const int dy[4] = {0, 1, 0, -1};
    for (int k = 0; k < settings.poses; ++k) {
        truth.emplace_back(x, y, std::remainder(heading * kQuarter, goc::kTwoPi));
        cells.emplace_back(x, y);
        if (uniform(random) < settings.turnProbability) {
            heading = (heading + (uniform(random) < 0.5 ? 1 : 3)) % 4;
        }
        // A wall ahead turns the robot until the way is free.
        while (x + dx[heading] < 0 || x + dx[heading] >= settings.gridCells || y + dy[heading] < 0 ||
               y + dy[heading] >= settings.gridCells) {
            heading = (heading + 1) % 4;
        }
        x += dx[heading];
        y += dy[heading];
    }

    const double infoTranslation = 1.0 / (settings.sigmaTranslation * settings.sigmaTranslation);
    const double infoHeading = 1.0 / (settings.sigmaHeading * settings.sigmaHeading);
    std::ostringstream text;
    text << std::setprecision(17);
    const auto writeEdge = [&](int from, int to, const SE2& m) {
        text << "EDGE_SE2 " << from << ' ' << to << ' ' << m.x() << ' ' << m.y() << ' ' << m.theta() << ' '
             << infoTranslation << " 0 0 " << infoTranslation << " 0 " << infoHeading << '\n';
    };

    std::vector<SE2> odometry;
    SE2 estimate = truth.front();
    text << "VERTEX_SE2 0 " << estimate.x() << ' ' << estimate.y() << ' ' << estimate.theta() << '\n';
    for (int k = 1; k < settings.poses; ++k) {
        odometry.push_back(noisy(truth[static_cast<std::size_t>(k - 1)].inverse() * truth[static_cast<std::size_t>(k)]));
        estimate = estimate * odometry.back();
        text << "VERTEX_SE2 " << k << ' ' << estimate.x() << ' ' << estimate.y() << ' ' << estimate.theta() << '\n';
    }
    std::map<std::pair<int, int>, int> lastVisit;
    for (int k = 0; k < settings.poses; ++k) {
        const auto k_ = static_cast<std::size_t>(k);
        if (k > 0) {
            writeEdge(k - 1, k, odometry[k_ - 1]);
        }
        const auto seen = lastVisit.find(cells[k_]);
        if (seen != lastVisit.end() && k - seen->second >= settings.minLoopGap) {
            const auto j = static_cast<std::size_t>(seen->second);
            writeEdge(seen->second, k, noisy(truth[j].inverse() * truth[k_]));
        }
        lastVisit[cells[k_]] = k;
    }
    return text.str();
}

}  // namespace goc::testsupport
