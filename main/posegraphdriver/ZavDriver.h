// The application's hand on the pose-graph fusion library: creation, seeding with the stored last
// position, feeding the input sources through their filter chains, reset, recreate and NaN check.
#pragma once

#include "BaseLibParams.h"
#include "GocBaseLib.h"
#include "egodata/TEgoData.h"
#include "rings/SampleBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Persistency;
class PosParams;
class SampleRing;
class SampleAgeRing;
namespace pos::output {
class GnssOutputContext;
}

namespace ZAV::geodesy {
class UtmFrame;
}
namespace ZAV_Filter {
class AbsPoseFilterChain;
class OdometryFilterChain;
}  // namespace ZAV_Filter
namespace diagDataDistClient {
class diagDataDistClientImpl;
}
namespace diagnosisService {
class diagnosisServiceImpl;
}

class ZavDriver {
public:
    using Library = std::unique_ptr<goc::lib::BaseLib>;
    /// Makes a library over a parameter set that outlives it.
    using LibraryFactory = std::function<Library(const goc::lib::BaseLibParams*)>;

    static constexpr const char* kLastCoordinatesKey = "lastCoordinates";
    static constexpr std::size_t kLastCoordinatesSize = 24;
    static constexpr std::int64_t kSeedSpacingUs = 50000;
    static constexpr std::uint64_t kGnssSource = 0;
    static constexpr std::uint64_t kVisualSource = 1;
    static constexpr std::uint64_t kOdometrySource = 0;

    ZavDriver(Library* library, Persistency* persistency, SampleRing* gnssRing, SampleRing* odometryRing,
              diagDataDistClient::diagDataDistClientImpl* adaptation, diagnosisService::diagnosisServiceImpl* diagnosis);
    ZavDriver(const ZavDriver&) = delete;
    ZavDriver& operator=(const ZavDriver&) = delete;

    /// Replaces how libraries are made (the fusion library itself by default).
    void setLibraryFactory(LibraryFactory factory) { makeLibrary = std::move(factory); }
    /// The UTM frame that the GNSS and visual chains share; renewed with every new or reset graph.
    void setUtmFrame(std::shared_ptr<ZAV::geodesy::UtmFrame> frame) { utmFrame = std::move(frame); }

    void initialise(PosParams& params);
    bool seedWithLastPosition();

    bool feedGnss(const SampleBuffer& records, ZAV_Filter::AbsPoseFilterChain& chain,
                  pos::output::GnssOutputContext& context, SampleAgeRing& ages);
    bool feedOdometry(const SampleBuffer& records, ZAV_Filter::OdometryFilterChain& chain, SampleAgeRing& ages);
    bool feedVisualPositions(const SampleBuffer& records, ZAV_Filter::AbsPoseFilterChain& chain, SampleAgeRing& ages);

    bool recreate(PosParams& params, std::mutex& lock, std::atomic<bool>& flag);
    bool reset();
    bool checkForNaN(std::int64_t start, std::int64_t& next);

    bool gnssAccepted() const noexcept { return accepted.load(std::memory_order_relaxed); }

    /// Yaw brought into [-pi, pi).
    static double normaliseYaw(double yaw);

private:
    void createLibrary(PosParams& params);
    void installTimingController(const PosParams& params);
    void renewUtmFrame();

    Library* library;
    Persistency* persistency;
    SampleRing* gnssRing;
    SampleRing* odometryRing;
    diagDataDistClient::diagDataDistClientImpl* adaptation;
    diagnosisService::diagnosisServiceImpl* diagnosis;
    std::atomic<bool> accepted{false};
    LibraryFactory makeLibrary;
    std::shared_ptr<ZAV::geodesy::UtmFrame> utmFrame;
};
