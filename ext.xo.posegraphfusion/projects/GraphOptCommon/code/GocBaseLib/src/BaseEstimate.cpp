/*
 * Stores a pose and its covariance and gives access to them singly or as a whole. The setters that
 * take several values go through the virtual single-value setters, so a subclass that overrides
 * setTheta() to wrap the angle also affects setPose(). Matrix rows and columns follow the order x,
 * y, theta.
 */
#include "BaseEstimate.h"

namespace goc {

namespace {
constexpr int kX = 0;
constexpr int kY = 1;
constexpr int kTheta = 2;
}  // namespace

void BaseEstimate::reset()
{
    // The fields below are written directly and not through the virtual setters, so no override
    // takes part in a reset.
    invalidate();
    x = 0.0;
    y = 0.0;
    theta = 0.0;
    covariance.setZero();
}

Eigen::Vector3d BaseEstimate::getVariances() const { return covariance.diagonal(); }
double BaseEstimate::getVarianceX() const { return covariance(kX, kX); }
double BaseEstimate::getVarianceY() const { return covariance(kY, kY); }
double BaseEstimate::getVarianceTheta() const { return covariance(kTheta, kTheta); }
Eigen::Matrix3d BaseEstimate::getCovariance() const { return covariance; }
// The three cross-term getters read the entry above the diagonal. After setCovariance() with an
// unsymmetric matrix, the entry below it is not seen through them.
double BaseEstimate::getCovarianceXY() const { return covariance(kX, kY); }
double BaseEstimate::getCovarianceXTheta() const { return covariance(kX, kTheta); }
double BaseEstimate::getCovarianceYTheta() const { return covariance(kY, kTheta); }
Eigen::Vector3d BaseEstimate::getPose() const { return Eigen::Vector3d(x, y, theta); }
double BaseEstimate::getX() const { return x; }
double BaseEstimate::getY() const { return y; }
double BaseEstimate::getTheta() const { return theta; }

void BaseEstimate::setVariances(const Eigen::Vector3d& variances)
{
    setVarianceX(variances(kX));
    setVarianceY(variances(kY));
    setVarianceTheta(variances(kTheta));
}

void BaseEstimate::setVarianceX(double value) { covariance(kX, kX) = value; }
void BaseEstimate::setVarianceY(double value) { covariance(kY, kY) = value; }
void BaseEstimate::setVarianceTheta(double value) { covariance(kTheta, kTheta) = value; }

void BaseEstimate::setCovarianceXY(double value)
{
    // Both entries are written so that the matrix stays symmetric; writing one would make the
    // result depend on which triangle a reader uses.
    covariance(kX, kY) = value;
    covariance(kY, kX) = value;
}

void BaseEstimate::setCovarianceXTheta(double value)
{
    covariance(kX, kTheta) = value;
    covariance(kTheta, kX) = value;
}

void BaseEstimate::setCovarianceYTheta(double value)
{
    covariance(kY, kTheta) = value;
    covariance(kTheta, kY) = value;
}

void BaseEstimate::setCovariance(const Eigen::Matrix3d& value) { covariance = value; }

void BaseEstimate::setPose(const Eigen::Vector3d& pose)
{
    setX(pose(kX));
    setY(pose(kY));
    // Goes through the virtual setter so that the wrap of a normalising subclass applies here too.
    setTheta(pose(kTheta));
}

void BaseEstimate::setPose(double newX, double newY, double newTheta)
{
    setX(newX);
    setY(newY);
    setTheta(newTheta);
}

void BaseEstimate::setX(double value) { x = value; }
void BaseEstimate::setY(double value) { y = value; }
void BaseEstimate::setTheta(double value) { theta = value; }

bool BaseEstimate::isEqual(const BaseEstimate& other) const { return equalFields(other, other.theta); }

// The other theta comes as an argument so that a caller can pass a converted angle, such as one
// wrapped into its own range, without changing the other estimate.
bool BaseEstimate::equalFields(const BaseEstimate& other, double otherTheta) const
{
    return getTimestamp() == other.getTimestamp() && x == other.x && y == other.y &&
           theta == otherTheta && (covariance.array() == other.covariance.array()).all();
}

}  // namespace goc
