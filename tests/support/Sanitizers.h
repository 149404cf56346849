#pragma once

namespace quelvar::test {

// Which sanitizer this build runs under. Their shadow memory and allocators add to every
// figure of resident memory (hundreds of megabytes for a large allocation that the plain
// build never touches), and their checks to every figure of time: a test that bounds
// memory or time gives a sanitized build its own bound, or leaves it to the plain build.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kThreadSanitized = true;
#else
inline constexpr bool kThreadSanitized = false;
#endif
#else
inline constexpr bool kThreadSanitized = false;
#endif

inline constexpr bool kSanitizedBuild = kAddressSanitized || kThreadSanitized;

} // namespace quelvar::test
