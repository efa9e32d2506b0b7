// One 2D point of a landmark with its 2x2 covariance, and its fixed 48-byte record form.
#pragma once

#include <array>

namespace TavinInterfaces {

/// x, y, then the covariance c00, c01, c10, c11 (row-major).
struct point2DWithCov {
    double x;
    double y;
    double cov[4];
};
static_assert(sizeof(point2DWithCov) == 48, "the record layout is fixed");

using Covariance2D = std::array<double, 4>;

/// A covariance is valid unless it is asymmetric by more than 1e-7, has a negative variance or a
/// determinant of 0 or less; non-finite values are refused too.
bool isValidCovariance(const Covariance2D& covariance);

class LandmarkPoint {
public:
    LandmarkPoint() = default;
    LandmarkPoint(double x, double y) : m_x(x), m_y(y) {}
    /// An invalid covariance is reported and left at zero.
    LandmarkPoint(double x, double y, const Covariance2D& covariance);
    explicit LandmarkPoint(const point2DWithCov& record);

    void getPosition(double& x, double& y) const
    {
        x = m_x;
        y = m_y;
    }
    void setPosition(double x, double y)
    {
        m_x = x;
        m_y = y;
    }
    double x() const { return m_x; }
    double y() const { return m_y; }
    const Covariance2D& getCovariance() const { return m_covariance; }
    /// Stores the covariance only when valid; else reports it and keeps the old one.
    bool setCovariance(const Covariance2D& covariance);
    bool isCovarianceValid() const { return isValidCovariance(m_covariance); }

    bool operator==(const LandmarkPoint& other) const
    {
        return m_x == other.m_x && m_y == other.m_y && m_covariance == other.m_covariance;
    }
    bool operator!=(const LandmarkPoint& other) const { return !(*this == other); }

    /// Rotates the position by theta and moves it by (tx, ty); the covariance stays.
    void transform(double theta, double tx, double ty);

    /// The record form; fromRecord takes x, y and, when valid, the covariance without a report.
    point2DWithCov toRecord() const;
    static LandmarkPoint fromRecord(const point2DWithCov& record);

    double distanceTo(const LandmarkPoint& other) const;

private:
    double m_x = 0.0;
    double m_y = 0.0;
    Covariance2D m_covariance{};
};

}  // namespace TavinInterfaces
