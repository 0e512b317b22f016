#pragma once

#include <string_view>

// Statistical test for UTF-16 little-endian text without a byte-order mark: even length, no unit text
// never holds, enough ASCII units with a 00 high byte (the rule in full is in its body). False for "" and
// for GBK or UTF-8 text of any length; true for «1/100 祝福油» CR LF lines as UTF-16LE. On Windows it is the
// system's IsTextUnicode of "advapi32", bound at the first call (the program's folder first), all tests asked
// for; when it cannot be bound the program reports library and entry point and ends with -1.
bool isTextUnicode(std::string_view bytes);
