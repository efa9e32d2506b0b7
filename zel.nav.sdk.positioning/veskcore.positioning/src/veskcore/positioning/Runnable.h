// The framework's interface of a thread body.
#pragma once

namespace veskcore {

class Runnable {
public:
    virtual void run() = 0;
    virtual ~Runnable() = default;
};

}  // namespace veskcore
