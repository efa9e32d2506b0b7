// Generous waits of the software-object tests: bounds that a loaded machine never reaches.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace zel::common::ipc::software::testing {

/// A timeout that only a broken object runs into.
constexpr std::uint32_t kLongMs = 20000;

/// Spins until `done` holds or the generous bound passes; returns `done()`.
template <typename Done>
bool eventually(Done done)
{
    for (int i = 0; i < 20000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

}  // namespace zel::common::ipc::software::testing
