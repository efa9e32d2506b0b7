// System object: creation, the build from the system file with its refusals, the look-ups by id
// and name, the runtime budgets and buffer, the gyro processor's cycle and destroy-all.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "utconfig.h"
#include "utlist.h"
#include "utmemory.h"
#include "vptest/memoryio.h"
#include "vptestcontext.h"
#include "zel/pos/vp/VPSystem.h"
#include "zel/pos/vp/vpangvel.h"
#include "zel/pos/vp/vpdiffspeedp.h"
#include "zel/pos/vp/vpgps.h"
#include "zel/pos/vp/vprev.h"
#include "zel/pos/vp/vpspeedp.h"
#include "zel/pos/vp/vpposprocessor.h"
#include "zel/pos/vp/vpsensorobject.h"
#include "zel/pos/vp/vpsysbuild.h"

using namespace vp_test;

namespace {

// The sections every system file needs besides "VP System".
std::string CoreSections(const std::string& sys = "VPSYS_MIN_RUNTIMESIZE = 1000\nVPSYS_ALL_RUNTIMESIZE = 2000\n",
                         const std::string& dil = "")
{
    // `sys` and `dil` are pasted in as whole lines, so a test can put a refused key into just that
    // section. The factor 3 and the tolerance 60 are read back after a build.
    return "[VP SYS]\n" + sys + "\n[VP PL]\nVPPL_FLPOSITIONFACTOR_ONROAD = 3\n\n[VP FL]\nVPFL_DRTIMESTAMPTOL = 60\n\n"
           "[VP DIL]\n" + dil + "\n";
}

// A system file naming the five standard objects as the host looks them up.
std::string StandardFile()
{
    // Each object appears twice: as a value under [VP System], which names it, and as a section of
    // that name with its parameters. The section has to be there even when it is empty, as for the
    // reverse object.
    return std::string("# engine system file\n[VP System]\n") + "GPS = " + VP_HOST_NAME_GPS + "\n" +
           "SpeedPulse = " + VP_HOST_NAME_SPEEDPULSE + "\n" + "Reverse = " + VP_HOST_NAME_REVERSE + "\n" +
           "AngularVelocity = " + VP_HOST_NAME_ANGVEL + "\n" + "Temperature = " + VP_HOST_NAME_TEMP + "\n\n" +
           CoreSections() + "[" + VP_HOST_NAME_GPS + "]\nVPBUFFERSIZE = 50\n[" + VP_HOST_NAME_SPEEDPULSE +
           "]\nVPSP_WHEELTYPE = VPSP_WHEELTYPE_CENTER\n[" + VP_HOST_NAME_REVERSE + "]\n[" + VP_HOST_NAME_ANGVEL +
           "]\n[" + VP_HOST_NAME_TEMP + "]\n";
}

// A gyro processor that notes which system it was run for and how deep the object lock was held at
// that moment.
class Recorder : public IPosProcessor {
public:
    explicit Recorder(vptest::HostSemaphore& lock) : m_lock(lock) {}
    int process(VPSystem* pSystem) override
    {
        seen = pSystem;
        depth = m_lock.depth();
        // An arbitrary value that is not 0, so the test can see it come back through
        // vpSysAttachGyroProcessor.
        return 5;
    }
    void reset() override {}
    void registerSysInfo(VPSystem*) override {}

