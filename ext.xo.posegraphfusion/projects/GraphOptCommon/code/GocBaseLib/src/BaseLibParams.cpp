/*
 * Supplies the application's start settings and checks a parameter set before it is used.
 */
#include "BaseLibParams.h"

namespace goc::lib {

namespace {
constexpr std::int32_t kMaxSourcesPerKind = 10;
}  // namespace

BaseLibParams BaseLibParams::applicationDefaults()
{
    BaseLibParams params;
    // One vertex interval of 50 ms, against 20 ms in a default-constructed object; parameters not
    // set here keep their defaults.
    params.intervalLengthOptimVertices_us = 50000;
    params.extrapolateWithVelocity = true;
    params.numOptimizerIterations = 1;
    params.disableMarginalization = true;
    return params;
}

bool areLibParamsValid(const BaseLibParams& params)
{
    // Exactly 10 sources of a kind still pass; 11 fail.
    return params.odometrySrcsCnt <= kMaxSourcesPerKind && params.globalPoseSrcsCnt <= kMaxSourcesPerKind &&
           params.maxNumOptimizableVerticesUserDefined != 0 && params.intervalLengthOptimVertices_us > 0 &&
           params.numOptimizerIterations > 0;
}

}  // namespace goc::lib
