// Allocator that adds the bytes it takes to a counter and subtracts the bytes it releases.
#ifndef ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_COUNTINGALLOCATOR_H
#define ZEL_NAV_MIDDLEWARE_INTERFACE_TYPES_GEO_COUNTINGALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace zel { namespace nav { namespace middleware { namespace interface { namespace types {

/// Counts whole block capacities in bytes in `*counter`. Without a counter every allocation fails
/// with `std::bad_alloc`. Containers keep their allocator (and so their counter) for life.
template <typename T>
class CountingAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::false_type;
    using propagate_on_container_swap = std::false_type;
    using is_always_equal = std::false_type;

    explicit CountingAllocator(std::uint64_t* counter = nullptr) noexcept : m_counter(counter) {}
    template <typename U>
    CountingAllocator(const CountingAllocator<U>& other) noexcept : m_counter(other.counter()) {}

    T* allocate(std::size_t n) {
        if (m_counter == nullptr) {
            throw std::bad_alloc();
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(n) * sizeof(T);
        *m_counter += bytes;
        try {
            return std::allocator<T>().allocate(n);
        } catch (...) {
            *m_counter -= bytes;
            throw;
        }
    }

    void deallocate(T* block, std::size_t n) noexcept {
        if (m_counter != nullptr) {
            *m_counter -= static_cast<std::uint64_t>(n) * sizeof(T);
        }
        std::allocator<T>().deallocate(block, n);
    }

    std::uint64_t* counter() const noexcept { return m_counter; }

    template <typename U>
    bool operator==(const CountingAllocator<U>& other) const noexcept {
        return m_counter == other.counter();
    }
    template <typename U>
    bool operator!=(const CountingAllocator<U>& other) const noexcept {
        return m_counter != other.counter();
    }

private:
    std::uint64_t* m_counter;
};

}}}}}  // namespace zel::nav::middleware::interface::types

#endif