    VPSystem* seen = nullptr;
    int depth = 0;

private:
    vptest::HostSemaphore& m_lock;
};

// Together with readNothing it serves just as an address to compare; the tests here do not have it
// called.
int writeNothing(VPSystem*, uint8_t, uint16_t, RawMemBuffer*, uint16_t*, uint16_t, uint32_t)
{
    return 0;
}

int readNothing(VPSystem*, uint8_t, RawMemBuffer*, uint16_t, uint16_t)
{
    return 0;
}

// Holds a system that is created but not built. Tests call Build with the text of a system file,
// several times on the same system if they like, and look at the result through Listed, ByName,
// Texts and the block count.
class System : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, vpSysCreate(system.get(), &ctx.utilities)); }

    // Replaces the content of the one in-memory file and builds from it; the result code is left
    // to the caller, since many tests expect a refusal.
    int Build(const std::string& text)
    {
        file.setContent(std::vector<uint8_t>(text.begin(), text.end()));
        return system->SysFromConfig(file.handle(), ctx.messageLock.handle());
    }

    // The names of the listed objects in list order.
    std::vector<std::string> Listed()
    {
        // Reads the list directly and not by a look-up, so it also works where nothing is built: a
        // null list gives no names.
        std::vector<std::string> names;
        utList_o* hList = system->dil.hObjectList;
        const int n = hList != nullptr ? utListSize(hList) : 0;
        for (int i = 1; i <= n; ++i) {
            void* pItem = nullptr;
            EXPECT_LE(0, utListGetItem(hList, i, &pItem));
            names.emplace_back(static_cast<VPObject*>(pItem)->GetName());
        }
        return names;
    }

    // An unknown name is not an error for the look-up: it returns 0 and a null pointer, which
    // callers have to check.
    VPObject* ByName(const char* pszName)
    {
        VPObject* pObject = nullptr;
        EXPECT_EQ(0, vpSysGetObjectByName(system.get(), pszName, &pObject)) << pszName;
        return pObject;
    }

    // The message of the error of this code and the texts of its traces.
    std::string Texts(int32_t i32Code)
    {
        // Joins the record's message and its trace texts with "|", so a test can search for a word
        // wherever in the chain it was reported. A code without a record gives an empty string.
        utErrRecord_t* pRecord = nullptr;
        if (utErrGetRecord(ctx.hErr, i32Code, &pRecord) < 0 || pRecord == nullptr) {
            return "";
        }
        std::string texts = pRecord->pszMessage != nullptr ? pRecord->pszMessage : "";
        const int n = pRecord->hTraces != nullptr ? utListSize(pRecord->hTraces) : 0;
        for (int i = 1; i <= n; ++i) {
            void* pItem = nullptr;
            if (utListGetItem(pRecord->hTraces, i, &pItem) >= 0 && pItem != nullptr) {
                const auto* pTrace = static_cast<const utErrTraceEntry_t*>(pItem);
                texts += std::string("|") + (pTrace->pszMessage != nullptr ? pTrace->pszMessage : "");
            }
        }
        return texts;
    }

    // Blocks in use with an empty error list (whose storage grows once, at its first record).
    uint32_t Baseline()
    {
        (void)VP_ERR_FAIL(ctx.hErr, VP_ERR_FILE, "first record");
        (void)utErrClear(ctx.hErr);
        // Counted after one record has been made and cleared. Otherwise the storage the error list
        // gets with its first record would look like a leak of the first refused build.
        return BlocksInUse();
    }

    // Counts blocks and not bytes: a release that was left out shows up as a difference from
    // Baseline.
    uint32_t BlocksInUse()
    {
        utMemStats_t stats{};
        EXPECT_LE(0, utMemGetStats(ctx.hMem, &stats));
        return stats.ui32BlocksInUse;
    }

    // Declared first and so destroyed last: the file and the system both work with its utilities.
    VPTestContext ctx;
    vptest::MemoryIO file{ctx.utilities, 1 << 14};
    // Held by pointer so that a test can destroy and replace the system while the context lives
    // on.
    std::unique_ptr<VPSystem> system = std::make_unique<VPSystem>();
};

TEST_F(System, ConstructionAndCreation)
{
    // Constructed but not created: the parents, the start of the object chain and the default
    // budgets must already be set.
    VPSystem fresh;
    EXPECT_EQ(VP_SIG_SYSTEM, fresh.GetSignature());
    EXPECT_STREQ("VP SYS", fresh.GetName());
    EXPECT_EQ(nullptr, fresh.GetParent());
    EXPECT_EQ(&fresh, fresh.pl.GetParent());
    EXPECT_EQ(&fresh, fresh.fl.GetParent());
    EXPECT_EQ(&fresh, fresh.dil.GetParent());
    EXPECT_EQ(nullptr, fresh.diag.GetParent());
    EXPECT_EQ(&fresh.pl, fresh.pFirstObject);
    EXPECT_EQ(1024, fresh.ui16MinRuntimeSize);
    EXPECT_EQ(2048, fresh.ui16AllRuntimeSize);
    EXPECT_EQ(VP_ERR_NO_UTILITIES, NumberOf(vpSysCreate(&fresh, nullptr)));
    // A copy with one handle removed, so the fixture's own utilities stay usable.
    utUtilities_t noMemory = ctx.utilities;
    noMemory.hMem = nullptr;
    EXPECT_EQ(VP_ERR_NO_MEMORY, NumberOf(vpSysCreate(&fresh, &noMemory)));

    EXPECT_STREQ("Diag", system->diag.GetName());
    EXPECT_EQ(VP_SIG_DIAG, system->diag.GetSignature());
    RawMemBuffer* pBuffer = nullptr;
    ASSERT_EQ(0, vpSysGetRuntimeBuffer(system.get(), &pBuffer));
    // The buffer is as large as the default full budget, ui16AllRuntimeSize.
    EXPECT_EQ(2048u, pBuffer->GetCapacity());
    EXPECT_EQ(VP_ERR_NOT_IMPL, NumberOf(system->SetpParam(55, nullptr)));
    EXPECT_EQ("VPSystem::SetpParam not implemented!!", ctx.host.newestError());
}

