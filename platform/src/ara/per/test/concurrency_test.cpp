/*
 * Runs two writers, one reader and two syncing threads on one storage name, each through its own
 * KeyValueStorage object, then checks what a newly opened object reads. The atomic count of
 * writers still running tells the reader and the syncing threads when to stop.
 */
#include "storage_folder.h"

#include "ara/per/key_value_storage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ara::per::KeyValueStorage;
using ara::per::KvsType;

namespace {

using ara::per::test::kName;
constexpr int kWriters = 2;
constexpr std::uint32_t kWrites = 300;

using Concurrent = ara::per::test::StorageFolderTest;

// Ten keys per writer are written over and over: for writer 0, i = 0, 10 and 290 all give w0_0.
std::string keyOf(int writer, std::uint32_t i)
{
    return "w" + std::to_string(writer) + "_" + std::to_string(i % 10);
}

TEST_F(Concurrent, SetGetAndSyncFromSeveralThreads)
{
    auto keeper = std::make_unique<KeyValueStorage>(kName);
    std::atomic<int> writing{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([w, &writing] {
            KeyValueStorage kvs(kName);
            for (std::uint32_t i = 0; i < kWrites; ++i) {
                kvs.SetValue(keyOf(w, i), KvsType(i));
                kvs.SetValue("image", KvsType(&i, sizeof i));
                kvs.RemoveKey("removed");
            }
            --writing;
        });
    }
    threads.emplace_back([&writing] {
        KeyValueStorage kvs(kName);
        while (writing > 0) {
            for (const auto& key : kvs.GetAllKeys()) {
                const KvsType v = kvs.GetValue(key);
                EXPECT_TRUE(v.GetStatus() != 0 || v.GetType() == KvsType::kUInt32 || v.GetType() == KvsType::kBinary);
            }
            kvs.HasKey("image");
        }
    });
    for (int s = 0; s < 2; ++s) {
        threads.emplace_back([&writing] {
            KeyValueStorage kvs(kName);
            do {
                kvs.SyncToStorage();
            } while (writing > 0);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    keeper->SyncToStorage();
    // The threads' objects died with their threads, so after this reset the test holds no
    // KeyValueStorage object and the next one opens the storage anew.
    keeper.reset();
    KeyValueStorage kvs(kName);
    // Ten keys for each of two writers plus "image" make 21.
    EXPECT_EQ(kvs.GetAllKeys().size(), kWriters * 10u + 1u);
    for (int w = 0; w < kWriters; ++w) {
        // The last ten writes, i = 290 to 299, hit each of a writer's keys once, so these values
        // must remain.
        for (std::uint32_t i = kWrites - 10; i < kWrites; ++i) {
            EXPECT_EQ(kvs.GetValue(keyOf(w, i)).GetUInt(), i);
        }
    }
}

}  // namespace
