// The client of the required map-data service Lvm2: subscribes linkLayerShortRange and laneLayer on
// every connection and hands the first record of each newest sample to the application's consumer.
#pragma once

#include "xog/services/lvm2/proxy/Lvm2Proxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <functional>

namespace lvm2Client {

namespace datatypes = xog::services::lvm2::datatypes;

class lvm2ClientImpl {
public:
    using Proxy = xog::services::lvm2::proxy::Lvm2Proxy;

    /// Context id and description of the client's own log context.
    static constexpr const char* kContextId = "LVM2";
    static constexpr const char* kContextDescription = "lvm2ClientImpl class own context";

    lvm2ClientImpl();
    ~lvm2ClientImpl();
    lvm2ClientImpl(const lvm2ClientImpl&) = delete;
    lvm2ClientImpl& operator=(const lvm2ClientImpl&) = delete;

    /// Both installed before init() and left unchanged afterwards.
    void setLinkLayerShortRangeCallback(std::function<void(datatypes::DT_linkLayerShortRange_struct)>&& callback);
    void setLaneLayerCallback(std::function<void(datatypes::DT_laneLayer_struct)>&& callback);

    /// Starts the search for any instance of the service.
    void init();
    /// Unsubscribes both fields when a proxy exists and stops the search when one was started.
    void deinit();

    /// False until a search result lists an instance; false again after an empty one.
    bool isServiceAvailable() const { return frame.serviceAvailable(); }

private:
    xog::services::common::GeneralClientImpl<Proxy> frame;
    std::function<void(datatypes::DT_linkLayerShortRange_struct)> linkLayerShortRangeCallback;
    std::function<void(datatypes::DT_laneLayer_struct)> laneLayerCallback;
    ara::log::Logger& logger;
};

}  // namespace lvm2Client
