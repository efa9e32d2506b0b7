// The client of the required time-master service: hands the first record of each newest `times`
// sample to the application's consumer.
#pragma once

#include "xog/services/time/datatypes/DT_times_struct.h"
#include "xog/services/time/proxy/TimeProxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <functional>

namespace TimemasterClient {

class TimemasterClientImpl {
public:
    using TimesCallback = std::function<void(xog::services::time::datatypes::DT_times_struct)>;

    /// Context id and description of the client's own log context.
    static constexpr const char* kContextId = "TMCL";
    static constexpr const char* kContextDescription = "TimemasterClientImpl class own context";

    TimemasterClientImpl();
    ~TimemasterClientImpl();
    TimemasterClientImpl(const TimemasterClientImpl&) = delete;
    TimemasterClientImpl& operator=(const TimemasterClientImpl&) = delete;

    void setTimesCallback(TimesCallback&& callback);
    /// Starts the search for any instance; every connection subscribes `times` (cache of one,
    /// newest sample) with its handler. `timeSettings` is never subscribed.
    void init();
    /// Unsubscribes `times` and stops the search; nothing when no service was found.
    void deinit();

private:
    xog::services::common::GeneralClientImpl<xog::services::time::proxy::TimeProxy> m_client;
    TimesCallback m_timesCallback;
    ara::log::Logger* m_logger;
};

}  // namespace TimemasterClient
