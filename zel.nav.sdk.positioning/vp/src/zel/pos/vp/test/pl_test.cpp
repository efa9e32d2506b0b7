// Map-matching object: creation defaults, parameters, the callback table and the lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "utlist.h"
#include "vptestcontext.h"
#include "zel/pos/vp/vpdil.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpfl.h"
#include "zel/pos/vp/vppl.h"
#include "zel/pos/vp/vpplout.h"
#include "zel/pos/vp/vpspeedp.h"

using namespace vp_test;

namespace {

// Creates a fresh PL for each test. Tests may destroy it themselves: destroying clears the
// signature, and TearDown then skips its own call, which would fail on a destroyed object.
class PLObject : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, vpPLCreate(&pl, &ctx.utilities, nullptr, VP_PL_SECTION_NAME)); }
    void TearDown() override
    {
        if (pl.GetSignature() == VP_SIG_PL) {
            EXPECT_EQ(0, vpPLDestroy(&pl));
        }
    }

    VPTestContext ctx;
    PL pl{nullptr};
};

// Factors and penalties are fixed-point numbers with 1024 standing for 1.0. The speed penalties
// fall from 1024 to 952 and then stay there for the remaining levels.
TEST_F(PLObject, CreationSetsTheDefaults)
{
    EXPECT_EQ(VP_SIG_PL, pl.GetSignature());
    EXPECT_STREQ("VP PL", pl.GetName());
    const int32_t expectedStart[] = {1024, 992, 961, 932, 903};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expectedStart[i], pl.probLookup[i]) << i;
    }
    EXPECT_EQ(388, pl.probLookup[31]);
    EXPECT_EQ(376, pl.probLookup[32]);
    EXPECT_EQ(716, pl.oneWayEntryFactor);
    EXPECT_EQ(819, pl.oneWayTravelFactor);
    EXPECT_EQ(307, pl.routeLeavePenalty);
    EXPECT_FLOAT_EQ(47.0f, pl.posFactorOnRoadSq);
    EXPECT_FLOAT_EQ(9.0f, pl.posFactorOffRoadSq);
    const int32_t penalties[] = {1024, 1024, 1003, 983, 983, 952, 952, 952, 952, 952, 952, 952, 952, 952};
    for (int i = 0; i < PL_SPEED_PENALTY_LEVELS; ++i) {
        EXPECT_EQ(penalties[i], pl.speedPenalty[i]) << i;
    }
    EXPECT_EQ(51, pl.convolutionLoss);
    EXPECT_EQ(512, pl.slotLength);
    EXPECT_EQ(10000, pl.maxSearchRadius);
    EXPECT_EQ(0x7FFF, pl.cycleCounter);
    EXPECT_EQ(1, pl.bColdStart);
    EXPECT_EQ(PL_CANDIDATE_COUNT, utListSize(pl.hPOCandidates));
    void* pItem = nullptr;
    // List positions start at 1, so the position equal to the count is the last candidate. It
    // shows that the whole list is filled with unused candidates at creation.
    ASSERT_LE(0, utListGetItem(pl.hPOCandidates, PL_CANDIDATE_COUNT, &pItem));
    const auto* pCandidate = static_cast<const PLOutCandidate*>(pItem);
    EXPECT_EQ(-1, pCandidate->Probability);
    EXPECT_EQ(2, pCandidate->Direction);
    EXPECT_FALSE(pCandidate->segmentID.isValid());
    EXPECT_EQ(0, utListSize(pl.lPool));
    EXPECT_FALSE(pl.isRoadNetworkAvailable());
}

// Creation checks its handles before use: missing utilities and missing memory give different
// codes. After both failures the same object can still be created.
TEST_F(PLObject, CreationWithoutNameOrUtilities)
{
    PL other(nullptr);
    EXPECT_EQ(VP_ERR_NO_UTILITIES, NumberOf(vpPLCreate(&other, nullptr, nullptr, nullptr)));
    utUtilities_t noMemory = ctx.utilities;
    noMemory.hMem = nullptr;
    EXPECT_EQ(VP_ERR_NO_MEMORY, NumberOf(vpPLCreate(&other, &noMemory, nullptr, nullptr)));
    ASSERT_EQ(0, vpPLCreate(&other, &ctx.utilities, nullptr, nullptr));
    EXPECT_STREQ("PL Layer Object", other.GetName());
    EXPECT_EQ(0, vpPLDestroy(&other));
    EXPECT_EQ(VP_SIG_NONE, other.GetSignature());
    EXPECT_EQ(nullptr, other.hPOCandidates);
    // Destroying cleared the signature, so a second destroy and a later parameter change are
    // refused instead of working on released lists.
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLDestroy(&other)));
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLSetStringParam(&other, "VPPL_LANEWIDTH", "300")));
}