TEST_F(System, WithoutTheRuntimeBufferASaveHasNoMemory)
{
    utMemStats_t stats{};
    {
        // A throwaway context shows how many bytes the context itself takes; the limit for the
        // next one is derived from that.
        VPTestContext probe;
        ASSERT_LE(0, utMemGetStats(probe.hMem, &stats));
    }
    // 1024 bytes on top are too few for the 2048-byte runtime buffer.
    VPTestContext tight(stats.ui32BytesInUse + 1024);  // room for the error records, not the buffer
    VPSystem small;
    ASSERT_EQ(0, vpSysCreate(&small, &tight.utilities));  // creation goes on without the buffer
    // Set to a real address first, so that the null checked below is known to come from the call.
    RawMemBuffer* pBuffer = &small.runtimeBuffer;
    const int rc = vpSysGetRuntimeBuffer(&small, &pBuffer);
    EXPECT_EQ(VP_ERR_RUNTIME_MEM, NumberOf(rc));
    EXPECT_EQ("Not enough memory for runtime", tight.host.newestError());
    EXPECT_EQ(nullptr, pBuffer);
    // Destruction has to cope with the buffer that was not allocated.
    EXPECT_EQ(0, small.DestroyAll());
}

TEST_F(System, StandardFileBuildsAndWiresEveryObject)
{
    ASSERT_EQ(0, Build(StandardFile()));
    // The five objects of the file come first, in file order, followed by the nine that are
    // present in each build: 14 in all.
    const std::vector<std::string> expected = {
        "Trimble GPS", "QV SP", "QV Reverse", "QV AngVel", "QV Temp", "DWS_LF", "DWS_RF", "DWS_LR", "DWS_RR",
        "SAS", "EXTERNAL_GYRO", "PRESSURE_SENSOR", "CAMERA_SENSOR", "ACCELEROMETER"};
    EXPECT_EQ(expected, Listed());
    EXPECT_EQ(1000, system->ui16MinRuntimeSize);
    EXPECT_EQ(2000, system->ui16AllRuntimeSize);
    // The file gives 3 and the square is what is stored.
    EXPECT_FLOAT_EQ(9.0f, system->pl.posFactorOnRoadSq);
    EXPECT_EQ(60, system->fl.i16DrTimeStampTol);

    // Wiring: PL drives FL, FL holds the list, every object reports to the system's VPDiag.
    EXPECT_EQ(&system->fl, system->pl.flCallBacks.hFL);
    EXPECT_NE(nullptr, system->pl.flCallBacks.pfGetDRPosition);
    EXPECT_EQ(&system->dil, system->fl.pDIL);
    EXPECT_EQ(&system->diag, system->pl.pDiagRecord);
    EXPECT_EQ(&system->diag, system->fl.pDiag);
    EXPECT_EQ(&system->diag, system->dil.pDiag);
    EXPECT_EQ(ByName(VP_HOST_NAME_GPS), static_cast<VPObject*>(system->fl.pGPS));
    EXPECT_EQ(ByName(VP_HOST_NAME_SPEEDPULSE), static_cast<VPObject*>(system->fl.pCenterSpeedPulse));
    EXPECT_EQ(ByName(VP_HOST_NAME_REVERSE), static_cast<VPObject*>(system->fl.pReverse));
    EXPECT_EQ(ByName(VP_HOST_NAME_ANGVEL), static_cast<VPObject*>(system->fl.pAngVel));
    EXPECT_EQ(ByName(VP_HOST_NAME_TEMP), static_cast<VPObject*>(system->fl.pTemperature));
    EXPECT_NE(nullptr, system->fl.pSteerAngle);
    EXPECT_NE(nullptr, system->fl.pCamera);
    // Every listed object must be found by name and hang below the list object.
    for (const std::string& name : expected) {
        VPObject* pObject = ByName(name.c_str());
        ASSERT_NE(nullptr, pObject) << name;
        EXPECT_EQ(&system->dil, pObject->GetParent()) << name;
    }
    auto* pTemperature = dynamic_cast<VPTemperature*>(ByName(VP_HOST_NAME_TEMP));
    ASSERT_NE(nullptr, pTemperature);
    EXPECT_EQ(system.get(), pTemperature->pSystem);
    // The temperature object's route to the filter's zero-offset processor.
    auto* pRoute = dynamic_cast<IVPAV0Route*>(pTemperature->pSystem);
    ASSERT_NE(nullptr, pRoute);
    // A value set by hand, to show that the time handed out is the filter's update time.
    system->fl.kf.ui32UpdateTime = 4242;
    int32_t i32Time = 0;
    EXPECT_EQ(&system->fl.kf.av0Processor, pRoute->GetGyroAV0Processor(&i32Time));
    EXPECT_EQ(4242, i32Time);
    auto* pWheel = dynamic_cast<VPDiffSpeedPulse*>(ByName("DWS_RR"));
    ASSERT_NE(nullptr, pWheel);
    EXPECT_EQ(static_cast<uint32_t>(VP_DWS_WHEEL_RIGHT_REAR), pWheel->GetWheelType());
}

