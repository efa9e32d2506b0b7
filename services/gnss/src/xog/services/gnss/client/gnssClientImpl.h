// The client of the required GNSS service: picks the GNSS or GNSS-DR record of each positions
// sample, completes it from the record of the other kind, can stamp it with the current time, and
// hands positions, position quality and satellite information to the application's consumers.
#pragma once

#include "xog/services/gnss/datatypes/DT_posGnssSatInfos_struct.h"
#include "xog/services/gnss/datatypes/DT_positionsQuality_struct.h"
#include "xog/services/gnss/datatypes/DT_positions_struct.h"

#include "xog/services/gnss/proxy/GNSSProxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace gnssClient {

namespace datatypes = xog::services::gnss::datatypes;

/// The application's three consumers, in the order setCallbacks takes them.
struct GnssCallbacks {
    std::function<void(const datatypes::DT_positionsQuality_struct&)> positionsQuality;
    std::function<void(std::vector<datatypes::DT_posGnssSatInfos_struct>)> posGnssSatInfos;
    std::function<void(const datatypes::DT_positions_struct&)> positions;
};

class gnssClientImpl {
public:
    /// Context id and description of the client's own log context.
    static constexpr const char* kContextId = "GNSS";
    static constexpr const char* kContextDescription = "gnssClientImpl class own context";

    gnssClientImpl();
    ~gnssClientImpl();
    gnssClientImpl(const gnssClientImpl&) = delete;
    gnssClientImpl& operator=(const gnssClientImpl&) = delete;

    void setParameters(bool logReceivedData, bool ignoreGnssTimestamps, bool useGnssDr);
    /// Takes the three consumers; the caller's record is left with empty functions.
    void setCallbacks(GnssCallbacks&& callbacks);

    /// Starts the search for any instance; every connection subscribes positions,
    /// posGnssSatInfos and positionsQuality (cache of one, newest sample) with their handlers.
    void init();
    /// Unsubscribes the three fields and stops the search; nothing when no service was found.
    void deinit();

    /// One positions sample: the record of the wanted kind, completed and possibly re-stamped, goes
    /// to the positions consumer; a sample without such a record is dropped silently.
    void processPositions(std::vector<datatypes::DT_positions_struct> positions);

    void printPositionsQuality(const datatypes::DT_positionsQuality_struct& quality) const;
    void printPosition(const datatypes::DT_positions_struct& position, std::uint64_t arrivalUs) const;
    static void mergePositions(datatypes::DT_positions_struct& chosen, const datatypes::DT_positions_struct& other);

private:
    void onConnect(const std::function<void(std::vector<datatypes::DT_positions_struct>)>& forwarder);

    xog::services::common::GeneralClientImpl<xog::services::gnss::proxy::GNSSProxy> m_client;
    std::function<void(const datatypes::DT_positionsQuality_struct&)> m_positionsQualityCallback;
    std::function<void(std::vector<datatypes::DT_posGnssSatInfos_struct>)> m_posGnssSatInfosCallback;
    std::function<void(const datatypes::DT_positions_struct&)> m_positionsCallback;
    ara::log::Logger& m_logger;
    bool m_logReceivedData = true;
    bool m_ignoreGnssTimestamps = true;
    bool m_useGnssDr = true;
};

}  // namespace gnssClient
