/*
 * Connects the GNSS service to the application's consumers. init gives the general client a
 * connect action, onConnect; that subscribes three fields and installs handlers that fetch samples
 * through m_client.receive. Positions pass through processPositions, which picks, completes and
 * possibly re-stamps one record, while the other two fields go directly to their consumers. The
 * positions consumer is called without a check, so setCallbacks has to come before the first
 * sample.
 */
#include "xog/services/gnss/client/gnssClientImpl.h"

#include "xog/services/gnss/client/GnssMerge.h"
#include "xog/services/gnss/client/GnssTraceText.h"

#include "ara/log/logging.h"
#include "timeutils/timeutils.h"

#include <memory>
#include <string>
#include <utility>

using pos::timeutils::timeutils;

namespace gnssClient {

namespace {

using datatypes::DT_positions_struct;
using datatypes::PositionType;
using datatypes::ValueType;

using xog::services::gnss::proxy::GNSSProxy;

constexpr const char* kInitText = "enter gnssClientImpl::init()";
constexpr const char* kReplacing = "REPLACING";
constexpr const char* kGnssDr = "GNSS-DR";
constexpr const char* kGnss = "GNSS";
constexpr const char* kOriginalSeconds = "POSITION TIMESTAMP, original seconds ";
constexpr const char* kNanoseconds = ", nanoseconds ";
constexpr const char* kNewSeconds = "new timestamp for this sample: seconds ";
constexpr const char* kMissing = "missing";

constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

// Lets an absent original stamp appear in the log as text instead of being dereferenced.
std::string stampText(const zu::com::optional<std::uint32_t>& value)
{
    return value.has_value() ? std::to_string(*value) : std::string(kMissing);
}

// A moved-from std::function has an unspecified state, so the source is emptied explicitly.
template <typename Function>
void take(Function& target, Function& source)
{
    target = std::move(source);
    source = nullptr;
}

}  // namespace

gnssClientImpl::gnssClientImpl() : m_logger(ara::log::CreateLogger(kContextId, kContextDescription)) {}

// The consumers are declared after m_client and are therefore destroyed before it, which is why
// the shutdown cannot be left to the member's own destructor.
gnssClientImpl::~gnssClientImpl()
{
    m_client.shutdown();  // no handler may run once the consumers go
}

void gnssClientImpl::init()
{
    m_logger.LogInfo() << kInitText;
    std::function<void(std::vector<DT_positions_struct>)> forwarder =
        [this](std::vector<DT_positions_struct> positions) { processPositions(std::move(positions)); };
    m_client.init([this, forwarder] { onConnect(forwarder); });
}

void gnssClientImpl::onConnect(const std::function<void(std::vector<DT_positions_struct>)>& forwarder)
{
    // The trailing return type keeps a reference; plain auto would copy the sample.
    const auto whole = [](const auto& sample) -> const auto& { return sample; };
    // Hands on just the first record of a sample, which therefore has to hold at least one.
    const auto first = [](const auto& sample) -> const auto& { return sample.front(); };
    const std::shared_ptr<GNSSProxy> proxy = m_client.proxy();
    proxy->positions.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    proxy->positions.SetReceiveHandler(
        [this, forwarder, whole] { m_client.receive(&GNSSProxy::positions, forwarder, whole); });
    proxy->posGnssSatInfos.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    // The lambda captures `this` and not the consumer, so it uses whatever consumer is set when a
    // sample arrives.
    proxy->posGnssSatInfos.SetReceiveHandler(
        [this, whole] { m_client.receive(&GNSSProxy::posGnssSatInfos, m_posGnssSatInfosCallback, whole); });
    proxy->positionsQuality.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
    proxy->positionsQuality.SetReceiveHandler(
        [this, first] { m_client.receive(&GNSSProxy::positionsQuality, m_positionsQualityCallback, first); });
}

void gnssClientImpl::deinit()
{
    m_client.deinit([](GNSSProxy& proxy) {
        proxy.positions.Unsubscribe();
        proxy.posGnssSatInfos.Unsubscribe();
        proxy.positionsQuality.Unsubscribe();
    });
}

void gnssClientImpl::setParameters(bool logReceivedData, bool ignoreGnssTimestamps, bool useGnssDr)
{
    m_logReceivedData = logReceivedData;
    m_ignoreGnssTimestamps = ignoreGnssTimestamps;
    m_useGnssDr = useGnssDr;
}

// All three members are replaced, so an empty function in the record clears the consumer set
// earlier.
void gnssClientImpl::setCallbacks(GnssCallbacks&& callbacks)
{
    take(m_positionsQualityCallback, callbacks.positionsQuality);
    take(m_posGnssSatInfosCallback, callbacks.posGnssSatInfos);
    take(m_positionsCallback, callbacks.positions);
}

// Goes over the sample once and keeps the last record of the wanted kind and the last of any other
// type. Merging waits until the loop is done, so the order of the kinds within the sample does not
// matter.
void gnssClientImpl::processPositions(std::vector<DT_positions_struct> positions)
{
    // Read once, so the traced arrival time and a replaced stamp agree for the whole sample.
    const auto now = static_cast<std::uint64_t>(timeutils::getInstance()->getTimeUs());
    DT_positions_struct chosen;
    DT_positions_struct other;
    const PositionType wanted = m_useGnssDr ? PositionType::GnssDr : PositionType::Gnss;
    bool chosenSeen = false;
    bool otherSeen = false;
    for (const DT_positions_struct& record : positions) {
        if (m_logReceivedData) {
            // Comes before the type check, so records that are ignored below are traced too.
            printPosition(record, now);
        }
        if (!record.positionType.has_value()) {
            continue;
        }
        if (*record.positionType == wanted) {
            chosen = record;
            chosenSeen = true;
        } else {
            // Any type other than the wanted one lands here, including a 3, which is neither GNSS
            // nor GNSS-DR.
            other = record;
            otherSeen = true;
        }
    }
    if (!chosenSeen) {
        return;
    }
    if (otherSeen) {
        mergePositions(chosen, other);
    }
    // Has to follow the merge, so that the current time also replaces a stamp taken from the other
    // record.
    if (m_ignoreGnssTimestamps) {
        const auto seconds = static_cast<std::uint32_t>(now / kMicrosecondsPerSecond);
        // For now = 1700000000123456 us, seconds is 1700000000 and the remaining 123456 us become
        // 123456000 ns. The 64-bit constant keeps the product from overflowing 32 bits.
        const auto nanoseconds = static_cast<std::uint32_t>((now - seconds * kMicrosecondsPerSecond) * 1000u);
        // Written before the assignments below, while the original stamp can still be read. It
        // goes to the default log context, not to m_logger.
        ara::log::LogInfo() << kReplacing << (m_useGnssDr ? kGnssDr : kGnss) << kOriginalSeconds
                            << stampText(chosen.preciseLocalTimeSeconds) << kNanoseconds
                            << stampText(chosen.preciseLocalTimeNanoseconds) << kNewSeconds << seconds << kNanoseconds
                            << nanoseconds;
        chosen.preciseLocalTimeSeconds = seconds;
        chosen.preciseLocalTimeNanoseconds = nanoseconds;
        // The companions are set as well, since the original stamp may have been marked Error or
        // had no companion.
        chosen.preciseLocalTimeSecondsValueType = ValueType::PhysicalValue;
        chosen.preciseLocalTimeNanosecondsValueType = ValueType::PhysicalValue;
    }
    const DT_positions_struct copy = chosen;
    m_positionsCallback(copy);
}

void gnssClientImpl::printPositionsQuality(const datatypes::DT_positionsQuality_struct& quality) const
{
    // Checked first so that the long text is not built when info is off.
    if (m_logger.IsLogEnabled(ara::log::LogLevel::kInfo)) {
        m_logger.LogInfo() << positionsQualityText(quality);
    }
}

void gnssClientImpl::printPosition(const DT_positions_struct& position, std::uint64_t arrivalUs) const
{
    if (m_logger.IsLogEnabled(ara::log::LogLevel::kInfo)) {
        m_logger.LogInfo() << positionText(position, arrivalUs);
    }
}

void gnssClientImpl::mergePositions(DT_positions_struct& chosen, const DT_positions_struct& other)
{
    mergePositionRecords(chosen, other);
}

}  // namespace gnssClient
