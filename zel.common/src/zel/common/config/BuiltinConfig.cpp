/*
 * Supplies the settings text that ConfigManager::getInstance parses on its first call.
 */
#include "zel/common/config/BuiltinConfig.h"

namespace zel::common::config {

const char* const kBuiltinConfigText = "";

}  // namespace zel::common::config