TEST_F(System, OnlyUnknownKeysGiveTheNineAlwaysPresentObjects)
{
    // Three lines that create nothing: an unknown key, a known key in the wrong case, and a key
    // without a value. They are passed over, and the build does not fail as it does for an empty
    // section.
    ASSERT_EQ(0, Build("[VP System]\nFoo = Bar\ngps = Trimble GPS\nGPS\n\n" + CoreSections()));
    std::vector<std::string> expected(VP_SYS_DEFAULT_OBJECT_NAMES,
                                      VP_SYS_DEFAULT_OBJECT_NAMES + VP_SYS_DEFAULT_OBJECT_COUNT);
    EXPECT_EQ(expected, Listed());
    // In the same order as VP_SYS_DEFAULT_OBJECT_NAMES: four wheels, then one object of each other
    // kind.
    const uint16_t kinds[] = {VP_SIG_DIFFSPEEDPULSE, VP_SIG_DIFFSPEEDPULSE, VP_SIG_DIFFSPEEDPULSE,
                              VP_SIG_DIFFSPEEDPULSE, VP_SIG_STEERANGLE,     VP_SIG_EXTERNALGYRO,
                              VP_SIG_PRESSURE,       VP_SIG_CAMERA,         VP_SIG_ACCELEROMETER};
    for (int i = 0; i < VP_SYS_DEFAULT_OBJECT_COUNT; ++i) {
        EXPECT_EQ(kinds[i], ByName(expected[i].c_str())->GetSignature()) << expected[i];
    }
    EXPECT_EQ(nullptr, system->fl.pGPS);
}

TEST_F(System, AConfiguredObjectTakesTheNameOfAnAlwaysPresentOne)
{
    ASSERT_EQ(0, Build("[VP System]\nDiffSpeedPulse = DWS_LF\n\n" + CoreSections() + "[DWS_LF]\nVPBUFFERSIZE = 20\n"));
    const std::vector<std::string> listed = Listed();
    // Nine and not ten: the configured DWS_LF stands in for the standard one, and it comes first
    // because configured objects are created first.
    ASSERT_EQ(9u, listed.size());
    EXPECT_EQ("DWS_LF", listed[0]);
    EXPECT_EQ("DWS_RF", listed[1]);
    auto* pWheel = dynamic_cast<VPDiffSpeedPulse*>(ByName("DWS_LF"));
    ASSERT_NE(nullptr, pWheel);
    // Its section sets a buffer size and no wheel, yet it is the left front wheel.
    EXPECT_EQ(static_cast<uint32_t>(VP_DWS_WHEEL_LEFT_FRONT), pWheel->GetWheelType());
}

