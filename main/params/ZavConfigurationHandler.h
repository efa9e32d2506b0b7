// The application's handler of a pose-graph configuration from the adaptation data: a new
// parameter set swapped in when it differs, the recreate and verbosity flags, the sensor setup
// passed on and the pose-graph keys written back.
#pragma once

#include "BaseLibParams.h"

#include "xog/services/diagnosticdatadistribution/client/ZavConfiguration.h"

#include <atomic>
#include <mutex>

class PosParams;

namespace diagDataDistClient {
class diagDataDistClientImpl;
}
namespace diagnosisService {
class diagnosisServiceImpl;
}

/// What the application keeps beside the parameter block for the pose-graph thread.
struct ZavParamsSync {
    std::mutex lock;                      ///< held while the parameter set changes or is read
    std::atomic<bool> recreate{false};    ///< the library is to be rebuilt from the block
    std::atomic<bool> verbosity{false};   ///< the verbosity is to be passed to the library
};

namespace zav_params {

/// The configuration's parameter set, from the type defaults, not yet clamped.
goc::lib::BaseLibParams fromConfiguration(const diagDataDistClient::ZavConfiguration& configuration);
/// True when the two differ in one of the values the library is rebuilt for.
bool differsForRecreate(const goc::lib::BaseLibParams& a, const goc::lib::BaseLibParams& b);

/// One configuration, on the adaptation client's reading task.
void onZavConfiguration(PosParams& params, ZavParamsSync& sync, const diagDataDistClient::ZavConfiguration& configuration,
                        const diagDataDistClient::diagDataDistClientImpl& adaptation,
                        diagnosisService::diagnosisServiceImpl& diagnosis);

}  // namespace zav_params
