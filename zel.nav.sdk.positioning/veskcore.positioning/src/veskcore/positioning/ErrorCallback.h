// What an error object calls when it receives an error information.
#pragma once

namespace veskcore {

class Error;

class ErrorCallback {
public:
    virtual ~ErrorCallback() = default;
    /// Called with the error right after it received its new info.
    virtual void handleError(Error* pError) = 0;
};

}  // namespace veskcore