// A refused file: the build fails naming what failed, nothing stays built, the system stays
// created, and the next build on the same system succeeds.
TEST_F(System, RefusedFilesLeaveNothingBuilt)
{
    const std::string objects = "[VP System]\nGPS = Trimble GPS\n\n";
    // Names three objects, while `sections` below has sections for two. By the time the third
    // fails, two objects already exist and have to be taken down again.
    const std::string threeObjects =
        "[VP System]\nGPS = Trimble GPS\nSpeedPulse = QV SP\nReverse = QV Reverse\n\n";
    const std::string sections = "[Trimble GPS]\n[QV SP]\n";
    // A `number` of 0 means that just a negative result is checked and not the error number.
    // `expectedText` may stand in the message or in any trace.
    struct Case {
        const char* what;
        std::string text;
        uint32_t number;
        const char* expectedText;
    };
    // Each file breaks one thing, at different stages of the build: while reading the text, in a
    // core section, in an object's section, and when the fusion layer refuses a second GPS. The
    // cleanup therefore starts from a different half-built state each time.
    const Case cases[] = {
        {"unknown key in VP SYS", objects + CoreSections("VPPL_SLOTLENGTH = 1\n") + sections, VP_ERR_PARAM,
         "VPPL_SLOTLENGTH"},
        {"key outside the table in VP SYS", objects + CoreSections("NOT_A_PARAMETER = 1\n") + sections, VP_ERR_PARAM,
         "NOT_A_PARAMETER"},
        {"budget above 16 bits", objects + CoreSections("VPSYS_ALL_RUNTIMESIZE = 70000\n") + sections, VP_ERR_PARAM,
         "Invalid range for VPSYS_ALL_RUNTIMESIZE"},
        {"any key in VP DIL", objects + CoreSections("", "VPBUFFERSIZE = 10\n") + sections, VP_ERR_PARAM,
         "VPBUFFERSIZE"},
        {"empty VP System", "[VP System]\n\n" + CoreSections(), VP_ERR_FILE, "No sections in System File"},
        {"no VP System", CoreSections(), UT_CONFIG_NOT_FOUND, "VP System"},
        {"no VP PL", objects + "[VP SYS]\n[VP FL]\n[VP DIL]\n" + sections, UT_CONFIG_NOT_FOUND, "VP PL"},
        {"PL divisor of 0", objects + "[VP SYS]\n[VP PL]\nVPPL_SLOTLENGTH = 0\n[VP FL]\n[VP DIL]\n" + sections,
         VP_ERR_VALUE, "VPPL_SLOTLENGTH"},
        {"third object without its section", threeObjects + CoreSections() + sections, UT_CONFIG_NOT_FOUND,
         "QV Reverse"},
        {"key refused by an object", threeObjects + CoreSections() + sections + "[QV Reverse]\nVPPL_SLOTLENGTH = 1\n",
         VP_ERR_PARAM, "VPPL_SLOTLENGTH"},
        {"second GPS refused by FL", "[VP System]\nGPS = Trimble GPS\nGPS = QV SP\n\n" + CoreSections() + sections,
         VP_ERR_VALUE, "GPS object has already been registered"},
        {"line above 350 bytes", objects + CoreSections() + "# " + std::string(360, 'x') + "\n" + sections, 0,
         "Error reading config file"},
    };
    // Taken with the system created but not built, which is the state each refusal has to return
    // to.
    const uint32_t ui32Baseline = Baseline();
    for (const Case& c : cases) {
        const int rc = Build(c.text);
        ASSERT_LT(rc, 0) << c.what;
        if (c.number != 0) {
            EXPECT_EQ(c.number, NumberOf(rc)) << c.what;
        }
        EXPECT_NE(std::string::npos, Texts(rc).find(c.expectedText)) << c.what << ": " << Texts(rc);
        // The system itself stays created; the parts it builds lose their signatures.
        EXPECT_EQ(VP_SIG_SYSTEM, system->GetSignature()) << c.what;
        EXPECT_EQ(VP_SIG_NONE, system->pl.GetSignature()) << c.what;
        EXPECT_EQ(VP_SIG_NONE, system->fl.GetSignature()) << c.what;
        EXPECT_EQ(VP_SIG_NONE, system->dil.GetSignature()) << c.what;
        EXPECT_EQ(nullptr, system->dil.hObjectList) << c.what;
        (void)utErrClear(ctx.hErr);
        // Compared after the error list is cleared, because the records of the refusal occupy
        // blocks too.
        EXPECT_EQ(ui32Baseline, BlocksInUse()) << c.what;
    }
    // A "VP SYS" key outside the parameter table is reported as such before it is refused.
    const int rc = Build(objects + CoreSections("NOT_A_PARAMETER = 1\n") + sections);
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(rc));
    int iInvalidName = -1;
    int iRefused = -1;
    // Looks for two records in the list: the complaint about the name and the refusal the build
    // returned.
    for (int i = 0; i < ctx.host.errorCount(); ++i) {  // position 0 is the newest
        int32_t i32Code = 0;
        ASSERT_LE(0, utErrGetCode(ctx.hErr, i, &i32Code));
        if (NumberOf(i32Code) == VP_ERR_ID && Texts(i32Code) == "Name for parameter is invalid") {
            iInvalidName = i;
        }
        if (i32Code == rc) {
            iRefused = i;
        }
    }
    // A higher position is an older record, so the name was reported before the refusal.
    EXPECT_GT(iInvalidName, iRefused);
    // Needed besides the line above: with the refusal not found, iRefused would be -1 and any
    // found name would still pass.
    EXPECT_LE(0, iRefused);

    // After all the refusals the same system builds a good file: five configured objects and nine
    // standard ones.
    ASSERT_EQ(0, Build(StandardFile()));
    EXPECT_EQ(14u, Listed().size());
}

