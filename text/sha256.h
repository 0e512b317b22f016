#pragma once

#include <string>
#include <string_view>

// The SHA-256 digest of `bytes` as 64 lower-case hex digits, by which a run record tells whether a drop file
// still holds what the run wrote. "" → e3b0c442...b855; "abc" → ba7816bf...15ad.
std::string sha256Hex(std::string_view bytes);

// The same digest without the processor's SHA instructions, for testing that both ways agree.
std::string sha256HexPortable(std::string_view bytes);
