// Whether this program is built with AddressSanitizer: some tests cannot run
// under it (limits on the address space, libraries preloaded before its
// runtime, memory figures of the whole program).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DUNMARSH_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUNMARSH_UNDER_SANITIZER 1
#endif
#endif
