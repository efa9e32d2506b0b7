// Whether this test binary runs under ThreadSanitizer, with GCC's or clang's way of saying so.
#pragma once

namespace zel::common::system::test {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizerBuild = true;
#else
constexpr bool kThreadSanitizerBuild = false;
#endif
#else
constexpr bool kThreadSanitizerBuild = false;
#endif

}  // namespace zel::common::system::test
