/*
 * Receives samples of four odometry fields and joins them into one record per time stamp. The
 * frame calls connect() with a proxy at hand; each receive handler then passes its sample through
 * a converter to an on... method, which drops unusable elements, stores a good one under
 * m_mergeMutex and calls mergeAndForward(). That method compares the four kept stamps, writes an
 * information line at intervals of sample time and calls the consumer. The consumer is set before
 * init(), and the destructor shuts the frame down first.
 */
#include "xog/services/odometry/client/odometryClientImpl.h"

#include "xog/services/odometry/client/ConfidenceWords.h"

#include "xog/services/common/client/FirstElement.h"

#include "ara/com/types.h"
#include "ara/log/logging.h"

#include <utility>

namespace odometryClient {

namespace {

constexpr const char* kContextId = "ODMC";
constexpr const char* kContextDescription = "odometryClientImpl class own context";
constexpr const char* kInitText = "enter odometryClientImpl::init()";
constexpr const char* kInfoText = "Odometry info: ";
constexpr const char* kVelXText = "velX =";
constexpr const char* kYawRateText = "yawRate =";
constexpr const char* kDrivDirProbText = "drivDirProb =";
constexpr const char* kStandingProbText = "standingProb =";
constexpr const char* kConfidenceText = "confidence is";
constexpr const char* kFreqText = "freq =";
constexpr double kMicrosecondsPerSecond = 1000000.0;

template <typename E> std::uint32_t raw(E value)
{
    return static_cast<std::uint32_t>(value);
}

// A missing confidence is refused just like a value of 2 or more.
template <typename Opt> bool usableConfidence(const Opt& confidence)
{
    return confidence.has_value() && isUsableConfidence(raw(*confidence));
}

// A stamp of 0 counts as missing, so four parts stamped 0 can never be taken for a matching set.
bool nonZero(const std::optional<std::uint64_t>& timestamp)
{
    return timestamp.has_value() && *timestamp != 0;
}

template <typename Opt> bool typeZero(const Opt& type)
{
    return type.has_value() && raw(*type) == 0;
}

// Counterpart of firstElement for velocities: the full vector goes on, because onVelocities() has
// to search it for an element of type 0.
template <typename Element> std::vector<Element> whole(const std::vector<Element>& sample)
{
    return sample;
}

}  // namespace

using xog::services::common::firstElement;

odometryClientImpl::odometryClientImpl() : logger(ara::log::CreateLogger(kContextId, kContextDescription)) {}

odometryClientImpl::~odometryClientImpl()
{
    frame.shutdown();  // no handler runs once the consumer and the kept parts go
}

void odometryClientImpl::setMotionCallback(std::function<void(MotionStruct)>&& callback)
{
    // Assigned without a lock, whereas the event handlers read it under m_mergeMutex; hence the
    // call has to come before init().
    motionCallback = std::move(callback);
}

void odometryClientImpl::init()
{
    logger.LogInfo() << kInitText;
    // The four handlers are filled before frame.init(), because the receive handlers registered in
    // connect() hand them to frame.receive().
    additionalVehicleMotionInformationsHandler = [this](datatypes::DT_additionalVehicleMotionInformations_struct e) {
        onAdditionalVehicleMotionInformations(std::move(e));
    };
    angularRatesHandler = [this](datatypes::DT_angularRates_struct e) { onAngularRates(std::move(e)); };
    velocitiesHandler = [this](std::vector<datatypes::DT_velocities_struct> e) { onVelocities(std::move(e)); };
    pose2DHandler = [this](datatypes::DT_pose2D_struct e) { onPose2D(std::move(e)); };
    frame.init([this] { connect(); });
}

void odometryClientImpl::connect()
{
    const std::shared_ptr<Proxy> proxy = frame.proxy();
    constexpr auto policy = ara::com::EventCacheUpdatePolicy::kNewestN;
    // One cached sample is enough, since only the latest is of interest; a sample is itself a
    // vector and may still carry several elements.
    proxy->additionalVehicleMotionInformations.Subscribe(policy, 1);
    proxy->additionalVehicleMotionInformations.SetReceiveHandler([this] {
        frame.receive(&Proxy::additionalVehicleMotionInformations, additionalVehicleMotionInformationsHandler,
                      firstElement<datatypes::DT_additionalVehicleMotionInformations_struct>);
    });
    proxy->angularRates.Subscribe(policy, 1);
    proxy->angularRates.SetReceiveHandler([this] {
        frame.receive(&Proxy::angularRates, angularRatesHandler, firstElement<datatypes::DT_angularRates_struct>);
    });
    proxy->velocities.Subscribe(policy, 1);
    proxy->velocities.SetReceiveHandler(
        [this] { frame.receive(&Proxy::velocities, velocitiesHandler, whole<datatypes::DT_velocities_struct>); });
    proxy->pose2D.Subscribe(policy, 1);
    proxy->pose2D.SetReceiveHandler(
        [this] { frame.receive(&Proxy::pose2D, pose2DHandler, firstElement<datatypes::DT_pose2D_struct>); });
}

void odometryClientImpl::deinit()
{
    frame.deinit([](Proxy& proxy) {
        proxy.additionalVehicleMotionInformations.Unsubscribe();
        proxy.angularRates.Unsubscribe();
        proxy.velocities.Unsubscribe();
        proxy.pose2D.Unsubscribe();
    });
}

void odometryClientImpl::onAdditionalVehicleMotionInformations(
    datatypes::DT_additionalVehicleMotionInformations_struct element)
{
    // The two confidences need only be present, whatever their value, because logOdometryInfo()
    // dereferences them. Values 3 and 7 pass here and are logged as "error" and "unknown".
    if (!nonZero(element.timestamp) || !element.drivDirProb || !element.drivDirProbConfidence ||
        !element.standingProb || !element.standingProbConfidence) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mergeMutex);
    lastAdditionalVehicleMotionInformations = std::move(element);
    mergeAndForward();
}

