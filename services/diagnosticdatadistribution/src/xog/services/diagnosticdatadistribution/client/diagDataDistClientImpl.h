// The client of the required DiagnosticDataDistribution service: on every `dataValuesHash`
// notification the application runs updateAdaptationValues, which reads record 1500 (antenna
// offset) and, with a configuration handler installed, record 1501 (fusion configuration), and
// applies each valid record that differs from the last one accepted.
#pragma once

#include "xog/services/diagnosticdatadistribution/client/AdaptationRecords.h"
#include "xog/services/diagnosticdatadistribution/client/ZavConfiguration.h"
#include "xog/services/diagnosticdatadistribution/proxy/DiagnosticDataDistributionProxy.h"

#include "xog/services/common/client/GeneralClientImpl.h"

#include "ara/log/logger.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace diagDataDistClient {

namespace datatypes = xog::services::diagnosticdatadistribution::datatypes;
using DiagnosticDataDistribution = xog::services::diagnosticdatadistribution::DiagnosticDataDistribution;
using DiagnosticDataDistributionProxy = xog::services::diagnosticdatadistribution::proxy::DiagnosticDataDistributionProxy;

/// The frame's proxy mutex guards the proxy and is held for a whole remote call; the update
/// mutex serialises the updates and is always taken first. Readers get copies of the kept
/// values, taken under a value mutex of their own.
class diagDataDistClientImpl : private xog::services::common::GeneralClientImpl<DiagnosticDataDistributionProxy> {
public:
    using Proxy = DiagnosticDataDistributionProxy;
    using DataValuesHashHandler = std::function<void(datatypes::DT_dataValuesHash_struct)>;
    using ZavConfigurationHandler = std::function<void(const ZavConfiguration&)>;

    diagDataDistClientImpl();
    ~diagDataDistClientImpl();
    diagDataDistClientImpl(const diagDataDistClientImpl&) = delete;
    diagDataDistClientImpl& operator=(const diagDataDistClientImpl&) = delete;

    /// Both handlers are installed before init() and left unchanged afterwards.
    void setDataValuesHashHandler(DataValuesHashHandler&& handler);
    /// Runs on the update's thread with the update mutex held: it must not wait for another update.
    void setZavConfigurationHandler(ZavConfigurationHandler&& handler);

    SensorSetup getSensorSetup() const;
    AntennaOffset getAntennaOffset() const;

    void init();
    void deinit();

    /// Reads and applies both records once; a failed remote call is logged and rethrown.
    void updateAdaptationValues();

    /// One remote call, waited for; without a proxy an all-zero result with no raw data.
    DiagnosticDataDistribution::getDiagnosticDataValues::Output requestDiagnosticDataValues(
        std::uint32_t first, const datatypes::DT_ListOfIds& ids);
    DiagnosticDataDistribution::getDiagnosticData::Output requestDiagnosticData(std::uint32_t first,
                                                                                std::uint32_t second);

private:
    using Frame = xog::services::common::GeneralClientImpl<DiagnosticDataDistributionProxy>;

    template <typename Method, typename... Args>
    typename Method::Output call(Method Proxy::*method, const Args&... args);
    /// The valid raw data of `id`, or empty when the reply is not valid or equals `kept`.
    RawData fetchNew(std::uint64_t id, std::size_t length, const RawData& kept);
    void updateAntennaOffset();
    void updateZavConfiguration();

    DataValuesHashHandler dataValuesHashHandler;
    ara::log::Logger& logger;
    RawData rawData1500;
    AntennaOffset antennaOffset;
    std::mutex updateMutex;
    RawData rawData1501;
    ZavConfigurationHandler zavConfigurationHandler;
    SensorSetup sensorSetup = kDefaultSensorSetup;
    mutable std::mutex valueMutex;
};

}  // namespace diagDataDistClient
