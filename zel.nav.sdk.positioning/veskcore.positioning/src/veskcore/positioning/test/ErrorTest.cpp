/*
 * Checks how error infos format their texts and chain their causes, and how an Error takes over,
 * copies and frees them. Later cases follow a report made with no target: it goes to the error
 * registered for the calling thread, or to the default callback if the thread has none. Live
 * counts and call counts show whether infos are freed and callbacks run. Registrations and the
 * default callback outlast a single test, so the cases undo what they install.
 */
#include "veskcore/positioning/Error.h"

#include <gtest/gtest.h>

#include <thread>

#include "veskcore/positioning/FrameworkErrorInfo.h"
#include "veskcore/positioning/PortingErrorInfo.h"
#include "veskcore/positioning/PositioningErrorInfo.h"

namespace veskcore {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

/// An info that counts the live objects of its kind.
class TrackedInfo final : public CategoryErrorInfo<TrackedInfo, 9> {
public:
    using CategoryErrorInfo::CategoryErrorInfo;
    // The inherited constructors do not count, so new objects must come from make(), which does.
    // Clones are counted here, and the destructor takes both kinds off again.
    TrackedInfo(const TrackedInfo& other) : CategoryErrorInfo(other) { ++live; }
    ~TrackedInfo() override { --live; }
    static TrackedInfo* make(Sint32 code)
    {
        ++live;
        return new TrackedInfo(code, 0, nullptr, 1);
    }
    static int live;
};
int TrackedInfo::live = 0;

// The counters are plain ints, so a test reads them only after the reporting threads have been
// joined.
class CountingCallback : public ErrorCallback {
public:
    void handleError(Error* pError) override
    {
        ++calls;
        lastCode = pError->getCode();
    }
    int calls = 0;
    Sint32 lastCode = 0;
};

// The pair in parentheses is category and code, here category 1 and code 22.
const std::wstring kMessage22 = L"Release build: no message available. (1:22)";

TEST(ErrorTest, CategoriesAndTextForms)
{
    // The arguments are code, native code, source and line. A null source prints as the unknown
    // source text.
    const FrameworkErrorInfo framework(22, 0, nullptr, 313);
    EXPECT_EQ(framework.getCategory(), 1);
    EXPECT_EQ(framework.toString(), kMessage22 + L" (<unknown source>: 313)");
    EXPECT_EQ(PortingErrorInfo(16, 2, nullptr, 0).toString(),
              L"Release build: no message available. (2:16) (In function: <unknown source>)");
    const PositioningErrorInfo positioning(40, 5, "store", 7);
    EXPECT_EQ(positioning.getMessage(), L"Release build: no message available. (7:40)");
    EXPECT_EQ(positioning.getSource(), L"store");
    EXPECT_EQ(positioning.getNativeCode(), 5);
}

TEST(ErrorTest, ChainTexts)
{
    Error inner;
    inner.setInfo(new PortingErrorInfo(16, 2, nullptr, 535));
    // The cause is cloned from inner, so outer and inner each keep an info of their own.
    PositioningErrorInfo outer(41, 0, nullptr, 9, WStringList(), &inner);
    const std::wstring first = L"Release build: no message available. (7:41) (<unknown source>: 9)";
    const std::wstring second = L"Release build: no message available. (2:16) (<unknown source>: 535)";
    // The full text puts the cause on its own line behind a tab and ends with a line break, while
    // getTexts() gives the bare texts, outermost first.
    EXPECT_EQ(outer.getFullText(), first + L"\n\t" + second + L"\n");
    EXPECT_EQ(*outer.getTexts(), (WStringList{first, second}));
    ASSERT_NE(outer.getCause(), nullptr);
    EXPECT_NE(outer.getCause(), inner.getInfo());  // a clone

    // An Error without an info adds no cause, so the chain ends at the outer info.
    const Error clear;
    const PositioningErrorInfo alone(41, 0, nullptr, 9, WStringList(), &clear);
    EXPECT_EQ(alone.getCause(), nullptr);
    EXPECT_EQ(alone.getFullText(), first + L"\n");
}

TEST(ErrorTest, ClearErrorTexts)
{
    const Error error;
    EXPECT_TRUE(error.isOk());
    EXPECT_EQ(error.getMessage(), L"No error.");
    EXPECT_EQ(error.getFullText(), L"No error.\n");
    EXPECT_EQ(error.toString(), L"No error.");
    EXPECT_EQ(error.getSource(), L"");
    EXPECT_TRUE(error.getTexts()->empty());
    EXPECT_EQ(error.getCode() + error.getCategory() + error.getNativeCode() + error.getLine(), 0);
}

TEST(ErrorTest, FormatMessage)
{
    const FrameworkErrorInfo two(19, 0, nullptr, 1, WStringList{L"X", L"Y"});
    // One placeholder and two parameters: X takes the place of %s and the surplus Y follows it in
    // parentheses.
    EXPECT_EQ(two.formatMessage(L"a %s b"), L"a X (Y) b");
    const FrameworkErrorInfo three(19, 0, nullptr, 1, WStringList{L"X", L"Y", L"Z"});
    // Only the first surplus parameter is shown; Z does not appear.
    EXPECT_EQ(three.formatMessage(L"a %s b"), L"a X (Y) b");
    const FrameworkErrorInfo one(19, 0, nullptr, 1, WStringList{L"X"});
    CaptureStdout();
    // The second %s has no parameter and becomes empty, which leaves two spaces before c. The
    // printed 7 is its index in the format as passed in: the first % is at 2, the second at 7.
    EXPECT_EQ(one.formatMessage(L"a %s b %s c"), L"a X b  c");
    EXPECT_EQ(GetCapturedStdout(), "Found percents at 7\n");
    EXPECT_EQ(one.formatMessage(L"plain"), L" (X)plain");  // the surplus goes where the next %s would be
}

TEST(ErrorTest, ReportReplacesAndCallsTheCallback)
{
    // Declared outside the block so that it outlives the Error that points to it.
    CountingCallback callback;
    {
        Error error(&callback);
        Error::report(&error, TrackedInfo::make(1));
        Error::report(&error, TrackedInfo::make(2));
        // The second report freed the first info, so one of the two remains.
        EXPECT_EQ(TrackedInfo::live, 1);
        EXPECT_EQ(error.getCode(), 2);
        EXPECT_EQ(callback.calls, 2);
        EXPECT_EQ(callback.lastCode, 2);
        error.clear();
        EXPECT_EQ(TrackedInfo::live, 0);
        // Left in place on purpose, so that the count after the block shows whether the destructor
        // frees it.
        Error::report(&error, TrackedInfo::make(3));
    }
    EXPECT_EQ(TrackedInfo::live, 0);
}

TEST(ErrorTest, CopiedChainIsIndependent)
{
    // Held by pointer so that the copy can be destroyed while the original is still in use.
    auto copy = std::make_unique<Error>();
    Error original;
    {
        // Builds the chain 1, 2, 3. Each info passes to its owner through setCause() or setInfo(),
        // so the test deletes none of them.
        TrackedInfo* head = TrackedInfo::make(1);
        TrackedInfo* middle = TrackedInfo::make(2);
        middle->setCause(TrackedInfo::make(3));
        head->setCause(middle);
        original.setInfo(head);
    }
    *copy = original;
    // Three infos in the original and three clones make 6. A shallow copy would leave the count at
    // 3.
    EXPECT_EQ(TrackedInfo::live, 6);
    EXPECT_EQ(copy->getTexts()->size(), 3u);
    EXPECT_NE(copy->getInfo()->getCause()->getCause(), original.getInfo()->getCause()->getCause());
    copy.reset();
    EXPECT_EQ(TrackedInfo::live, 3);
    EXPECT_EQ(original.getInfo()->getCause()->getCause()->getCode(), 3);
    const Error& same = original;
    // Self-assignment must keep the chain: freeing the old infos before cloning would read freed
    // memory.
    original = same;
    EXPECT_EQ(TrackedInfo::live, 3);
    original.clear();
    EXPECT_EQ(TrackedInfo::live, 0);
}

TEST(ErrorTest, UnregisteredThreadPrintsAndGoesOn)
{
    std::string printed;
    bool wentOn = false;
    std::thread worker([&] {
        // The capture runs inside the worker because the report prints on the reporting thread;
        // the strings are checked after the join.
        CaptureStderr();
        Error::report(nullptr, new PortingErrorInfo(16, 0, nullptr, 535));
        printed = GetCapturedStderr();
        wentOn = true;
    });
    worker.join();
    const std::string line = "Unhandled error! [Release build: no message available. (2:16)]";
    // Only the start is compared, line break included, since the log record may follow in the same
    // stream.
    EXPECT_EQ(printed.substr(0, line.size() + 1), line + "\n");
    // The platform log writes the record (at Error) to standard error too.
    EXPECT_NE(printed.find("error: " + line), std::string::npos) << printed;
    EXPECT_TRUE(wentOn);
}

TEST(ErrorTest, RegisteredThreadReceivesNullTargetReports)
{
    std::thread worker([] {
        CountingCallback callback;
        Error threadError(&callback);
        // Registers for the calling thread, which is why the whole case runs in a worker and
        // leaves the main thread unregistered.
        Error::registerGlobalError(&threadError);
        EXPECT_TRUE(Error::hasGlobalError());
        EXPECT_EQ(Error::getGlobalError(), &threadError);
        Error::report(nullptr, new FrameworkErrorInfo(23, 0, nullptr, 372));
        EXPECT_EQ(threadError.getCode(), 23);
        EXPECT_EQ(callback.calls, 1);

        // A thread registered with no error drops its reports.
        Error::registerGlobalError(nullptr);
        Error::report(nullptr, TrackedInfo::make(1));
        // A dropped report still has to free its info, since report() took it over.
        EXPECT_EQ(TrackedInfo::live, 0);
        Error::unregisterGlobalError();
        EXPECT_FALSE(Error::hasGlobalError());
    });
    worker.join();
}

TEST(ErrorTest, GlobalErrorWithoutRegistration)
{
    // Empties the registry first, because the fatal message belongs to the case where no thread at
    // all has an error.
    Error::clearGlobalErrors();
    EXPECT_FALSE(Error::hasGlobalError());
    CaptureStderr();
    EXPECT_EQ(Error::getGlobalError(), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "Fatal: No global error objects registered!\n");

    Error other;
    // Registered under key 1 and not for this thread: the registry is no longer empty, so the
    // other message is printed.
    Error::registerGlobalError(&other, 1);
    CaptureStderr();
    EXPECT_EQ(Error::getGlobalError(), nullptr);
    EXPECT_EQ(GetCapturedStderr(), "No global error registered for thread!\n");
    EXPECT_TRUE(Error::hasGlobalError(1));
    // Also removes the pointer to the local error before that error goes out of scope.
    Error::clearGlobalErrors();
    EXPECT_FALSE(Error::hasGlobalError(1));
}

TEST(ErrorTest, InstalledDefaultCallbackHandlesFallbackReports)
{
    CountingCallback callback;
    ErrorCallback* const initial = Error::getDefaultErrorCallback();
    Error::setDefaultErrorCallback(&callback);
    // A new thread has no registered error, so the null target falls through to the default
    // callback.
    std::thread worker([] { Error::report(nullptr, new PortingErrorInfo(44, 0, nullptr, 566)); });
    worker.join();
    // The callback is a local object, so the earlier one must be back in place before this test
    // returns.
    Error::setDefaultErrorCallback(initial);
    EXPECT_EQ(callback.calls, 1);
    EXPECT_EQ(callback.lastCode, 44);
}

TEST(ErrorTest, FallbackReportsFromSeveralThreads)
{
    CountingCallback callback;
    ErrorCallback* const initial = Error::getDefaultErrorCallback();
    Error::setDefaultErrorCallback(&callback);
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([] {
            for (int n = 0; n < 50; ++n) {
                // The handler increments a plain int, so the total of 4 x 50 = 200 can be relied
                // on only if report() lets one thread at a time into the default callback.
                Error::report(nullptr, new PortingErrorInfo(n, 0, nullptr, 1));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    Error::setDefaultErrorCallback(initial);
    EXPECT_EQ(callback.calls, 200);
}

}  // namespace
}  // namespace veskcore
