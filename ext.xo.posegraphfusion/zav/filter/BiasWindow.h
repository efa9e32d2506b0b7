// The weighted mean of the last pose differences (biased minus reference) that the bias corrector
// subtracts.
#pragma once

#include <Eigen/Core>

#include <cstdint>
#include <deque>

namespace ZAV_Filter {

class BiasWindow {
public:
    void add(const Eigen::Vector3d& biased, const Eigen::Vector3d& reference, const Eigen::Vector3d& weights);
    /// Removing the last entry empties the window (as reset does).
    void removeOldest();
    /// At least 1; removes the oldest entries until the window fits.
    void setCapacity(std::uint64_t capacity);
    std::uint64_t getCapacity() const { return m_capacity; }
    void reset();

    const Eigen::Vector3d& bias() const { return m_bias; }
    std::size_t size() const { return m_headings.size(); }
    /// x - bias x, y - bias y, theta - bias theta in [0, 2pi).
    Eigen::Vector3d correct(const Eigen::Vector3d& pose) const;

private:
    Eigen::Vector3d m_bias = Eigen::Vector3d::Zero();
    std::uint64_t m_capacity = 100;
    std::deque<Eigen::Vector2d> m_positions;
    std::deque<double> m_headings;
    std::deque<Eigen::Vector3d> m_weights;
    double m_sinSum = 0.0;
    double m_cosSum = 0.0;
    Eigen::Vector3d m_weightSums = Eigen::Vector3d::Zero();
};

}  // namespace ZAV_Filter