TEST_F(System, SystemFileMustExistAndOpen)
{
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(system->SysFromConfig(nullptr, nullptr)));
    EXPECT_EQ("SystemFile NULL", ctx.host.newestError());
    // Makes the next attempt to take the object lock fail. The build has to give up, leave nothing
    // built, and not release a lock it did not get.
    ctx.objectLock.failNextLock(-1);
    EXPECT_LT(Build(StandardFile()), 0);
    EXPECT_EQ(VP_SIG_NONE, system->pl.GetSignature());
    EXPECT_EQ(0, ctx.objectLock.depth());
}

TEST_F(System, LookUpsById)
{
    VPObject* pObject = nullptr;
    // A PL without a fusion layer: the list cannot be reached.
    ASSERT_EQ(0, vpPLCreate(&system->pl, &ctx.utilities, &system->diag, VP_PL_SECTION_NAME));
    const int noFL = vpSysGetObject(system.get(), VP_OBJID_DIL, &pObject);
    EXPECT_EQ(VP_ERR_SIG_FL, NumberOf(noFL));
    // An unreachable list is an error, while an unknown id further down is just a warning.
    EXPECT_EQ(UT_ERR_SEV_ERROR, SeverityOf(noFL));
    EXPECT_EQ("FL is NULL", ctx.host.newestError());
    EXPECT_EQ(nullptr, pObject);
    ASSERT_EQ(0, vpPLDestroy(&system->pl));

    ASSERT_EQ(0, Build(StandardFile()));
    // The five ids that can be looked up: the core parts and the system itself.
    const struct {
        uint8_t id;
        VPObject* expected;
    } known[] = {{1, &system->fl}, {2, &system->dil}, {3, &system->pl}, {6, system.get()}, {12, &system->diag}};
    for (const auto& k : known) {
        ASSERT_EQ(0, vpSysGetObject(system.get(), k.id, &pObject)) << int(k.id);
        EXPECT_EQ(k.expected, pObject) << int(k.id);
    }
    // Includes 8, 11, 13 and 19, which are ids of sensor kinds: an id of that sort names a kind
    // and not one object, so this look-up refuses it.
    for (uint8_t id : {0, 4, 5, 7, 8, 11, 13, 19, 255}) {
        // Set to a real object before each call, so the null afterwards shows that a failed
        // look-up clears the result.
        pObject = &system->pl;
        const int rc = vpSysGetObject(system.get(), id, &pObject);
        EXPECT_EQ(VP_ERR_ID, NumberOf(rc)) << int(id);
        EXPECT_EQ(UT_ERR_SEV_WARNING, SeverityOf(rc)) << int(id);
        EXPECT_EQ(nullptr, pObject) << int(id);
    }
    EXPECT_EQ("Invalid ObjectID", ctx.host.newestError());
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpSysGetObject(system.get(), 1, nullptr)));
    ASSERT_EQ(0, vpSysGetPL(system.get(), &pObject));
    EXPECT_EQ(&system->pl, pObject);
}

TEST_F(System, LookUpsByNameAlongTheObjectChain)
{
    const std::string longName = "Trimble GPS receiver on the ro";  // 30 characters
    ASSERT_EQ(30u, longName.size());
    // The file gives the object a name of 32 characters but the section has the first 30. The
    // build succeeds because the name is cut to 30 before its section is looked up.
    ASSERT_EQ(0, Build("[VP System]\nGPS = " + longName + "of\n\n" + CoreSections() + "[" + longName + "]\n"));
    EXPECT_EQ(system.get(), ByName("VP SYS"));
    EXPECT_EQ(&system->pl, ByName("VP PL"));
    EXPECT_EQ(&system->fl, ByName("VP FL"));
    EXPECT_EQ(&system->dil, ByName("VP DIL"));
    EXPECT_EQ(nullptr, ByName("Diag"));  // the VPDiag is not on the chain
    EXPECT_EQ(nullptr, ByName("QV SP"));
    // The name asked for has 40 characters and is cut in the same way, so it finds the object with
    // the 30-character name.
    VPObject* pGps = ByName((longName + "of the car").c_str());
    ASSERT_NE(nullptr, pGps);
    EXPECT_EQ(longName, pGps->GetName());
    VPObject* pObject = nullptr;
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpSysGetObjectByName(system.get(), nullptr, &pObject)));
    EXPECT_EQ("ObjectName NULL", ctx.host.newestError());
}

