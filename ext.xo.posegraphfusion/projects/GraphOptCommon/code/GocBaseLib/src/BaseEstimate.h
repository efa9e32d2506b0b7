// A time-stamped 2D pose (x, y, theta) with its 3 by 3 covariance: the value every pose-graph
// sample and result is made of.
#pragma once

#include "Tavin_interfaces/BaseMeasurement.h"

#include <Eigen/Core>

namespace goc {

class BaseEstimate : public TavinInterfaces::BaseMeasurement {
public:
    BaseEstimate() = default;
    BaseEstimate(const BaseEstimate&) = default;
    BaseEstimate& operator=(const BaseEstimate&) = default;
    ~BaseEstimate() override = default;

    /// Invalidates and zeroes pose and covariance.
    void reset() override;

    virtual Eigen::Vector3d getVariances() const;
    virtual double getVarianceX() const;
    virtual double getVarianceY() const;
    virtual double getVarianceTheta() const;
    virtual Eigen::Matrix3d getCovariance() const;
    virtual double getCovarianceXY() const;
    virtual double getCovarianceXTheta() const;
    virtual double getCovarianceYTheta() const;
    virtual Eigen::Vector3d getPose() const;
    virtual double getX() const;
    virtual double getY() const;
    virtual double getTheta() const;

    virtual void setVariances(const Eigen::Vector3d& variances);
    /// The three diagonal setters leave the off-diagonal entries as they are.
    virtual void setVarianceX(double value);
    virtual void setVarianceY(double value);
    virtual void setVarianceTheta(double value);
    /// The three cross-term setters write both symmetric entries.
    virtual void setCovarianceXY(double value);
    virtual void setCovarianceXTheta(double value);
    virtual void setCovarianceYTheta(double value);
    /// Copies all nine entries as they are.
    virtual void setCovariance(const Eigen::Matrix3d& value);
    virtual void setPose(const Eigen::Vector3d& pose);
    virtual void setPose(double x, double y, double theta);
    virtual void setX(double value);
    virtual void setY(double value);
    /// Stores theta; the normalising subclasses wrap it first.
    virtual void setTheta(double value);

    /// Exact equality of time stamp, pose and covariance; a NaN anywhere makes it false.
    virtual bool isEqual(const BaseEstimate& other) const;

protected:
    /// Exact comparison of every field, with `otherTheta` standing for the other's theta.
    bool equalFields(const BaseEstimate& other, double otherTheta) const;

    double x = 0.0;
    double y = 0.0;
    double theta = 0.0;
    Eigen::Matrix3d covariance = Eigen::Matrix3d::Zero();
};

}  // namespace goc