void odometryClientImpl::onAngularRates(datatypes::DT_angularRates_struct element)
{
    if (!typeZero(element.angularRateType) || !nonZero(element.timestamp) || !element.angularRate ||
        !usableConfidence(element.confidence)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mergeMutex);
    lastAngularRates = std::move(element);
    mergeAndForward();
}

void odometryClientImpl::onVelocities(std::vector<datatypes::DT_velocities_struct> elements)
{
    // The first element that passes all tests wins and the rest are ignored. If none passes, the
    // kept velocity stays as it was and no merge is tried.
    for (auto& element : elements) {
        if (typeZero(element.velocityType) && nonZero(element.timestamp) && element.velocity &&
            usableConfidence(element.confidence)) {
            const std::lock_guard<std::mutex> lock(m_mergeMutex);
            lastVelocities = std::move(element);
            mergeAndForward();
            return;
        }
    }
}

void odometryClientImpl::onPose2D(datatypes::DT_pose2D_struct element)
{
    if (!nonZero(element.timestamp) || !element.positionX || !element.positionY || !element.heading ||
        !usableConfidence(element.confidence)) {
        return;
    }
    const std::lock_guard<std::mutex> lock(m_mergeMutex);
    lastPose2D = std::move(element);
    mergeAndForward();
}

void odometryClientImpl::mergeAndForward()
{
    // Without a consumer nothing is logged or counted either.
    if (!motionCallback) {
        return;
    }
    const auto& t = lastPose2D.timestamp;
    if (!t || !lastVelocities.timestamp || !lastAngularRates.timestamp ||
        !lastAdditionalVehicleMotionInformations.timestamp) {
        return;
    }
    // The pose's stamp is the reference for the other three. Kept parts are not cleared after a
    // match, so a further part with the same stamp sends out another record.
    if (*lastVelocities.timestamp != *t || *lastAngularRates.timestamp != *t ||
        *lastAdditionalVehicleMotionInformations.timestamp != *t) {
        return;
    }
    // The initialisers follow the member order of MotionStruct.
    const MotionStruct record{*t, lastVelocities, lastAngularRates, lastPose2D,
                              lastAdditionalVehicleMotionInformations};
    // Time stamps going back never log; the difference keeps the test free of overflow.
    if (record.timestamp >= lastLogTime && record.timestamp - lastLogTime >= logInterval) {
        logOdometryInfo(record);
        // The record that causes the line is not counted itself; counting restarts with the next
        // one.
        mergedCount = 0;
        lastLogTime = record.timestamp;
    } else {
        ++mergedCount;
    }
    // Runs with m_mergeMutex held: records reach the consumer one at a time, and the other
    // handlers wait until it returns.
    motionCallback(record);
}

void odometryClientImpl::logOdometryInfo(const MotionStruct& record) const
{
    // The rate over the sample time since the last line: after a gap the fixed interval would overstate it.
    const double seconds = static_cast<double>(record.timestamp - lastLogTime) / kMicrosecondsPerSecond;
    // With 249 records counted over 5 s this gives 49.8. The first line has nothing counted before
    // it unless earlier stamps lay below the interval, and then shows 0.
    const double freq = mergedCount == 0 ? 0.0 : static_cast<double>(mergedCount) / seconds;
    const auto& v = record.velocities;
    const auto& a = record.angularRates;
    const auto& m = record.additionalVehicleMotionInformations;
    // The optionals are dereferenced unchecked; the on... methods have refused any element that
    // lacks one of these values.
    logger.LogInfo() << kInfoText << kVelXText << *v.velocity << kConfidenceText << confidenceWord(raw(*v.confidence))
                     << kYawRateText << *a.angularRate << kConfidenceText << confidenceWord(raw(*a.confidence))
                     << kDrivDirProbText << *m.drivDirProb << kConfidenceText
                     << confidenceWord(raw(*m.drivDirProbConfidence)) << kStandingProbText << *m.standingProb
                     << kConfidenceText << confidenceWord(raw(*m.standingProbConfidence)) << kFreqText << freq;
}

}  // namespace odometryClient