TEST_F(System, ObjectParametersByObjectName)
{
    ASSERT_EQ(0, Build(StandardFile()));
    EXPECT_EQ(0, vpSysSetObjectStringParam(system.get(), "VP PL", "VPPL_FLPOSITIONFACTOR_ONROAD", "4"));
    // The new factor 4 goes through the same squaring as one from the file.
    EXPECT_FLOAT_EQ(16.0f, system->pl.posFactorOnRoadSq);
    EXPECT_EQ(0, vpSysSetObjectStringParam(system.get(), "VP FL", "VPFL_DRTIMESTAMPTOL", "70"));
    EXPECT_EQ(70, system->fl.i16DrTimeStampTol);
    // "VP SYS" can be found by vpSysGetObjectByName but takes no parameters on this way, so it is
    // refused like a name that does not exist.
    for (const char* unknown : {"Nope", "VP SYS", "Diag"}) {
        const int rc = vpSysSetObjectStringParam(system.get(), unknown, "VPBUFFERSIZE", "1");
        EXPECT_EQ(VP_ERR_ID, NumberOf(rc)) << unknown;
        // The newest error text is the refused name itself.
        EXPECT_EQ(unknown, ctx.host.newestError());
    }
    // The list object is found but has no parameters: another error number than for an unknown
    // name.
    EXPECT_EQ(VP_ERR_PARAM, NumberOf(vpSysSetObjectStringParam(system.get(), "VP DIL", "VPBUFFERSIZE", "1")));
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(vpSysSetObjectStringParam(system.get(), nullptr, "VPBUFFERSIZE", "1")));
    EXPECT_EQ("Objectname NULL", ctx.host.newestError());
}

TEST_F(System, RuntimeBudgetsAreSixteenBitByteCounts)
{
    // The rows build on each other, as one system goes through all of them: `min` and `all` are
    // the budgets after the row. A refused 65536 leaves the 65535 of the row before. Names are
    // compared with their case, and 0 is a valid budget.
    const struct {
        const char* name;
        const char* value;
        bool accepted;
        uint16_t min;
        uint16_t all;
    } cases[] = {
        {"VPSYS_MIN_RUNTIMESIZE", "512", true, 512, 2048},  {"VPSYS_ALL_RUNTIMESIZE", "65535", true, 512, 65535},
        {"VPSYS_ALL_RUNTIMESIZE", "65536", false, 512, 65535}, {"VPSYS_ALL_RUNTIMESIZE", "70000", false, 512, 65535},
        {"VPSYS_MIN_RUNTIMESIZE", "-1", false, 512, 65535},  {"VPSYS_MIN_RUNTIMESIZE", "0", true, 0, 65535},
        {"vpsys_min_runtimesize", "1", false, 0, 65535},     {"VPBUFFERSIZE", "1", false, 0, 65535},
    };
    for (const auto& c : cases) {
        const int rc = system->SetStringParam(c.name, c.value);
        if (c.accepted) {
            EXPECT_EQ(0, rc) << c.name << "=" << c.value;
        } else {
            EXPECT_EQ(VP_ERR_PARAM, NumberOf(rc)) << c.name << "=" << c.value;
        }
        // Checked after refusals too, since a refused value must change neither budget.
        EXPECT_EQ(c.min, system->ui16MinRuntimeSize) << c.name << "=" << c.value;
        EXPECT_EQ(c.all, system->ui16AllRuntimeSize) << c.name << "=" << c.value;
    }
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(system->SetStringParam(nullptr, "1")));
    EXPECT_EQ("pName NULL", ctx.host.newestError());
    EXPECT_EQ(VP_ERR_NULL_ARG, NumberOf(system->SetStringParam("VPSYS_MIN_RUNTIMESIZE", nullptr)));
    EXPECT_EQ("pValue NULL", ctx.host.newestError());
}

