// MV_ADDRESS_SANITIZER is 1 in builds with AddressSanitizer (GCC's and clang's ways of saying so):
// its shadow memory takes terabytes of address space, so limits on it cannot hold there.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_ADDRESS_SANITIZER 1
#endif
#endif
