// Hands out the runtime's thread pools by index; pool 0 runs every handler of the binding.
#pragma once

#include "vo/com/static_thread_pool.h"

#include <cstddef>
#include <memory>

namespace vo::com::runtime {

class Thread_pool_factory {
public:
    explicit Thread_pool_factory(std::size_t workers);

    /// The pool of `index`; only pool 0 exists (other indices throw Invalid_argument_exception).
    std::shared_ptr<static_thread_pool> get(std::size_t index) const;

    void shutdown();

private:
    std::shared_ptr<static_thread_pool> m_default;
};

}  // namespace vo::com::runtime
