/*
 * Creates a single pool at construction and shares its ownership with callers of get(), so the
 * pool object can outlive the factory. shutdown() acts on that same pool, whoever else holds it.
 */
#include "vo/com/runtime/thread_pool_factory.h"

#include "vo/com/exceptions.h"

#include <string>

namespace vo::com::runtime {

Thread_pool_factory::Thread_pool_factory(std::size_t workers) : m_default(std::make_shared<static_thread_pool>(workers))
{
}

std::shared_ptr<static_thread_pool> Thread_pool_factory::get(std::size_t index) const
{
    if (index != 0) {
        throw Invalid_argument_exception("No thread pool " + std::to_string(index));
    }
    return m_default;
}

void Thread_pool_factory::shutdown() { m_default->shutdown(); }

}  // namespace vo::com::runtime
