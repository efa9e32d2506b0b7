/*
 * Wakes a thread that polls a descriptor, by means of a non-blocking eventfd. Each signal adds one
 * to the kernel's counter and makes the descriptor readable; one drain resets it, so several
 * signals before a drain merge into one wake.
 */
#include "vo/com/someip/wake_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vo::com::someip {

Wake_event::Wake_event() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

Wake_event::~Wake_event() { ::close(m_fd); }

void Wake_event::signal() const noexcept
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
}

void Wake_event::drain() const noexcept
{
    std::uint64_t count = 0;
    // With nothing signalled the read fails at once instead of blocking, so an extra drain does no
    // harm.
    [[maybe_unused]] const auto read = ::read(m_fd, &count, sizeof count);
}

}  // namespace vo::com::someip