// One typed parameter and the field it lands in. A pointer to member cannot name an array element,
// so a null member stands for speedPenalty[2], the slot behind id 23.
struct TypedCase {
    const char* name;
    uint16_t id;
    double value;
    int32_t PL_o::*member;
    int32_t stored;
};

// Values are scaled by 1024 and cut, not rounded. A speed penalty is stored as what remains: (1 -
// 0.02) * 1024 = 1003.52 becomes 1003, and a penalty of 1.0 leaves 0. The convolution loss is
// stored directly: 0.05 * 1024 = 51.2 becomes 51.
TEST_F(PLObject, TypedProbabilityParametersTruncate)
{
    const TypedCase cases[] = {
        {"penalty 0.02", 23, 0.02, nullptr, 1003},
        {"penalty 1.0", 23, 1.0, nullptr, 0},
        {"convolution 0.05", 33, 0.05, &PL_o::convolutionLoss, 51},
        {"entry fee 0.5", 31, 0.5, &PL_o::oneWayEntryFactor, 512},
        {"route leave 0.3", 35, 0.3, &PL_o::routeLeavePenalty, 307},
        {"padding 0.01", 18, 0.01, &PL_o::paddingFraction, 10},
    };
    for (const TypedCase& c : cases) {
        double value = c.value;
        EXPECT_EQ(0, vpPLSetpParam(&pl, c.id, &value)) << c.name;
        const int32_t stored = c.member != nullptr ? pl.*c.member : pl.speedPenalty[2];
        EXPECT_EQ(c.stored, stored) << c.name;
    }
}

// Probabilities must lie between 0 and 1. The limit 1.0 itself is accepted in the test above,
// while 1.0000001 is already refused. Ids 28 and 0 belong to existing names, but this setter does
// not take them and answers VP_ERR_PARAM.
TEST_F(PLObject, RefusalsLeaveTheValueAndNameTheirText)
{
    struct Refusal {
        uint16_t id;
        double value;
        uint32_t number;
        const char* text;
    };
    const Refusal refusals[] = {
        {23, 1.0000001, VP_ERR_VALUE, "Out of range"},
        {23, -0.1, VP_ERR_VALUE, "Out of range"},
        {31, 1.5, VP_ERR_VALUE, "VPPL_ONEWAYENTRYFEE Out of range"},
        {32, -1.0, VP_ERR_VALUE, "VPPL_ONEWAYTRAVELFEE Out of range"},
        {33, 2.0, VP_ERR_VALUE, "VPPL_CONVOLUTIONLOSSPER Out of range"},
        {35, 2.0, VP_ERR_VALUE, "VPPL_ROUTE_LEAVEPENALTY Out of range"},
        {28, 0.5, VP_ERR_PARAM, "Invalid Config parameter"},
        {0, 0.5, VP_ERR_PARAM, "Invalid Config parameter"},
    };
    for (const Refusal& r : refusals) {
        double value = r.value;
        const int code = vpPLSetpParam(&pl, r.id, &value);
        EXPECT_EQ(r.number, NumberOf(code)) << r.id;
        EXPECT_EQ(std::string(r.text), ctx.host.newestError()) << r.text;
    }
    // These are still the creation defaults: a refused value must not reach the field, not even in
    // part.
    EXPECT_EQ(1003, pl.speedPenalty[2]);
    EXPECT_EQ(716, pl.oneWayEntryFactor);
    EXPECT_EQ(51, pl.convolutionLoss);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpPLSetpParam(&pl, 23, nullptr)));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpPLSetStringParam(&pl, "VPPL_LANEWIDTH", nullptr)));
}

