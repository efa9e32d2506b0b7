#include "vo/com/testing/idle.h"

#include "vo/com/runtime/component_singleton.h"
#include "vo/com/transport/transport.h"

namespace vo::com::testing {

runtime::Runtime_settings one_worker_settings()
{
    runtime::Runtime_settings settings;
    settings.pool_workers = 1;
    return settings;
}

void wait_until_idle()
{
    auto core = runtime::Component_singleton::core();
    auto pool = core->pools->get(0);
    for (;;) {
        const auto deliveries = core->transport->wait_until_idle();
        const auto tasks = pool->wait_until_idle();
        if (core->transport->wait_until_idle() == deliveries && pool->wait_until_idle() == tasks) {
            return;
        }
    }
}

}  // namespace vo::com::testing
