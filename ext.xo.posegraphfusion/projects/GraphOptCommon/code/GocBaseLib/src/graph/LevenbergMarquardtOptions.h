// The settings of the Levenberg-Marquardt optimiser: its damping bounds, its damping schedule, its
// stop and its one user setting, with the check of their values.
#pragma once

#include "graph/DampingBounds.h"

namespace goc::graph {

struct LevenbergMarquardtOptions {
    // The user setting: damping of the first iteration of every run, a share of the Hessian's
    // diagonal; 0 takes defaultInitialLambda.
    double initialLambda = 0.0;
    // Damping of the first iteration when the user gives none: the steps start close to
    // Gauss-Newton's, which the scaling keeps in proportion between metres and radians.
    double defaultInitialLambda = 1e-6;
    // Kept steps lower lambda to this bound at most.
    double minLambda = 1e-10;
    // A kept step divides lambda by it, a refused one multiplies it.
    double lambdaFactor = 10.0;
    // Refused steps of one iteration before the run ends.
    int maxTrials = 10;
    // A step whose predicted decrease is at most this share of chi2 is round-off: the estimate is
    // at its optimum and the run ends.
    double roundOffDecrease = 1e-12;
    DampingBounds damping;
};

// Throws std::invalid_argument naming the first option whose value the optimiser cannot use: a
// negative or non-finite initial lambda, a default or floor of lambda not above 0, a factor not
// above 1, fewer than one trial, a round-off share outside [0, 1), damping bounds not with
// 0 < min <= max (finite).
void checkLevenbergMarquardtOptions(const LevenbergMarquardtOptions& options);

}  // namespace goc::graph