// The text setter converts according to the parameter: probabilities are scaled, position factors
// are squared, so "3" is stored as 9, and integers lose their fraction, so "12345.9" becomes
// 12345.
TEST_F(PLObject, TextParametersConvertByTheirKind)
{
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_CONVOLUTIONLOSSPER", "0.05"));
    EXPECT_EQ(51, pl.convolutionLoss);
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_FLPOSITIONFACTOR_ONROAD", "3"));
    EXPECT_FLOAT_EQ(9.0f, pl.posFactorOnRoadSq);
    // The typed setter receives an untyped address, so the caller must pass the type the parameter
    // expects. For id 3 that is a float, not a double as for the probabilities.
    float factor = 3.0f;
    EXPECT_EQ(0, vpPLSetpParam(&pl, 3, &factor));
    EXPECT_FLOAT_EQ(9.0f, pl.posFactorOffRoadSq);
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_MAXSEARCHCIRCLERADIUS", "12345.9"));
    EXPECT_EQ(12345, pl.maxSearchRadius);
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_ONROADTRANS_HDGTHRESHOLD", "30000"));
    EXPECT_EQ(30000, pl.onRoadTransHdgThreshold);
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_ONEWAYTRAVELFEE", "0.5"));
    EXPECT_EQ(512, pl.oneWayTravelFactor);
    // The text path reports a bare "Out of range", while the typed path puts the parameter name in
    // front.
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(vpPLSetStringParam(&pl, "VPPL_ONEWAYTRAVELFEE", "1.5")));
    EXPECT_EQ(std::string("Out of range"), ctx.host.newestError());
    // A name in the table that this setter does not handle gives VP_ERR_PARAM, and a name missing
    // from the table gives VP_ERR_ID.
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(vpPLSetStringParam(&pl, "VPPL_SPLITTYPE", "1")));
    EXPECT_EQ(VP_ERR_ID, NumberOf(vpPLSetStringParam(&pl, "VPPL_NO_SUCH_NAME", "1")));
}

// The text is compared exactly with three spellings of false, and everything else here counts as
// true, including "0" and the misspelt "fasle". A configuration must therefore write the word
// false to switch an option off.
TEST_F(PLObject, BooleanTextsGiveZeroOnlyForTheThreeFalseSpellings)
{
    const struct {
        const char* text;
        int32_t stored;
    } cases[] = {{"FALSE", 0}, {"False", 0}, {"false", 0}, {"fasle", 1}, {"0", 1}, {"TRUE", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_ROUTE_ENABLE", c.text)) << c.text;
        EXPECT_EQ(c.stored, pl.routeEnable) << c.text;
    }
    // The typed path is stricter than the text path: 2 is refused, not taken as true.
    int32_t two = 2;
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(vpPLSetpParam(&pl, 34, &two)));
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_CURVATURE_MATRIC_ENABLE", "false"));
    EXPECT_EQ(0, pl.curvatureMetricEnable);
    int32_t one = 1;
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(vpPLSetpParam(&pl, 88, &one)));
}

// A slot length of zero or below and position factors of zero are refused. 1e300 does not fit the
// integer field. NaN makes each ordered comparison false, so a range check has to be written so
// that NaN fails it.
TEST_F(PLObject, DivisorsAndUnrepresentableValuesAreRefused)
{
    struct Refusal {
        const char* name;
        const char* value;
    };
    const Refusal refusals[] = {
        {"VPPL_SLOTLENGTH", "0"},
        {"VPPL_SLOTLENGTH", "-512"},
        {"VPPL_FLPOSITIONFACTOR_ONROAD", "0"},
        {"VPPL_FLPOSITIONFACTOR_OFFROAD", "0"},
        {"VPPL_LANEWIDTH", "1e300"},
        {"VPPL_LANEWIDTH", "nan"},
        {"VPPL_CONVOLUTIONLOSSPER", "nan"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(VP_ERR_VALUE, NumberOf(vpPLSetStringParam(&pl, r.name, r.value))) << r.name << " " << r.value;
    }
    EXPECT_EQ(512, pl.slotLength);
    EXPECT_EQ(400, pl.laneWidth);
    EXPECT_FLOAT_EQ(47.0f, pl.posFactorOnRoadSq);
    // The smallest positive slot length is still accepted.
    EXPECT_EQ(0, vpPLSetStringParam(&pl, "VPPL_SLOTLENGTH", "1"));
    EXPECT_EQ(1, pl.slotLength);
}

// Both setters look at the running flag first and leave the field alone. The code is the one for a
// bad signature, so only the text tells the two cases apart.
TEST_F(PLObject, NoChangeWhileRunning)
{
    pl.running = 1;
    double fee = 0.2;
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLSetpParam(&pl, 32, &fee)));
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLSetStringParam(&pl, "VPPL_LANEWIDTH", "300")));
    EXPECT_EQ(std::string("Do not change params while PL is running"), ctx.host.newestError());
    EXPECT_EQ(400, pl.laneWidth);
}

