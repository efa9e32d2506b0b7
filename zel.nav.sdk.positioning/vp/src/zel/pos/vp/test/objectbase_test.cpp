// Object base: parameter names, object kinds, names, the parent chain and ReadConfig.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "vptestcontext.h"
#include "zel/pos/vp/vperrorhandling.h"
#include "zel/pos/vp/vpobject.h"
#include "zel/pos/vp/vpparamnames.h"

using namespace vp_test;

namespace {

// An object that accepts the keys of a fixed set and rejects every other.
struct KeyedObject : VPObject {
    // The fixed name "Keyed" also selects the section that ReadConfig reads in the tests below.
    explicit KeyedObject(uint16_t sig = VP_SIG_PL, VPObject* parent = nullptr) : VPObject(sig, "Keyed", parent) {}
    int Destroy() override
    {
        ui16Signature = VP_SIG_NONE;
        return 0;
    }
    int SetStringParam(const char* pszName, const char* pszValue) override
    {
        // An unknown name returns the code of the lookup itself. A name that is known but not
        // accepted here fails with VP_ERR_PARAM, so the tests can tell the two refusals apart.
        const int id = vpGetParamIdFromName(pszName);
        if (id < 0) {
            return id;
        }
        if (id != VP_PARAM_BUFFERSIZE && id != VP_PARAM_SP_WHEELTYPE) {
            return VP_ERR_FAIL(utilities.hErrList, VP_ERR_PARAM, pszName);
        }
        applied[pszName] = pszValue;
        return 0;
    }
    // Accepted keys with their texts. A key that is set twice keeps the later text.
    std::map<std::string, std::string> applied;
};

// Overrides nothing but Destroy, so calls to the setters reach the base class. The null name shows
// what GetName returns without one.
struct PlainObject : VPObject {
    PlainObject() : VPObject(VP_SIG_DIL, nullptr, nullptr) {}
    int Destroy() override { return 0; }
};

TEST(ParamNames, IdsFollowTheTableAndNamesCompareExactly)
{
    EXPECT_EQ(36, vpGetParamIdFromName("VPBUFFERSIZE"));
    EXPECT_EQ(96, vpGetParamIdFromName("VP_DIFFSP_WHEELTYPE"));
    EXPECT_EQ(0, vpGetParamIdFromName("VPPO_MAXCANDIDATES"));
    EXPECT_EQ(67, vpGetParamIdFromName("VPSP_WHEELTYPE"));
    EXPECT_EQ(28, vpGetParamIdFromName("VPPL_SPEEDPENALTY_OVER8"));
    // Looking up each table entry by its own text must give back its index. This also rules out
    // duplicates: if two ids shared a name, one of them would get the other's index.
    for (uint16_t id = 0; id < VP_PARAM_COUNT; ++id) {
        EXPECT_EQ(id, vpGetParamIdFromName(vpParamNames[id])) << vpParamNames[id];
    }
    UnlistedErrors errors;
    // Wrong case, a trailing blank, an empty text and a name outside the table: the comparison
    // neither folds case nor trims.
    for (const char* name : {"vpbuffersize", "VPBUFFERSIZE ", "", "VPPL_NOTUSED9"}) {
        const int code = vpGetParamIdFromName(name);
        EXPECT_EQ(VP_ERR_ID, NumberOf(code)) << name;
        EXPECT_EQ(UT_ERR_SEV_FAILURE, SeverityOf(code));
    }
    EXPECT_EQ(VP_ERR_ID, NumberOf(vpGetParamIdFromName(nullptr)));
    ASSERT_FALSE(errors.entries().empty());
    EXPECT_EQ("Name for parameter is invalid", errors.entries().front().text);
}

// The id does not simply follow the signature: 1 gives 6 and 2 gives 1, while 13 to 19 map to
// themselves. Signatures 5, 11, 12 and 20 have no id.
TEST(ObjectKinds, SignaturesMapToObjectIdsByTheTable)
{
    struct Case {
        uint16_t signature;
        uint8_t objectId;  // 0: fails with 0x9014
    };
    const Case cases[] = {{1, 6},  {2, 1},  {3, 2},  {4, 3},  {5, 0},  {6, 7},   {7, 8},   {8, 9},  {9, 10},
                          {10, 11}, {11, 0}, {12, 0}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18},
                          {19, 19}, {20, 0}};
    for (const Case& c : cases) {
        KeyedObject object(c.signature);
        // The filler 0xAA shows that a failing call still writes the output, namely 0.
        uint8_t id = 0xAA;
        const int result = vpGetObjectIdFromSignature(&object, &id);
        if (c.objectId == 0) {
            EXPECT_EQ(VP_ERR_ID, NumberOf(result)) << c.signature;
        } else {
            EXPECT_EQ(0, result) << c.signature;
        }
        EXPECT_EQ(c.objectId, id) << c.signature;
    }
    UnlistedErrors errors;
    KeyedObject none(VP_SIG_NONE);
    uint8_t id = 0;
    EXPECT_EQ(VP_ERR_ID, NumberOf(vpGetObjectIdFromSignature(&none, &id)));
    EXPECT_EQ("Invalid sig (SIGNONE)", errors.entries().back().text);
    KeyedObject system(VP_SIG_SYSTEM);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpGetObjectIdFromSignature(&system, nullptr)));
    EXPECT_EQ("pObjectID is NULL", errors.entries().back().text);
}

