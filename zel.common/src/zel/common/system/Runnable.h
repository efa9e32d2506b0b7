// Interface of a piece of work that a thread or a one-time initialisation runs.
#pragma once

namespace zel::common::system {

class Runnable {
public:
    virtual void run() = 0;
    virtual ~Runnable() = default;
};

}  // namespace zel::common::system