// Callback entries of a fake fusion layer.
int startPositioning(FL*, uint32_t) { return 0; }
int endPositioning(FL*, const void*) { return 0; }
int setVehicleState(FL*, uint16_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
int getDistance(FL*, int32_t*, double*, int32_t) { return 0; }
int getSpeed(FL*, int32_t*, double*) { return 0; }
int getPosition(FL*, FLPositionInfo*, int32_t*) { return 0; }
int getHeading(FL*, int32_t*, double*) { return 0; }
int getDeltas(FL*, DRDeltaInfo**, int32_t*) { return 0; }
int getGPSConfig(FL*, GPSOnlyInfo*) { return 0; }

// Fills the table by position, so the order here must follow the fields of FLCallBacks. The
// position and heading functions appear twice, once for the DR entry and once for the GPS entry.
FLCallBacks completeTable(FL* hFL)
{
    return FLCallBacks{hFL,        startPositioning, endPositioning, setVehicleState, getDistance, getSpeed,
                       getPosition, getPosition,     getHeading,     getHeading,      getDeltas,   getGPSConfig};
}

// A fusion-layer handle that is only compared, never used.
FL* fakeLayer()
{
    // Static storage gives the same non-null address on each call, which the comparisons need. No
    // FL object lives there, so the pointer must not be dereferenced.
    alignas(16) static unsigned char storage[16];
    return reinterpret_cast<FL*>(storage);
}

// With flag 0 the table is copied only if it is complete, and the vehicle state is the one entry
// that may be null.
TEST_F(PLObject, CallbackTableNeedsEveryEntryButTheVehicleState)
{
    FLCallBacks table = completeTable(fakeLayer());
    table.pfSetVehicleState = nullptr;
    ASSERT_EQ(0, pl.SetFLCallbacks(&table, 0));
    FL* hFL = nullptr;
    EXPECT_EQ(0, vpPLGetFL(&pl, &hFL));
    EXPECT_EQ(fakeLayer(), hFL);
    EXPECT_EQ(nullptr, pl.flCallBacks.pfSetVehicleState);
    EXPECT_EQ(&getSpeed, pl.flCallBacks.pfGetSpeed);
    // Any other flag installs the layer's own functions whatever the table holds.
    FLCallBacks empty{};
    empty.hFL = fakeLayer();
    // The table carries nothing but the handle here, and the call still succeeds because its
    // function entries are replaced.
    ASSERT_EQ(0, pl.SetFLCallbacks(&empty, 1));
    EXPECT_EQ(vpFLMakeCallBacks(fakeLayer()).pfGetSpeed, pl.flCallBacks.pfGetSpeed);
    EXPECT_NE(nullptr, pl.flCallBacks.pfSetVehicleState);

    // A second PL with no callbacks installed, so a refused table can be seen to leave the fields
    // empty.
    PL other(nullptr);
    ASSERT_EQ(0, vpPLCreate(&other, &ctx.utilities, nullptr, nullptr));
    // Entries 1, 2 and 4 to 11, each missing alone.
    FLCallBacks missing[10];
    for (auto& t : missing) {
        t = completeTable(fakeLayer());
    }
    missing[0].pfStartPositioning = nullptr;
    missing[1].pfEndPositioning = nullptr;
    missing[2].pfGetDistance = nullptr;
    missing[3].pfGetSpeed = nullptr;
    missing[4].pfGetDRPosition = nullptr;
    missing[5].pfGetGPSPosition = nullptr;
    missing[6].pfGetDRHeading = nullptr;
    missing[7].pfGetGPSHeading = nullptr;
    missing[8].pfGetDRDeltaInfo = nullptr;
    missing[9].pfGetGPSConfig = nullptr;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(VP_ERR_SIG_FL, NumberOf(other.SetFLCallbacks(&missing[i], 0))) << i;
        // The check comes before the copy: a refused table must not leave a handle or single
        // functions behind.
        EXPECT_EQ(nullptr, other.flCallBacks.hFL) << i;
        EXPECT_EQ(nullptr, other.flCallBacks.pfGetSpeed) << i;
    }
    EXPECT_EQ(std::string("Required FLCallback is NULL"), ctx.host.newestError());
    EXPECT_EQ(VP_ERR_SIG_FL, NumberOf(other.SetFLCallbacks(nullptr, 0)));
    FLCallBacks noFL = completeTable(nullptr);
    EXPECT_EQ(VP_ERR_SIG_FL, NumberOf(other.SetFLCallbacks(&noFL, 0)));
    EXPECT_EQ(0, vpPLDestroy(&other));
    // With a valid table the failure can only come from the destroyed object itself.
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(other.SetFLCallbacks(&table, 0)));
}