TEST_F(System, GyroProcessorRunsUnderTheLockAndSysInfoFunctionsAreKept)
{
    Recorder recorder(ctx.objectLock);
    // Attaching no processor is accepted and runs nothing.
    EXPECT_EQ(0, vpSysAttachGyroProcessor(system.get(), nullptr));
    // Attaching runs the processor at once and returns its result, here 5.
    EXPECT_EQ(5, vpSysAttachGyroProcessor(system.get(), &recorder));
    EXPECT_EQ(system.get(), recorder.seen);
    // One level deep inside the call and back to zero after it.
    EXPECT_EQ(1, recorder.depth);
    EXPECT_EQ(0, ctx.objectLock.depth());
    EXPECT_EQ(0, vpSysSetSysInfoWriteCB(system.get(), writeNothing));
    EXPECT_EQ(0, vpSysSetSysInfoReadCB(system.get(), readNothing));
    EXPECT_EQ(&writeNothing, system->fnSysInfoCallBackWriteRun);
    EXPECT_EQ(&readNothing, system->fnSysInfoCallBackReadRun);
    // Without a fusion layer there is no zero-offset processor to hand AV0 values to.
    int32_t i32Time = -1;
    // The system is created but not built here, so the result is null and the time argument keeps
    // its -1.
    EXPECT_EQ(nullptr, system->GetGyroAV0Processor(&i32Time));
    EXPECT_EQ(-1, i32Time);
}

TEST_F(System, DestroyAllReleasesEverything)
{
    (void)system->DestroyAll();
    // The system from SetUp is replaced by one that is not created yet, so the baseline does not
    // contain the blocks a creation allocates.
    system = std::make_unique<VPSystem>();
    const uint32_t ui32Baseline = Baseline();
    ASSERT_EQ(0, vpSysCreate(system.get(), &ctx.utilities));
    ASSERT_EQ(0, Build(StandardFile()));
    ASSERT_EQ(0, system->DestroyAll());
    EXPECT_EQ(VP_SIG_NONE, system->GetSignature());
    EXPECT_EQ(VP_SIG_NONE, system->pl.GetSignature());
    EXPECT_EQ(VP_SIG_NONE, system->fl.GetSignature());
    EXPECT_EQ(VP_SIG_NONE, system->dil.GetSignature());
    EXPECT_EQ(nullptr, system->runtimeBuffer.GetBlock());
    VPObject* pObject = nullptr;
    // A destroyed system has no signature left, so look-up, build and a second destroy are all
    // refused by the same check.
    EXPECT_EQ(VP_ERR_SIG_SYSTEM, NumberOf(vpSysGetObject(system.get(), 3, &pObject)));
    EXPECT_EQ(VP_ERR_SIG_SYSTEM, NumberOf(Build(StandardFile())));
    EXPECT_EQ(VP_ERR_SIG_SYSTEM, NumberOf(system->DestroyAll()));
    // The object itself goes as well before the blocks are counted, and the records of the three
    // refusals are cleared.
    system.reset();
    (void)utErrClear(ctx.hErr);
    EXPECT_EQ(ui32Baseline, BlocksInUse());
}

TEST(SystemKinds, SensorKindsByKeyAndObjectId)
{
    // Six keys make a sensor, and the case of the key counts. "SAS" and "Camera" give nothing,
    // although every built system has a steering-angle and a camera object.
    const struct {
        const char* key;
        uint16_t signature;
    } keys[] = {{"GPS", VP_SIG_GPS},
                {"Reverse", VP_SIG_REVERSE},
                {"SpeedPulse", VP_SIG_SPEEDPULSE},
                {"DiffSpeedPulse", VP_SIG_DIFFSPEEDPULSE},
                {"AngularVelocity", VP_SIG_ANGVEL},
                {"Temperature", VP_SIG_TEMPERATURE},
                {"gps", VP_SIG_NONE},
                {"SAS", VP_SIG_NONE},
                {"Camera", VP_SIG_NONE}};
    for (const auto& k : keys) {
        std::unique_ptr<ISensorObject> pObject(vpSysNewSensorObject(k.key, nullptr));
        // No object is created for an unknown key; the null pointer then counts as VP_SIG_NONE.
        EXPECT_EQ(k.signature, pObject ? pObject->GetSignature() : VP_SIG_NONE) << k.key;
    }
    // Counted in an int, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id < 256; ++id) {
        std::unique_ptr<ISensorObject> pObject(vpSysNewSensorObjectById(static_cast<uint8_t>(id), nullptr));
        // Eleven ids make a sensor: 8 to 11 and 13 to 19. The gap at 12 is the id under which the
        // system's VPDiag is looked up.
        const bool bSensor = (id >= 8 && id <= 11) || (id >= 13 && id <= 19);
        ASSERT_EQ(bSensor, pObject != nullptr) << id;
        if (pObject) {
            uint8_t ui8Id = 0;
            // The way back must agree: the id derived from the new object's signature is the one
            // it was made from, so no two ids share a kind.
            EXPECT_EQ(0, vpGetObjectIdFromSignature(pObject.get(), &ui8Id));
            EXPECT_EQ(id, ui8Id);
        }
    }
}

}  // namespace
