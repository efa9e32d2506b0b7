/*
 * Checks the conversion between a request's outcome and the status word sent for it, in both
 * directions, and the table that keeps objects by index. statusOf and applyStatus are tested with
 * matching tables, so a change to one side's numbers has to be made on the other as well.
 */
#include <gtest/gtest.h>

#include "TestObject.h"
#include "zel/common/ipc/remote/ObjectTable.h"
#include "zel/common/ipc/remote/RemoteStatus.h"

using namespace zel::common::ipc;
using namespace zel::common::ipc::impl;
using remotetest::TestObject;

TEST(RemoteStatus, StatusWordOfEachOutcome) {
    TestObject object;
    struct Case {
        RequestState state;
        bool withObject;
        RequestError error;
        uint32_t status;
    };
    // An object adds 2 to the status of a success: Done goes from 1 to 3, CallReceived from 2 to
    // 4. A request that is still pending gives 0.
    const Case cases[] = {
        {RequestState::Done, false, RequestError::IoError, 1},
        {RequestState::Done, true, RequestError::IoError, 3},
        {RequestState::CallReceived, false, RequestError::IoError, 2},
        {RequestState::CallReceived, true, RequestError::IoError, 4},
        {RequestState::Failed, false, RequestError::Closed, 0x00040000},
        {RequestState::SendPending, false, RequestError::IoError, 0},
    };
    for (const Case& c : cases) {
        Request r;
        initRequest(r, nullptr, 0, nullptr, c.withObject ? RequestFlag::HasObject : 0, c.withObject ? &object : nullptr);
        r.state = c.state;
        r.error = c.error;
        EXPECT_EQ(statusOf(r), c.status);
    }
}

TEST(RemoteStatus, ApplyingAStatus) {
    TestObject object;
    struct Case {
        uint32_t status;
        bool success;
        RequestState state;
        bool hasObject;
        RequestError error;
    };
    // Here 0 and 5 are no valid success and carry no known error, so they end as Failed with
    // IoError.
    const Case cases[] = {
        {1, true, RequestState::Done, false, RequestError::IoError},
        {2, true, RequestState::CallReceived, false, RequestError::IoError},
        {3, true, RequestState::Done, true, RequestError::IoError},
        {4, true, RequestState::CallReceived, true, RequestError::IoError},
        {0x00040000, false, RequestState::Failed, false, RequestError::Closed},
        {0, false, RequestState::Failed, false, RequestError::IoError},
        {5, false, RequestState::Failed, false, RequestError::IoError},
    };
    for (const Case& c : cases) {
        Request r;
        // Every case starts with an object set, so a status without one has to clear both the flag
        // and the pointer.
        initRequest(r, nullptr, 0, nullptr, RequestFlag::HasObject, &object);
        // None of the cases expects TooLarge, so a failure passes only if applyStatus wrote the
        // error itself.
        r.error = RequestError::TooLarge;
        EXPECT_EQ(applyStatus(r, c.status), c.success) << c.status;
        EXPECT_EQ(r.state, c.state) << c.status;
        EXPECT_EQ((r.flags & RequestFlag::HasObject) != 0, c.hasObject) << c.status;
        if (!c.hasObject) {
            EXPECT_EQ(r.object, nullptr);
        }
        if (!c.success) {
            EXPECT_EQ(r.error, c.error) << c.status;
        }
    }
}

TEST(ObjectTable, GrowsKeepingIndexesAndReleasesFromTheLast) {
    int destroyed = 0;
    {
        ObjectTable table;
        // One more than 1024 forces the table to grow to 2048; the indexes handed out must run on
        // without a gap.
        for (uint32_t i = 0; i < 1025; ++i) {
            EXPECT_EQ(table.push(new TestObject(&destroyed)), i);
        }
        EXPECT_EQ(table.capacity(), 2048u);
        EXPECT_NE(table.at(1024), nullptr);
        // The limit is the count, not the capacity: slot 1025 exists but holds nothing.
        EXPECT_EQ(table.at(1025), nullptr);
        table.clear();
        EXPECT_EQ(destroyed, 1025);
        EXPECT_EQ(table.count(), 0u);
        EXPECT_EQ(table.at(0), nullptr);
        // A cleared table can be filled again; its destructor releases this last object, giving
        // 1026.
        table.push(new TestObject(&destroyed));
    }
    EXPECT_EQ(destroyed, 1026);
}