// The way back is narrower than the way there: signatures 16 to 19 have ids, but those ids give no
// signature. Code that converts in both directions must expect a failure for them.
TEST(ObjectKinds, ObjectIdsMapBackOnlyWhereDefined)
{
    const std::map<uint8_t, uint16_t> inverse = {{1, 2},  {2, 3},  {3, 4},  {6, 1},   {7, 6},   {8, 7},
                                                 {9, 8},  {10, 9}, {11, 10}, {13, 13}, {14, 14}, {15, 15}};
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id < 256; ++id) {
        uint16_t sig = 0xAAAA;
        const int result = vpGetSignatureFromObjectId(static_cast<uint8_t>(id), &sig);
        const auto it = inverse.find(static_cast<uint8_t>(id));
        if (it == inverse.end()) {
            EXPECT_EQ(VP_ERR_ID, NumberOf(result)) << id;
            EXPECT_EQ(0, sig) << id;
        } else {
            EXPECT_EQ(0, result) << id;
            EXPECT_EQ(it->second, sig) << id;
        }
    }
}

TEST(ObjectKinds, EveryKindHasItsOwnBadSignatureNumber)
{
    EXPECT_EQ(0x9001, vpGetBadSignatureNumber(VP_SIG_SYSTEM));
    EXPECT_EQ(0x900A, vpGetBadSignatureNumber(VP_SIG_ANGVEL));
    EXPECT_EQ(0x9024, vpGetBadSignatureNumber(VP_SIG_DIAG));
    EXPECT_EQ(0x9030, vpGetBadSignatureNumber(VP_SIG_CAMERA));
    EXPECT_EQ(0, vpGetBadSignatureNumber(12));
}

// Names are cut to 30 characters when stored and compared over the same length. Both texts here
// agree in their first 30 characters and differ only after them, so the objects count as equal. A
// text of 29 characters differs within that length and does not match.
TEST(ObjectBase, NamesKeepThirtyCharactersAndCompareOverThem)
{
    KeyedObject a;
    KeyedObject b;
    a.SetName("0123456789012345678901234567890123");
    b.SetName("012345678901234567890123456789XYZ");
    EXPECT_EQ(30u, std::strlen(a.GetName()));
    EXPECT_TRUE(vpObjectNameEquals(&a, b.GetName()));
    EXPECT_TRUE(vpObjectNameEquals(&a, "012345678901234567890123456789-other"));
    EXPECT_FALSE(vpObjectNameEquals(&a, "01234567890123456789012345678"));
    EXPECT_TRUE(vpObjectNameEquals(&a, a.GetName()));
    EXPECT_FALSE(vpObjectNameEquals(nullptr, "x"));
    PlainObject unnamed;
    EXPECT_STREQ("", unnamed.GetName());
    EXPECT_TRUE(vpObjectSignatureEquals(&a, VP_SIG_PL));
    EXPECT_FALSE(vpObjectSignatureEquals(&a, VP_SIG_FL));
}

