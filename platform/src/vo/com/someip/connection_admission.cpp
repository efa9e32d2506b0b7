/*
 * Judges a newcomer from a snapshot of the port's connections and closes nothing itself; the
 * caller gets the index of the one to close.
 */
#include "vo/com/someip/connection_admission.h"

#include <algorithm>

namespace vo::com::someip {

Admission admit(const std::vector<Held_connection>& held, std::uint32_t address, const Connection_limits& limits)
{
    const auto unlisted_from = [&](const Held_connection& h) { return !h.listed && h.address == address; };
    const auto count = static_cast<std::size_t>(std::count_if(held.begin(), held.end(), unlisted_from));
    // Without count > 0, a per_address of 0 would pass the test with no match, and the index given
    // would be held.size(), past the end.
    if (count > 0 && count >= limits.per_address) {
        const auto oldest = std::find_if(held.begin(), held.end(), unlisted_from);
        return {true, static_cast<std::size_t>(oldest - held.begin())};
    }
    if (held.size() < limits.per_port) {
        return {true, std::nullopt};
    }
    const auto oldest = std::find_if(held.begin(), held.end(), [](const Held_connection& h) { return !h.listed; });
    if (oldest == held.end()) {
        return {false, std::nullopt};
    }
    return {true, static_cast<std::size_t>(oldest - held.begin())};
}

}  // namespace vo::com::someip
