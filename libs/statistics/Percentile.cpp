#include "statistics/Percentile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace pos::statistics {

namespace {

/// The value that would stand at `index` (0-based) of the sorted values.
double orderStatistic(std::vector<double>& values, std::size_t index)
{
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

}  // namespace

double percentile(std::vector<double> values, double q)
{
    if (values.empty()) {
        return 0;
    }
    const double rank = std::ceil(q * static_cast<double>(values.size()));
    const std::size_t last = values.size() - 1;
    // Below rank 1 (q at most 0, or not a number) the smallest value, beyond the count the largest.
    const std::size_t index =
        rank > static_cast<double>(last) ? last : rank > 1 ? static_cast<std::size_t>(rank) - 1 : 0;
    return orderStatistic(values, index);
}

double median(std::vector<double> values)
{
    const std::size_t n = values.size();
    if (n == 0) {
        return 0;
    }
    const double upper = orderStatistic(values, n / 2);
    if (n % 2 == 1) {
        return upper;
    }
    // nth_element leaves the lower half before the middle: its largest is the lower middle value.
    const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2));
    return (lower + upper) / 2;
}

}  // namespace pos::statistics
