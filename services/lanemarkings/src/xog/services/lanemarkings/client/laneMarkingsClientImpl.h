// The client of the required LaneMarkings service: element 0 of each newest lines and scenarios
// sample goes to its consumer, or every line of the newest lines sample (one camera frame) to a
// frames consumer.
#pragma once

#include "xog/services/lanemarkings/proxy/LaneMarkingsProxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <functional>
#include <vector>

namespace laneMarkingClient {

namespace datatypes = xog::services::lanemarkings::datatypes;

class laneMarkingsClientImpl {
public:
    using Proxy = xog::services::lanemarkings::proxy::LaneMarkingsProxy;

    laneMarkingsClientImpl();
    ~laneMarkingsClientImpl();
    laneMarkingsClientImpl(const laneMarkingsClientImpl&) = delete;
    laneMarkingsClientImpl& operator=(const laneMarkingsClientImpl&) = delete;

    /// Both installed before init() and left unchanged afterwards.
    void setLinesCallback(std::function<void(datatypes::DT_lines_struct)>&& callback);
    void setScenariosCallback(std::function<void(datatypes::DT_scenarios_struct)>&& callback);
    /// When installed, each newest lines sample goes to it whole, and the lines consumer gets nothing.
    void setLineFramesCallback(std::function<void(std::vector<datatypes::DT_lines_struct>)>&& callback);
    void init();
    void deinit();

private:
    xog::services::common::GeneralClientImpl<Proxy> frame;
    std::function<void(datatypes::DT_lines_struct)> linesCallback;
    std::function<void(datatypes::DT_scenarios_struct)> scenariosCallback;
    std::function<void(std::vector<datatypes::DT_lines_struct>)> lineFramesCallback;
    ara::log::Logger& logger;
};

}  // namespace laneMarkingClient
