// Maps a conversion character of a pattern and its brace options to a pattern converter.
#pragma once

#include "zel/common/logging/LogPatternConverter.h"

#include <memory>
#include <string>
#include <vector>

namespace zel::common::logging {

/// A new converter for the character, or an empty reference for a character without one.
std::shared_ptr<const LogPatternConverter> createConverter(char character,
                                                           const std::vector<std::string>& options);

}  // namespace zel::common::logging
