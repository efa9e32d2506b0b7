/*
 * Checks the table of named objects and the registry that asks several name servers in turn.
 * Reference counts are the common thread: a successful registration takes over the caller's
 * reference, and a lookup returns one the caller must release. The registry keeps plain pointers
 * to servers that live on the test's stack, so each test unregisters its servers before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "TestObject.h"
#include "zel/common/ipc/remote/LocalNameServer.h"
#include "zel/common/ipc/remote/NameRegistry.h"

using namespace zel::common::ipc;
using namespace zel::common::ipc::impl;
using remotetest::TestObject;

TEST(LocalNameServer, LookupsAddReferences) {
    LocalNameServer names;
    auto* object = new TestObject;
    ASSERT_TRUE(names.registerName("a", object, 0));
    EXPECT_EQ(names.lookup("a"), object);
    EXPECT_EQ(names.lookup("a"), object);
    // One reference is the table's, taken over from the new object, and two come from the lookups.
    EXPECT_EQ(object->referenceCount(), 3);
    releaseObject(object);
    releaseObject(object);
    EXPECT_EQ(names.lookup(nullptr), nullptr);
    EXPECT_EQ(names.lookup("b"), nullptr);
}

TEST(LocalNameServer, OneShotEntryGoesWithTheFirstLookup) {
    LocalNameServer names;
    auto* object = new TestObject;
    ASSERT_TRUE(names.registerName("a", object, kNameOneShot));
    EXPECT_EQ(names.lookup("a"), object);
    EXPECT_EQ(names.lookup("a"), nullptr);
    // The table's own reference went to the caller with the lookup, so the count is 1 and not 2.
    EXPECT_EQ(object->referenceCount(), 1);
    releaseObject(object);
}

TEST(LocalNameServer, DuplicatesNeedTheReplaceFlag) {
    int destroyed = 0;
    LocalNameServer names;
    auto* first = new TestObject(&destroyed);
    auto* second = new TestObject(&destroyed);
    ASSERT_TRUE(names.registerName("a", first, 0));
    // A refused registration leaves the reference with the caller, which is why second can be
    // registered again below.
    EXPECT_FALSE(names.registerName("a", second, 0));
    EXPECT_EQ(names.lookup("a"), first);
    // The lookup's reference has to go first, or replacing the entry would not destroy the object.
    releaseObject(first);
    EXPECT_TRUE(names.registerName("a", second, kNameReplace));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(names.registerName(nullptr, second, 0));
    EXPECT_FALSE(names.registerName("b", nullptr, 0));
}

namespace {

/// A name server that knows one name and can be made to take its time.
class SlowNames : public NameServer {
public:
    explicit SlowNames(Object* object) : m_object(object) {}
    Object* lookup(const char* name) override {
        // Tells the test that a lookup has really entered the server, which then stays there for
        // as long as hold is set.
        inside = true;
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        inside = false;
        return std::string(name) == "slow.name" ? retainObject(m_object) : nullptr;
    }
    bool registerName(const char*, Object*, uint32_t) override { return false; }

    bool isRemote() const override { return remote; }

    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    bool remote = false;

private:
    Object* m_object;
};

}  // namespace

// The lower level number is asked first, although level 2 was registered earlier. Once level 1 is
// gone, the same name falls through to level 2.
TEST(NameRegistry, LevelsAreAskedInOrderAndLaterServersFirst) {
    TestObject early;
    TestObject late;
    SlowNames level2(&early);
    SlowNames level1(&late);
    registerNameServer(&level2, 2);
    registerNameServer(&level1, 1);
    Object* found = lookupName("slow.name");
    EXPECT_EQ(found, &late);  // level 1 (with the local table) before level 2
    releaseObject(found);
    unregisterNameServer(&level1);
    found = lookupName("slow.name");
    EXPECT_EQ(found, &early);
    releaseObject(found);
    unregisterNameServer(&level2);
    EXPECT_EQ(lookupName("slow.name"), nullptr);
    EXPECT_EQ(lookupName(nullptr), nullptr);
}

TEST(NameRegistry, LocalLookupSkipsRemoteConnections) {
    TestObject object;
    SlowNames connection(&object);
    connection.remote = true;
    registerNameServer(&connection, 0);
    EXPECT_EQ(lookupLocalName("slow.name"), nullptr);
    Object* found = lookupName("slow.name");
    EXPECT_EQ(found, &object);
    releaseObject(found);
    unregisterNameServer(&connection);
}

TEST(NameRegistry, RegistrationGoesToTheLocalTable) {
    auto* first = new TestObject;
    auto* second = new TestObject;
    EXPECT_FALSE(registerObjectIfNamed(nullptr, first, 0));
    // The missing second name makes the result false, yet the first object is registered and
    // second stays with the caller.
    EXPECT_FALSE(registerTwoObjects("registry.one", nullptr, first, second, 0));
    auto found = lookupTwoNames("registry.one", "registry.two");
    EXPECT_EQ(found.first, first);
    EXPECT_EQ(found.second, nullptr);
    releaseObject(found.first);
    // The entry "registry.one" already holds the first reference, so a second entry for the same
    // object needs one of its own.
    EXPECT_TRUE(registerTwoObjects("registry.three", "registry.two", retainObject(first), second, kNameReplace));
    found = lookupTwoNames("registry.three", "registry.two");
    EXPECT_EQ(found.first, first);
    EXPECT_EQ(found.second, second);
    releaseObject(found.first);
    releaseObject(found.second);
}

// Unregistering must not return while a lookup is inside the server, since the owner may destroy
// the server right afterwards. The lookup is held inside until the other thread has had time to
// try.
TEST(NameRegistry, UnregisterWaitsForALookupInsideTheServer) {
    TestObject object;
    SlowNames slow(&object);
    slow.hold = true;
    registerNameServer(&slow, 0);
    std::thread asking([] { releaseObject(lookupName("slow.name")); });
    while (!slow.inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> unregistered{false};
    std::thread leaving([&] {
        unregisterNameServer(&slow);
        unregistered = true;
    });
    // If the other thread is slow to start, the flag is still false, so a short sleep cannot fail
    // the test wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(unregistered);
    slow.hold = false;
    leaving.join();
    asking.join();
    EXPECT_TRUE(unregistered);
}