// The PL only holds the handle and the version number between begin and end. Ending clears the
// handle, and a null handle is refused at the start.
TEST_F(PLObject, RecordFileAndLaneMatchProcessor)
{
    MemoryOutput out(&ctx.utilities);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpPLBeginWriteFile(&pl, nullptr, 257)));
    EXPECT_EQ(0, vpPLBeginWriteFile(&pl, out.hIO, 257));
    EXPECT_EQ(out.hIO, pl.recordFile);
    EXPECT_EQ(257, pl.recordVersion);
    EXPECT_EQ(0, pl.EndWriteFile());
    EXPECT_EQ(nullptr, pl.recordFile);
    EXPECT_EQ(0, vpPLGetSetPositionCount(&pl));
}

// A name is searched from the PL to its fusion layer, on to the DIL and then among the registered
// sensors, so the objects must be connected in that chain before the lookups.
TEST_F(PLObject, DataObjectsAlongTheChainAndDestroyAll)
{
    VPObject* pObject = &pl;
    // pObject starts out non-null, so the check below proves that the call wrote the null. A name
    // that is not found is no error: the result is 0 and the caller has to test the pointer.
    EXPECT_EQ(0, vpPLGetDataObject(&pl, "QV SP", &pObject));  // no fusion layer yet: none
    EXPECT_EQ(nullptr, pObject);

    FL fl;
    VPDIL dil(nullptr);
    ASSERT_EQ(0, vpFLCreate(&fl, &ctx.utilities, nullptr, "VP FL"));
    ASSERT_EQ(0, vpDILCreate(&dil, &ctx.utilities, nullptr, "VP DIL"));
    ASSERT_EQ(0, vpFLSetDIL(&fl, &dil));
    auto* pulses = new VPSpeedPulse(&dil);  // the list deletes it
    ASSERT_EQ(0, pulses->Create(&ctx.utilities, nullptr, "QV SP", nullptr));
    ASSERT_EQ(0, vpDILRegister(&dil, pulses));
    const FLCallBacks table = vpFLMakeCallBacks(&fl);
    ASSERT_EQ(0, pl.SetFLCallbacks(&table, 0));

    // Names compare over 30 characters; the PL answers for its own name without asking on.
    const std::string longName = std::string("VP PL") + std::string(25, 'x');
    pl.SetName(longName.c_str());
    EXPECT_EQ(0, vpPLGetDataObject(&pl, (longName + "tail").c_str(), &pObject));
    EXPECT_EQ(&pl, pObject);
    for (const char* name : {"VP FL", "VP DIL", "QV SP"}) {
        ASSERT_EQ(0, vpPLGetDataObject(&pl, name, &pObject)) << name;
        EXPECT_STREQ(name, pObject->GetName());
    }
    EXPECT_EQ(0, vpPLGetDataObject(&pl, "Diag", &pObject));
    EXPECT_EQ(nullptr, pObject);
    const int noName = vpPLGetDataObject(&pl, nullptr, &pObject);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(noName));
    EXPECT_EQ(std::string("ObjectName NULL"), ctx.host.newestError());

    // Takes down the whole chain, not just the PL: the fusion layer and the DIL lose their
    // signatures too. They must not be destroyed separately afterwards.
    EXPECT_EQ(0, vpPLDestroyAll(&pl));
    EXPECT_EQ(VP_SIG_NONE, pl.GetSignature());
    EXPECT_EQ(VP_SIG_NONE, fl.GetSignature());
    EXPECT_EQ(VP_SIG_NONE, dil.GetSignature());
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLDestroyAll(&pl)));
    EXPECT_EQ(VP_ERR_SIG_PL, NumberOf(vpPLGetDataObject(&pl, "QV SP", &pObject)));
}

}  // namespace
