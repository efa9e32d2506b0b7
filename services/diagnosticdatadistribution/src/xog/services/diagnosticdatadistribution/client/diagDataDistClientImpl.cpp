/*
 * Keeps the last accepted adaptation records and replaces them when the service delivers different
 * ones. init() subscribes the hash field and passes its samples to the application's handler, from
 * which the application runs updateAdaptationValues. An update reads record 1500 and then 1501,
 * each through fetchNew and call, and stores the raw bytes for the next comparison along with the
 * decoded result. Locks nest from updateMutex to the frame's m_mutex or to valueMutex, and
 * valueMutex is held only to copy or rewrite the values that readers see.
 */
#include "xog/services/diagnosticdatadistribution/client/diagDataDistClientImpl.h"

#include "xog/services/common/client/FirstElement.h"

#include "ara/com/types.h"
#include "ara/log/logging.h"

#include <exception>
#include <string>
#include <utility>

namespace diagDataDistClient {

namespace {
constexpr const char* kContextId = "DDDC";
constexpr const char* kContextDescription = "diagDataDistClientImpl class own context";
constexpr const char* kInitText = "enter DaigDataDistClientImpl::init()";
constexpr const char* kCallText = "Trying a remote method call";
constexpr const char* kWaitText = "waiting on result...";
constexpr const char* kUpdateFailedText = "updateAdaptationValues failed: ";
constexpr std::uint32_t kFirstArgument = 0;
constexpr std::uint32_t kValidStatus = 0;
}  // namespace

diagDataDistClientImpl::diagDataDistClientImpl() : logger(ara::log::CreateLogger(kContextId, kContextDescription))
{
}

diagDataDistClientImpl::~diagDataDistClientImpl()
{
    // This has to happen in the destructor body, because the members that the receive handler uses
    // are destroyed right after it.
    shutdown();  // no handler runs once the handlers go
}

void diagDataDistClientImpl::setDataValuesHashHandler(DataValuesHashHandler&& handler)
{
    dataValuesHashHandler = std::move(handler);
}

void diagDataDistClientImpl::setZavConfigurationHandler(ZavConfigurationHandler&& handler)
{
    zavConfigurationHandler = std::move(handler);
}

SensorSetup diagDataDistClientImpl::getSensorSetup() const
{
    // The return value is copied before the lock is released, so a reader never gets a
    // half-rewritten setup.
    std::lock_guard<std::mutex> lock(valueMutex);
    return sensorSetup;
}

AntennaOffset diagDataDistClientImpl::getAntennaOffset() const
{
    std::lock_guard<std::mutex> lock(valueMutex);
    return antennaOffset;
}

void diagDataDistClientImpl::init()
{
    logger.LogInfo() << kInitText;
    // The step is run for each new proxy, not just once: when the service goes and comes back, the
    // field is subscribed again.
    Frame::init([this] {
        const std::shared_ptr<Proxy> current = proxy();
        // One cached sample is enough, since a notification only prompts an update and the update
        // fetches the records itself.
        current->dataValuesHash.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        current->dataValuesHash.SetReceiveHandler([this] {
            receive(&Proxy::dataValuesHash, dataValuesHashHandler,
                    xog::services::common::firstElement<datatypes::DT_dataValuesHash_struct>);
        });
    });
}

void diagDataDistClientImpl::deinit()
{
    // The kept values are left alone, so the getters still answer afterwards.
    Frame::deinit([](Proxy& current) { current.dataValuesHash.Unsubscribe(); });
}

void diagDataDistClientImpl::updateAdaptationValues()
{
    // Held over both records, with their remote calls and the configuration handler. It is also
    // the only lock that guards rawData1500 and rawData1501.
    std::lock_guard<std::mutex> lock(updateMutex);
    try {
        // An exception here ends the update, so record 1501 is not requested in that round.
        updateAntennaOffset();
        if (zavConfigurationHandler) {
            updateZavConfiguration();
        }
    } catch (const std::exception& e) {
        logger.LogError() << std::string(kUpdateFailedText) + e.what();
        throw;
    }
}

template <typename Method, typename... Args>
typename Method::Output diagDataDistClientImpl::call(Method Proxy::*method, const Args&... args)
{
    std::lock_guard<std::mutex> lock(m_mutex);  // held until the reply is in
    logger.LogInfo() << kCallText;
    const std::shared_ptr<Proxy> current = proxy();
    // The empty result has status 0, which counts as valid; fetchNew drops it because its length
    // is 0 and not 8 or 20.
    if (!current) {
        return typename Method::Output{};
    }
    auto future = ((*current).*method)(args...);
    logger.LogInfo() << kWaitText;
    // A failed reply surfaces here as an exception, and the guard releases m_mutex on the way out.
    return future.get();
}

DiagnosticDataDistribution::getDiagnosticDataValues::Output diagDataDistClientImpl::requestDiagnosticDataValues(
    std::uint32_t first, const datatypes::DT_ListOfIds& ids)
{
    return call(&Proxy::getDiagnosticDataValues, first, ids);
}

DiagnosticDataDistribution::getDiagnosticData::Output diagDataDistClientImpl::requestDiagnosticData(
    std::uint32_t first, std::uint32_t second)
{
    return call(&Proxy::getDiagnosticData, first, second);
}

RawData diagDataDistClientImpl::fetchNew(std::uint64_t id, std::size_t length, const RawData& kept)
{
    auto result = requestDiagnosticDataValues(kFirstArgument, datatypes::DT_ListOfIds{{id}});
    // The exact length matters because the decoders index without checks. An empty return can
    // stand for "nothing to apply", as no accepted record has length 0.
    if (result.status != kValidStatus || result.rawData.size() != length || result.rawData == kept) {
        return {};
    }
    // rawData is a member of the local result, so a plain return would copy it.
    return std::move(result.rawData);
}

void diagDataDistClientImpl::updateAntennaOffset()
{
    RawData fresh = fetchNew(kAntennaOffsetId, kAntennaOffsetLength, rawData1500);
    if (fresh.empty()) {
        return;
    }
    rawData1500 = std::move(fresh);
    const AntennaOffset decoded = decodeAntennaOffset(rawData1500);
    {
        std::lock_guard<std::mutex> lock(valueMutex);
        antennaOffset = decoded;
    }
    logAntennaOffset(logger, rawData1500, decoded);
}

void diagDataDistClientImpl::updateZavConfiguration()
{
    RawData fresh = fetchNew(kZavConfigurationId, kZavConfigurationLength, rawData1501);
    if (fresh.empty()) {
        return;
    }
    // Stored before the handler runs: even if the handler throws, the next update treats the same
    // bytes as already applied.
    rawData1501 = std::move(fresh);
    const ZavConfiguration configuration = decodeZavConfiguration(rawData1501);
    logZavConfiguration(logger, rawData1501, configuration);
    {
        std::lock_guard<std::mutex> lock(valueMutex);
        updateSensorSetup(sensorSetup, configuration);
    }
    // Called after the setup is written and valueMutex released, so the handler can call
    // getSensorSetup() without a deadlock and sees the new entries.
    zavConfigurationHandler(configuration);
}

}  // namespace diagDataDistClient
