#pragma once

#include <string>
#include <string_view>

// The SHA-256 digest of `bytes` as 64 lower-case hex digits, by which a run record tells whether a drop file
// still holds what the run wrote. "" → e3b0c442...b855; "abc" → ba7816bf...15ad. Computed by the system's
// crypto library (libcrypto, CNG); throws std::bad_alloc when it cannot, as only a lack of memory makes it fail,
// so that no file is ever matched against an empty digest.
std::string sha256Hex(std::string_view bytes);
