/*
 * Keeps a sliding, weighted mean of pose differences through running sums, so adding or removing
 * an entry needs no pass over the window. The deques hold each entry's difference and weights in
 * step, so that the oldest can be subtracted again. Heading is averaged through sine and cosine
 * sums.
 */
#include "zav/filter/BiasWindow.h"

#include "AngleWrap.h"

#include <algorithm>
#include <cmath>

namespace ZAV_Filter {

void BiasWindow::add(const Eigen::Vector3d& biased, const Eigen::Vector3d& reference, const Eigen::Vector3d& w)
{
    const Eigen::Vector2d d = biased.head<2>() - reference.head<2>();
    const double dTheta = goc::wrap0To2Pi(biased.z() - reference.z());
    const bool first = m_headings.empty();
    if (first) {
        m_bias << d, dTheta;
        m_sinSum = w.z() * std::sin(dTheta);
        m_cosSum = w.z() * std::cos(dTheta);
        m_weightSums = w;
    } else {
        // From bias 2 with weight sum 1, a difference of 4 with weight 3 gives (2 * 1 + 3 * 4) / 4
        // = 3.5. The old sums are needed here, so m_weightSums grows last.
        m_bias.x() = (m_bias.x() * m_weightSums.x() + w.x() * d.x()) / (m_weightSums.x() + w.x());
        m_bias.y() = (m_bias.y() * m_weightSums.y() + w.y() * d.y()) / (m_weightSums.y() + w.y());
        m_sinSum += w.z() * std::sin(dTheta);
        m_cosSum += w.z() * std::cos(dTheta);
        // Equal weights on 0.1 and 6.2 give about 0.008, where a plain mean would give 3.15.
        m_bias.z() = std::atan2(m_sinSum, m_cosSum);
        m_weightSums += w;
    }
    m_positions.push_back(d);
    m_headings.push_back(dTheta);
    m_weights.push_back(w);
    if (!first && m_headings.size() > m_capacity) {
        removeOldest();
    }
}

void BiasWindow::removeOldest()
{
    // Subtracting the last entry would leave a zero weight sum as divisor.
    if (m_headings.size() <= 1) {
        reset();
        return;
    }
    const Eigen::Vector2d d = m_positions.front();
    const double dTheta = m_headings.front();
    const Eigen::Vector3d w = m_weights.front();
    m_bias.x() = (m_bias.x() * m_weightSums.x() - w.x() * d.x()) / (m_weightSums.x() - w.x());
    m_bias.y() = (m_bias.y() * m_weightSums.y() - w.y() * d.y()) / (m_weightSums.y() - w.y());
    m_sinSum -= w.z() * std::sin(dTheta);
    m_cosSum -= w.z() * std::cos(dTheta);
    m_bias.z() = std::atan2(m_sinSum, m_cosSum);
    m_weightSums -= w;
    m_positions.pop_front();
    m_headings.pop_front();
    m_weights.pop_front();
}

void BiasWindow::setCapacity(std::uint64_t capacity)
{
    m_capacity = std::max<std::uint64_t>(capacity, 1);
    while (m_headings.size() > m_capacity) {
        removeOldest();
    }
}

void BiasWindow::reset()
{
    m_positions.clear();
    m_headings.clear();
    m_weights.clear();
    m_sinSum = m_cosSum = 0.0;
    m_weightSums.setZero();
    m_bias.setZero();
}

Eigen::Vector3d BiasWindow::correct(const Eigen::Vector3d& pose) const
{
    // The mean heading may be negative, as atan2 returns -pi to pi, so the difference is wrapped
    // again.
    return {pose.x() - m_bias.x(), pose.y() - m_bias.y(), goc::wrap0To2Pi(pose.z() - m_bias.z())};
}

}  // namespace ZAV_Filter
