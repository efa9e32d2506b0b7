// The two deployment files of a drive: the application's and the player's name the same services
// with the same numbers and limits, the player finds the application's service discovery, and each
// names the SD port of the side that provides a service.
#include "drive/play/DrivePlayer.h"

#include "xog/services/positioning/Positioning.h"
#include "xog/services/positioning/service/posServiceImpl.h"

#include "vo/com/someip/deployment.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pos::drive {
namespace {

using vo::com::someip::Deployment;
using vo::com::someip::Service_deployment;

auto numbers(const Service_deployment& s)
{
    return std::make_tuple(s.interface, s.instance, s.service_id, s.instance_id, s.major, s.minor, s.protocol,
                           s.event_ids, s.method_ids, s.eventgroup, s.provider_sd_port, s.message_limits);
}

TEST(DeploymentFiles, BothSidesAgreeOnEveryServiceAndMeet)
{
    const Deployment application = vo::com::someip::load_deployment(POS_DRIVE_DATA_DIR "/pos-someip.json");
    const Deployment player = vo::com::someip::load_deployment(POS_DRIVE_DATA_DIR "/drive-someip.json");
    ASSERT_EQ(application.services.size(), player.services.size());
    for (std::size_t i = 0; i < player.services.size(); ++i) {
        EXPECT_EQ(numbers(application.services[i]), numbers(player.services[i])) << i;
    }
    // Each side names the other's discovery port, so that neither waits for the other's offers.
    ASSERT_EQ(player.sd_peers.size(), 1u);
    ASSERT_EQ(application.sd_peers.size(), 1u);
    EXPECT_EQ(player.sd_peers[0].port, application.sd.port);
    EXPECT_EQ(application.sd_peers[0].port, player.sd.port);
    EXPECT_NE(application.sd.port, 0);
    EXPECT_NE(player.sd.port, 0);

    const auto* positioning = player.find(xog::services::positioning::Positioning::kName, posServiceImpl::kInstance);
    ASSERT_NE(positioning, nullptr);
    // Offers count only from the SD port of the side that provides the service.
    for (const Service_deployment& s : player.services) {
        EXPECT_EQ(s.provider_sd_port, &s == positioning ? application.sd.port : player.sd.port) << s.interface;
    }
    EXPECT_EQ(positioning->event_ids.size(), xog::services::positioning::Positioning::kEventCount);
    for (const PlayedService& s : playedServices()) {
        const auto* d = player.find(s.interface, kPlayedInstance);
        ASSERT_NE(d, nullptr) << s.interface;
        EXPECT_EQ(d->event_ids.size(), s.eventCount) << s.interface;
    }
}

}  // namespace
}  // namespace pos::drive
