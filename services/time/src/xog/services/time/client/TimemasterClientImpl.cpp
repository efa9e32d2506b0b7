/*
 * Subscribes to the time master's `times` field and passes one record per sample to the stored
 * callback. The callback is stored without a lock and read by the receive handler, so
 * setTimesCallback belongs before init. The function given to m_client.init subscribes and
 * installs the handler, which lets m_client.receive fetch the sample and call the consumer.
 */
#include "xog/services/time/client/TimemasterClientImpl.h"

#include "ara/log/logging.h"

#include <memory>
#include <utility>
#include <vector>

namespace TimemasterClient {

namespace {

using xog::services::time::datatypes::DT_times_struct;
using xog::services::time::proxy::TimeProxy;

constexpr const char* kInitText = "enter TimemasterClientImpl::init()";

}  // namespace

TimemasterClientImpl::TimemasterClientImpl() : m_logger(&ara::log::CreateLogger(kContextId, kContextDescription)) {}

TimemasterClientImpl::~TimemasterClientImpl()
{
    // Members are destroyed in reverse order, so m_timesCallback goes before m_client; without
    // this call a handler could still reach the destroyed callback.
    m_client.shutdown();  // no handler may run once the consumer goes
}

void TimemasterClientImpl::setTimesCallback(TimesCallback&& callback)
{
    m_timesCallback = std::move(callback);
}

void TimemasterClientImpl::init()
{
    m_logger->LogInfo() << kInitText;
    m_client.init([this] {
        const std::shared_ptr<TimeProxy> proxy = m_client.proxy();
        proxy->times.Subscribe(ara::com::EventCacheUpdatePolicy::kNewestN, 1);
        proxy->times.SetReceiveHandler([this] {
            // The selector picks the record to deliver; front() requires a sample with at least
            // one element.
            m_client.receive(&TimeProxy::times, m_timesCallback,
                             [](const std::vector<DT_times_struct>& sample) -> const DT_times_struct& {
                                 return sample.front();
                             });
        });
    });
}

void TimemasterClientImpl::deinit()
{
    m_client.deinit([](TimeProxy& proxy) { proxy.times.Unsubscribe(); });
}

}  // namespace TimemasterClient
