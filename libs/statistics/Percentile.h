// The order statistics that the tools and benchmarks print: percentiles by nearest rank, the median.
#pragma once

#include <vector>

namespace pos::statistics {

/// The value of nearest rank ceil(q n) (at least 1) of the n values: the smallest value with at
/// least the share `q` (0 to 1) of the values at or below it; 0 for none. `q` 0.5 gives the lower
/// of the two middle values of an even count, 1 the largest value.
double percentile(std::vector<double> values, double q);

/// The middle value; the mean of the two middle values of an even count; 0 for none.
double median(std::vector<double> values);

}  // namespace pos::statistics
