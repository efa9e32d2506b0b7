// Which TCP connections a port of an offered instance keeps when a new one comes: a consumer the
// deployment lists (one that subscribed from a deployed SD peer) keeps its connection; the others
// are held at most `per_address` from one source address and `per_port` in all, the oldest of them
// giving way to the newcomer. A port full of listed consumers refuses the newcomer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vo::com::someip {

/// One connection a port holds, as the admission sees it.
struct Held_connection {
    std::uint32_t address = 0;  ///< the source address
    bool listed = false;
};

struct Connection_limits {
    std::size_t per_port = 0;
    std::size_t per_address = 0;  ///< unlisted connections from one source address
};

struct Admission {
    bool admitted = false;
    std::optional<std::size_t> gives_way;  ///< the index of the held connection to close first
};

/// The admission of a newcomer from `address` to a port holding `held` (oldest first).
Admission admit(const std::vector<Held_connection>& held, std::uint32_t address, const Connection_limits& limits);

}  // namespace vo::com::someip
