/*
 * Builds runtime settings whose pool has a single worker, for tests.
 */
#include "vo/com/testing/idle.h"

namespace vo::com::testing {

runtime::Runtime_settings one_worker_settings()
{
    runtime::Runtime_settings settings;
    settings.pool_workers = 1;
    return settings;
}

}  // namespace vo::com::testing
