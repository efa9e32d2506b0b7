// A state request to a running application: one line with the state ("kOn" or "kPrepSD") on the
// request socket of the state-management stand-in, and the one line it answers.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace pos::drive {

/// The request could not be made or answered; the text says why.
class StateRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Sends `state` to the socket at `socketPath` and returns the answer line (without its line
/// end). Throws StateRequestError for a state other than "kOn" and "kPrepSD", a socket that
/// cannot be reached, or no answer within `limit`.
std::string requestState(const std::string& socketPath, const std::string& state,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(10000));

}  // namespace pos::drive
