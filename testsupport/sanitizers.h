#pragma once

// VELMORA_UNDER_ASAN is defined when the tests are built with AddressSanitizer, whose shadow memory makes some
// sizes and address-space limits impractical.
#if defined(__SANITIZE_ADDRESS__)
#define VELMORA_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELMORA_UNDER_ASAN 1
#endif
#endif
