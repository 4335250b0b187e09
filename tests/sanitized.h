#pragma once

// Under the address sanitizer the program is linked dynamically, and the
// runtime reserves far more address space than a memory limit could allow:
// tests of memory limits and peak memory hold back there.
#if defined(__SANITIZE_ADDRESS__)
#define Q7EST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q7EST_UNDER_ASAN 1
#endif
#endif

namespace q7est_test {
#ifdef Q7EST_UNDER_ASAN
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
}  // namespace q7est_test
