// The PL's parameter table and defaults.
#include "zel/pos/vp/vpplparams.h"

#include <algorithm>
#include <iterator>

#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vptexts.h"

namespace {

// Holds one row per accepted parameter id, saying how a typed or textual value is read, which
// check and error text apply, how it is converted and which PL_o field receives it. vpPLFindParam
// hands out the row, whose target function leads to the field. vpPLSetDefaultParams bypasses the
// rows and writes the fields directly, so its numbers are in stored form, such as squares or
// fractions of 1024.
const char* const kTxtEntryFeeRange = "VPPL_ONEWAYENTRYFEE Out of range";
const char* const kTxtTravelFeeRange = "VPPL_ONEWAYTRAVELFEE Out of range";
const char* const kTxtConvolutionRange = "VPPL_CONVOLUTIONLOSSPER Out of range";
const char* const kTxtRouteLeaveRange = "VPPL_ROUTE_LEAVEPENALTY Out of range";

// Fixed penalty factor of the levels 8 to 14.
constexpr int32_t kFixedSpeedPenalty = 952;

using R = PLParamRead;
using C = PLParamCheck;
using S = PLParamStore;

// The field is a template argument, so each instantiation is a plain function that fits the target
// pointer of a constant row; the other two pointers of the result stay null.
template <int32_t PL_o::*M>
PLParamTarget intOf(PL_o& pl)
{
    PLParamTarget t;
    t.pInt = &(pl.*M);
    return t;
}

template <float PL_o::*M>
PLParamTarget floatOf(PL_o& pl)
{
    PLParamTarget t;
    t.pFloat = &(pl.*M);
    return t;
}

// Level counts from 1, so level 1 reaches speedPenalty[0].
template <int Level>
PLParamTarget penaltyOf(PL_o& pl)
{
    PLParamTarget t;
    t.pInt = &pl.speedPenalty[Level - 1];
    return t;
}

PLParamTarget curvatureOf(PL_o& pl)
{
    PLParamTarget t;
    t.pByte = &pl.curvatureMetricEnable;
    return t;
}

// The parameter is a loss between 0 and 1, and the field holds what remains of 1024: a loss of
// 0.04 is stored as truncate(0.96 * 1024) = 983.
#define PL_PENALTY(id, level) \
    {id, R::F64, R::F64, C::Unit, VP_TXT_OUT_OF_RANGE, VP_TXT_OUT_OF_RANGE, S::OneMinusProb, penaltyOf<level>}

// In a row the typed form precedes the text form, for the read mode as well as for the check text.
// Id 88 has no typed form and can be set by text alone. The NonZero and AtLeastOne rows guard
// divisors, so relaxing them would let a zero reach a division.
const PLParamSpec kParams[] = {
    {2, R::I32, R::Real, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::maxSearchRadius>},
    {3, R::F32, R::Real, C::NonZero, VP_TXT_OUT_OF_RANGE, VP_TXT_OUT_OF_RANGE, S::Square, floatOf<&PL_o::posFactorOffRoadSq>},
    {4, R::F32, R::Real, C::NonZero, VP_TXT_OUT_OF_RANGE, VP_TXT_OUT_OF_RANGE, S::Square, floatOf<&PL_o::posFactorOnRoadSq>},
    {5, R::F32, R::Real, C::None, nullptr, nullptr, S::Float, floatOf<&PL_o::posFeedbackWeight>},
    {6, R::F32, R::Real, C::None, nullptr, nullptr, S::Square, floatOf<&PL_o::mapHeadingVarParam>},
    {8, R::F32, R::Real, C::None, nullptr, nullptr, S::Square, floatOf<&PL_o::drHeadingVarWeightSq>},
    {10, R::F32, R::Real, C::None, nullptr, nullptr, S::Square, floatOf<&PL_o::headingVarMapWeightSq>},
    {11, R::I32, R::Real, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::laneWidth>},
    {12, R::I32, R::Real, C::AtLeastOne, VP_TXT_OUT_OF_RANGE, VP_TXT_OUT_OF_RANGE, S::Int, intOf<&PL_o::slotLength>},
    {18, R::F64, R::Real, C::None, nullptr, nullptr, S::Prob, intOf<&PL_o::paddingFraction>},
    {19, R::F64, R::Real, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::initialPadding>},
    PL_PENALTY(21, 1),
    PL_PENALTY(22, 2),
    PL_PENALTY(23, 3),
    PL_PENALTY(24, 4),
    PL_PENALTY(25, 5),
    PL_PENALTY(26, 6),
    PL_PENALTY(27, 7),
    {31, R::F64, R::Real, C::Unit, kTxtEntryFeeRange, VP_TXT_OUT_OF_RANGE, S::OneMinusProb, intOf<&PL_o::oneWayEntryFactor>},
    {32, R::F64, R::Real, C::Unit, kTxtTravelFeeRange, VP_TXT_OUT_OF_RANGE, S::OneMinusProb,
     intOf<&PL_o::oneWayTravelFactor>},
    {33, R::F64, R::Real, C::Unit, kTxtConvolutionRange, kTxtConvolutionRange, S::Prob, intOf<&PL_o::convolutionLoss>},
    {34, R::I32, R::Bool, C::ZeroOne, VP_TXT_OUT_OF_RANGE, VP_TXT_OUT_OF_RANGE, S::Int, intOf<&PL_o::routeEnable>},
    {35, R::F64, R::Real, C::Unit, kTxtRouteLeaveRange, kTxtRouteLeaveRange, S::Prob, intOf<&PL_o::routeLeavePenalty>},
    {64, R::I32, R::DecInt, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::onRoadDistanceReset>},
    {65, R::I32, R::DecInt, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::offRoadDistThreshold>},
    {88, R::None, R::Bool, C::None, nullptr, nullptr, S::Byte, curvatureOf},
    {92, R::I32, R::DecInt, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::onRoadTransProbThreshold>},
    {93, R::I32, R::DecInt, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::onRoadTransHdgThreshold>},
    {94, R::I32, R::DecInt, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::onRoadTransDistThreshold>},
    {95, R::I32, R::DecInt, C::None, nullptr, nullptr, S::Int, intOf<&PL_o::distCorrectThreshold>},
};

#undef PL_PENALTY

// Stored defaults of the penalty levels 1 to 7.
const int32_t kDefaultSpeedPenalty[PL_SPEED_PENALTY_PARAM_LEVELS] = {1024, 1024, 1003, 983, 983, 952, 952};

}  // namespace