// The search starts with the object itself and follows pParent until it meets VP_SIG_SYSTEM, so
// the system finds itself.
TEST(ObjectBase, TheSystemIsFoundAlongTheParentChain)
{
    KeyedObject system(VP_SIG_SYSTEM);
    KeyedObject dil(VP_SIG_DIL, &system);
    KeyedObject sensor(VP_SIG_ANGVEL, &dil);
    EXPECT_EQ(&dil, sensor.GetParent());
    VPObject* found = nullptr;
    EXPECT_EQ(0, vpGetSysFromObject(&sensor, &found));
    EXPECT_EQ(&system, found);
    EXPECT_EQ(0, vpGetSysFromObject(&system, &found));
    EXPECT_EQ(&system, found);

    KeyedObject orphan(VP_SIG_ANGVEL, &dil);
    // Cutting the link above the DIL leaves orphan with a parent but no system. The walk then ends
    // at a null parent and must report this instead of returning a result.
    dil.pParent = nullptr;
    UnlistedErrors errors;
    const int code = vpGetSysFromObject(&orphan, &found);
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(code));
    EXPECT_EQ(UT_ERR_SEV_FAILURE, SeverityOf(code));
    EXPECT_EQ("no VPSys in Obj-Tree", errors.entries().back().text);
}

// A class that overrides no setter refuses parameters through the base with VP_ERR_VALUE, whether
// they arrive typed or as text.
TEST(ObjectBase, BaseSettersFailWithANegativeCode)
{
    VPTestContext ctx;
    PlainObject object;
    object.SetUtilities(&ctx.utilities);
    uint16_t value = 1;
    const int code = object.SetpParam(VP_PARAM_BUFFERSIZE, &value);
    EXPECT_LT(code, 0);
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(code));
    EXPECT_EQ(VP_ERR_VALUE, NumberOf(object.SetStringParam("VPBUFFERSIZE", "1")));
}

class ReadConfig : public ::testing::Test {
protected:
    VPTestContext ctx;
    KeyedObject object;
};

// The neighbouring sections hold keys that this object would refuse. Reading beyond [Keyed] on
// either side would therefore show up as a nonzero result.
TEST_F(ReadConfig, AppliesTheKeysOfTheObjectsSectionInFileOrder)
{
    MemoryInput file(&ctx.utilities,
                     "[Other]\nVPPL_LANEWIDTH = 1\n[Keyed]\nVPBUFFERSIZE = 100\nVPSP_WHEELTYPE = 2\n[Next]\nX = 1\n");
    EXPECT_EQ(0, object.ReadConfig(file.hIO, &ctx.utilities));
    EXPECT_EQ((std::map<std::string, std::string>{{"VPBUFFERSIZE", "100"}, {"VPSP_WHEELTYPE", "2"}}),
              object.applied);
}

// VPPL_LANEWIDTH is a known name that the object refuses. The key before it stays applied, with no
// rollback, and the valid key after it is not reached, so a failed read can leave an object partly
// configured.
TEST_F(ReadConfig, StopsAtTheFirstRejectedKeyAndKeepsTheKeysBeforeIt)
{
    MemoryInput file(&ctx.utilities, "[Keyed]\nVPBUFFERSIZE = 100\nVPPL_LANEWIDTH = 5\nVPSP_WHEELTYPE = 2\n");
    const int code = object.ReadConfig(file.hIO, &ctx.utilities);
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(code));
    EXPECT_EQ((std::map<std::string, std::string>{{"VPBUFFERSIZE", "100"}}), object.applied);
}

// The lower-case key fails in the name lookup, so the code is VP_ERR_ID and not VP_ERR_PARAM.
TEST_F(ReadConfig, AnUnknownKeyFailsWithTheLookupError)
{
    MemoryInput file(&ctx.utilities, "[Keyed]\nvpbuffersize = 100\n");
    EXPECT_EQ(VP_ERR_ID, NumberOf(object.ReadConfig(file.hIO, &ctx.utilities)));
    EXPECT_TRUE(object.applied.empty());
}

TEST_F(ReadConfig, AMissingSectionFailsAndNeedsUtilities)
{
    MemoryInput file(&ctx.utilities, "[Other]\nVPBUFFERSIZE = 1\n");
    EXPECT_LT(object.ReadConfig(file.hIO, &ctx.utilities), 0);
    EXPECT_EQ(VP_ERR_NO_UTILITIES, NumberOf(object.ReadConfig(file.hIO, nullptr)));
}

}  // namespace
