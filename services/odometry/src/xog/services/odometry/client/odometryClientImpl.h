// The client of the required Odometry service: subscribes four fields, keeps the last accepted
// element of each and hands one merged record to the consumer whenever the four time stamps meet.
#pragma once

#include "xog/services/odometry/client/MotionStruct.h"
#include "xog/services/odometry/proxy/OdometryProxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace odometryClient {

namespace datatypes = xog::services::odometry::datatypes;

class odometryClientImpl {
public:
    using Proxy = xog::services::odometry::proxy::OdometryProxy;

    odometryClientImpl();
    ~odometryClientImpl();
    odometryClientImpl(const odometryClientImpl&) = delete;
    odometryClientImpl& operator=(const odometryClientImpl&) = delete;

    /// Installed before init() and left unchanged afterwards.
    void setMotionCallback(std::function<void(MotionStruct)>&& callback);
    void init();
    void deinit();

    /// Distance of two "Odometry info: " lines in sample time.
    static constexpr std::uint64_t kLogInterval = 5000000;

private:
    void connect();
    void onAdditionalVehicleMotionInformations(datatypes::DT_additionalVehicleMotionInformations_struct element);
    void onAngularRates(datatypes::DT_angularRates_struct element);
    void onVelocities(std::vector<datatypes::DT_velocities_struct> elements);
    void onPose2D(datatypes::DT_pose2D_struct element);
    /// Under m_mergeMutex.
    void mergeAndForward();
    void logOdometryInfo(const MotionStruct& record) const;

    xog::services::common::GeneralClientImpl<Proxy> frame;
    std::function<void(datatypes::DT_additionalVehicleMotionInformations_struct)>
        additionalVehicleMotionInformationsHandler;
    std::function<void(datatypes::DT_angularRates_struct)> angularRatesHandler;
    std::function<void(std::vector<datatypes::DT_velocities_struct>)> velocitiesHandler;
    std::function<void(datatypes::DT_pose2D_struct)> pose2DHandler;
    std::function<void(MotionStruct)> motionCallback;
    ara::log::Logger& logger;

    /// Covers the kept parts, the counters and the consumer call: the four event strands share them.
    std::mutex m_mergeMutex;
    datatypes::DT_additionalVehicleMotionInformations_struct lastAdditionalVehicleMotionInformations;
    datatypes::DT_velocities_struct lastVelocities;
    datatypes::DT_angularRates_struct lastAngularRates;
    datatypes::DT_pose2D_struct lastPose2D;
    std::uint64_t lastLogTime = 0;
    std::uint64_t logInterval = kLogInterval;
    std::uint64_t mergedCount = 0;
};

}  // namespace odometryClient