// Linear search, so row order is free, but a repeated id would hide its later row. The result
// points into the static table and must not be freed.
const PLParamSpec* vpPLFindParam(uint16_t ui16Id)
{
    const auto* it = std::find_if(std::begin(kParams), std::end(kParams),
                                  [ui16Id](const PLParamSpec& spec) { return spec.ui16Id == ui16Id; });
    return it == std::end(kParams) ? nullptr : it;
}

void vpPLSetDefaultParams(PL_o* pPL)
{
    std::copy(std::begin(kDefaultSpeedPenalty), std::end(kDefaultSpeedPenalty), pPL->speedPenalty);
    std::fill(pPL->speedPenalty + PL_SPEED_PENALTY_PARAM_LEVELS, pPL->speedPenalty + PL_SPEED_PENALTY_LEVELS,
              kFixedSpeedPenalty);
    pPL->routeEnable = 1;
    // This is the penalty itself, 0.3 * 1024 truncated to 307, whereas the two one-way factors
    // below are remainders: a fee of 0.3 leaves 716 and a fee of 0.2 leaves 819.
    pPL->routeLeavePenalty = 307;
    pPL->oneWayEntryFactor = 716;
    pPL->oneWayTravelFactor = 819;
    pPL->categoryMask = 1;
    pPL->maxSearchRadius = 10000;
    // Squares are stored, so 9.0 corresponds to a parameter of 3, and the 1.0e8 of
    // mapHeadingVarParam to 10000.
    pPL->posFactorOffRoadSq = 9.0f;
    pPL->posFactorOnRoadSq = PL_POS_FACTOR_ON_ROAD_SQ_DEFAULT;
    pPL->posFeedbackWeight = 0.75f;
    pPL->mapHeadingVarParam = 1.0e8f;
    pPL->drHeadingVarWeightSq = 1.0f;
    pPL->headingVarMapWeightSq = 4.0f;
    pPL->paddingFraction = 10;
    // A plain integer, although paddingFraction above shows the same number: there 10 is 0.01 *
    // 1024 truncated.
    pPL->initialPadding = 10;
    pPL->convolutionLoss = 51;
    pPL->slotLength = 512;
    pPL->laneWidth = 400;
    pPL->onRoadDistanceReset = 22500;
    pPL->offRoadDistThreshold = 2500;
    pPL->curvatureMetricEnable = 1;
    pPL->onRoadTransProbThreshold = 25;
    pPL->onRoadTransHdgThreshold = 45000;
    pPL->onRoadTransDistThreshold = 1500;
    pPL->distCorrectThreshold = 1600;
}
