#pragma once

#include <string>
#include <string_view>

// The SHA-256 digest of `bytes` as 64 lower-case hex digits, by which a run record tells whether a drop file
// still holds what the run wrote. "" → e3b0c442...b855; "abc" → ba7816bf...15ad.
std::string sha256Hex(std::string_view bytes);
