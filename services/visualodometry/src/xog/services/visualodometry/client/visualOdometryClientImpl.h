// The client of the required VisualOdometry service: the first record of each newest
// visual-positions sample goes to the consumer; anchor points are never subscribed.
#pragma once

#include "xog/services/visualodometry/proxy/VisualOdometryProxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <functional>

namespace visualOdometryClient {

namespace datatypes = xog::services::visualodometry::datatypes;

class visualOdometryClientImpl {
public:
    using Proxy = xog::services::visualodometry::proxy::VisualOdometryProxy;

    visualOdometryClientImpl();
    ~visualOdometryClientImpl();
    visualOdometryClientImpl(const visualOdometryClientImpl&) = delete;
    visualOdometryClientImpl& operator=(const visualOdometryClientImpl&) = delete;

    /// Installed before init() and left unchanged afterwards.
    void setVisualPositionsCallback(std::function<void(datatypes::DT_visualPositions_struct)>&& callback);
    void init();
    void deinit();

private:
    xog::services::common::GeneralClientImpl<Proxy> frame;
    std::function<void(datatypes::DT_visualPositions_struct)> visualPositionsCallback;
    ara::log::Logger& logger;
};

}  // namespace visualOdometryClient
