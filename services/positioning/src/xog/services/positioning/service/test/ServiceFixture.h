// Fixture of the Positioning service tests: a manual clock, a captured log, a runtime on the
// in-process transport, a recording diagnosis service and a raw subscriber of both fields.
#pragma once

#include "xog/services/positioning/Positioning.h"
#include "xog/services/positioning/service/posServiceImpl.h"

#include "xog/services/common/tlv/TlvDeserialize.h"
#include "xog/services/diag/testsupport/RecordingDiagnosis.h"

#include "ara/log/capture.h"
#include "ara/time/manual_time.h"
#include "timeutils/timeutils.h"
#include "vo/com/runtime/component_singleton.h"
#include "vo/com/testing/idle.h"
#include "vo/com/testing/raw_requester.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace positioning_test {

using xog::services::positioning::datatypes::DT_posMapInfo_struct;
using xog::services::positioning::datatypes::DT_positions_struct;
using Positions = std::vector<DT_positions_struct>;
using MapInfos = std::vector<DT_posMapInfo_struct>;

inline constexpr std::uint16_t kMapInfoEvent = 0;
inline constexpr std::uint16_t kPositionsEvent = 1;
/// 1,700,000,000.123456 s.
inline constexpr std::int64_t kStartMs = 1700000000123;

class ServiceFixture : public ::testing::Test {
protected:
    explicit ServiceFixture(ara::log::LogLevel threshold = ara::log::LogLevel::kInfo) : sink(threshold) {}

    void SetUp() override
    {
        clock.set(kStartMs * 1000000 + 456000);
        pos::timeutils::timeutils::getInstance()->setOffset(0);
        runtime = std::make_unique<vo::com::runtime::Component_singleton>("", false,
                                                                          vo::com::testing::one_worker_settings());
        service = std::make_unique<posServiceImpl>(&diagnosis);
    }

    void TearDown() override
    {
        subscriber.reset();
        service.reset();
        runtime.reset();
    }

    /// init, then a subscriber of both fields that has seen the initial values.
    void offerAndSubscribe()
    {
        service->init();
        subscriber = std::make_unique<vo::com::testing::Raw_requester>(xog::services::positioning::Positioning::kName,
                                                                       posServiceImpl::kInstance);
        subscriber->subscribe(kMapInfoEvent);
        subscriber->subscribe(kPositionsEvent);
        idle();
        positionsSeen = subscriber->payloads(kPositionsEvent).size();
        mapInfoSeen = subscriber->payloads(kMapInfoEvent).size();
    }

    void idle() { vo::com::testing::wait_until_idle(); }

    void advanceMs(std::int64_t ms)
    {
        nowMs += ms;
        clock.set(nowMs * 1000000);
    }

    /// The `positions` values received since the last call.
    std::vector<Positions> newPositions() { return decodeNew<DT_positions_struct>(kPositionsEvent, positionsSeen); }
    std::vector<MapInfos> newMapInfo() { return decodeNew<DT_posMapInfo_struct>(kMapInfoEvent, mapInfoSeen); }

    /// Texts of the service's own log lines.
    std::vector<std::string> serviceLog() const { return sink.texts(posServiceImpl::kContextId); }

    ara::log::testing::CaptureSink sink;
    ara::time::testing::ManualTime clock{0};
    std::int64_t nowMs = kStartMs;
    std::unique_ptr<vo::com::runtime::Component_singleton> runtime;
    diagnosisService::testing::RecordingDiagnosis diagnosis;
    std::unique_ptr<posServiceImpl> service;
    std::unique_ptr<vo::com::testing::Raw_requester> subscriber;

private:
    template <typename S>
    std::vector<std::vector<S>> decodeNew(std::uint16_t event, std::size_t& seen)
    {
        idle();
        const auto payloads = subscriber->payloads(event);
        std::vector<std::vector<S>> values;
        for (std::size_t i = seen; i < payloads.size(); ++i) {
            values.push_back(xog::services::common::tlv::decodeVector<S>(payloads[i]));
        }
        seen = payloads.size();
        return values;
    }

    std::size_t positionsSeen = 0;
    std::size_t mapInfoSeen = 0;
};

/// A record of `type` whose counter tells it apart.
inline DT_positions_struct record(std::uint32_t type, std::uint32_t counter)
{
    DT_positions_struct r;
    r.positionType = xog::services::positioning::datatypes::PositionType{type};
    r.messageCounter = counter;
    return r;
}

inline std::vector<std::uint32_t> typesOf(const Positions& value)
{
    std::vector<std::uint32_t> types;
    for (const auto& r : value) {
        types.push_back(r.positionType ? static_cast<std::uint32_t>(*r.positionType) : 0u);
    }
    return types;
}

}  // namespace positioning_test
