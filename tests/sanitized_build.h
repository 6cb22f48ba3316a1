// Whether this test program is built with AddressSanitizer (scripts/asan.sh). Long soak runs take a shorter
// stretch there: the memory checks see the same paths, ten times slower, and the full stretch still runs in
// the plain build.
#pragma once

namespace corvane::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// The frames of a soak run: all of them in the plain build, a quarter under the sanitizers.
inline constexpr int soakFrames(int frames) { return kSanitizedBuild ? frames / 4 : frames; }

}  // namespace corvane::test
