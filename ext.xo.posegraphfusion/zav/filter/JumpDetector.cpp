/*
 * Turns the track's movements into classes by sideways slope and keeps them in a time-ordered
 * window. check() computes the slope, classify() files it and prune() drops what is too old, while
 * count() keeps the three totals in step with the window. Call setParameters() first, since the
 * thresholds start at zero and any movement would then count as large.
 */
#include "zav/filter/JumpDetector.h"

#include "AngleWrap.h"

#include <cmath>

namespace ZAV_Filter {

void JumpDetector::setParameters(double smallThreshold, double largeThreshold, double ratio, double window)
{
    m_smallThreshold = smallThreshold;
    m_largeThreshold = largeThreshold;
    m_ratio = ratio;
    m_window = window;
    if (!m_classes.empty()) {
        prune(m_classes.rbegin()->first);
    }
}

void JumpDetector::count(int cls, int delta)
{
    if (cls == kPositiveSmall || cls == kPositiveLarge) {
        m_positive += delta;
    }
    if (cls == kNegativeSmall || cls == kNegativeLarge) {
        m_negative += delta;
    }
    if (cls == kPositiveLarge || cls == kNegativeLarge) {
        m_large += delta;
    }
}

void JumpDetector::prune(std::int64_t newest)
{
    const auto limit = newest - static_cast<std::int64_t>(m_window * 1000000.0);
    while (!m_classes.empty() && m_classes.begin()->first < limit) {
        count(m_classes.begin()->second, -1);
        m_classes.erase(m_classes.begin());
    }
}

void JumpDetector::classify(double v, std::int64_t t)
{
    const double m = std::abs(v);
    int cls = kNone;
    if (m >= m_largeThreshold) {
        cls = v > 0 ? kPositiveLarge : kNegativeLarge;
    } else if (m >= m_smallThreshold) {
        cls = v > 0 ? kPositiveSmall : kNegativeSmall;
    }
    // A second movement with the same time stamp is not stored, so it must not be counted either.
    if (m_classes.emplace(t, cls).second) {
        count(cls, 1);
    }
    prune(t);
}

bool JumpDetector::check(const Eigen::Vector3d& biased, std::int64_t t, double referenceHeading)
{
    if (m_lastTime == -1) {
        m_last = biased;
        m_lastTime = t;
        return false;
    }
    if (biased.head<2>() == m_last.head<2>()) {
        if (t != m_lastTime) {
            classify(0.0, t);
        }
    } else {
        const Eigen::Vector2d d = biased.head<2>() - m_last.head<2>();
        m_last = biased;
        // The tangent is sideways per forward movement: with heading 0, a step of (10, 1) gives
        // 0.1. Its period of pi gives a step of (-10, -1) the same value.
        classify(std::tan(goc::wrap0To2Pi(std::atan2(d.y(), d.x()) - referenceHeading)), t);
    }
    if (m_classes.empty()) {
        return false;
    }
    const double n = static_cast<double>(m_classes.size());
    // Movements of class kNone enlarge n and so dilute both shares; a single large one is enough
    // by itself.
    return m_positive / n >= m_ratio || m_negative / n >= m_ratio || m_large > 0;
}

}  // namespace ZAV_Filter
