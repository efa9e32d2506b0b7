/*
 * Waits for the transport and pool 0 to come to rest together, comparing the values their waits
 * return to notice work that arrived in between.
 */
#include "vo/com/runtime/idle.h"

#include "vo/com/runtime/component_singleton.h"
#include "vo/com/transport/transport.h"

namespace vo::com::runtime {

void wait_until_idle()
{
    auto core = Component_singleton::core();
    auto pool = core->pools->get(0);
    for (;;) {
        const auto deliveries = core->transport->wait_until_idle();
        const auto tasks = pool->wait_until_idle();
        // A pool task can send and a delivery can queue a task, so one wait on each is not enough.
        // If the transport returned 5 before and 6 now, the loop starts again.
        if (core->transport->wait_until_idle() == deliveries && pool->wait_until_idle() == tasks) {
            return;
        }
    }
}

void wait_until_delivered()
{
    Component_singleton::core()->transport->wait_until_idle();
}

}  // namespace vo::com::runtime
