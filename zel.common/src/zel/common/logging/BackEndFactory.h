// Creates back ends of a kind registered with the logging manager ("<kind>=<argument>").
#pragma once

#include "zel/common/logging/LogBackEnd.h"

#include <memory>
#include <string>

namespace zel::common::logging {

class BackEndFactory {
public:
    virtual ~BackEndFactory() = default;
    /// A back end for the argument; an empty result makes the descriptor a file name.
    virtual std::shared_ptr<LogBackEnd> create(const std::string& argument) = 0;
};

}  // namespace zel::common::logging
