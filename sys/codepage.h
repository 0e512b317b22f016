#pragma once

#include <optional>
#include <string>
#include <string_view>

// Every text of the system is GBK (code page 936), whatever the machine's locale. These are the only
// conversions into and out of it; the job itself never sees another encoding.

// True when the system's code page 936 converter was found and the tables are built. Without it no GBK
// text can be shown or read, and the programs refuse to start.
bool gbkConversionAvailable();

// UTF-16 units → GBK. Never fails: each character GBK lacks, a lone surrogate included, becomes
// `replacement`: "?" (3F) by default, FF for what the user typed (no GBK text holds FF, so the job can tell
// that a character was lost). u"祝福油" → D7 A3 B8 A3 D3 CD; u"😀" → "?".
std::string utf16ToGbk(std::u16string_view units, char replacement = '?');

// The first character of `units` that GBK lacks (a surrogate pair as one character, a lone surrogate as
// itself), or 0 when GBK holds them all. u"a😀" → 0x1F600.
char32_t firstCharacterGbkLacks(std::u16string_view units);

// GBK → UTF-16 for the window: each byte that does not start a GBK character becomes U+FFFD.
// D7 A3 → u"祝"; FF → u"\uFFFD".
std::u16string gbkToUtf16(std::string_view gbk);

// GBK → UTF-8 for the terminal, with the same U+FFFD rule as gbkToUtf16.
std::string gbkToUtf8(std::string_view gbk);

// GBK → UTF-8 for a file-system name: nothing when any byte is not part of a GBK character, so that such
// a path names no file at all. "怪物.txt" in GBK → "怪物.txt" in UTF-8; "a" FF → nothing.
std::optional<std::string> gbkToUtf8Strict(std::string_view gbk);

// UTF-8 → GBK. Each byte that is not part of a UTF-8 character, and each character GBK lacks, becomes
// `replacement`: "?" for typed text, FF for names read from disk (GBK never uses FF, so such a name can
// never be opened again by mistake as another file).
std::string utf8ToGbk(std::string_view utf8, char replacement);

// A name read from a Linux file system, in GBK for showing: its UTF-8 converted as utf8ToGbk does with "?";
// but a name that is no UTF-8 and whose every byte belongs to a GBK character (a name copied from Windows)
// is the GBK it is. E6 80 AA (怪 in UTF-8) → B9 D6; B9 D6 (怪 in GBK) → B9 D6; FF B9 → "??".
std::string systemNameToGbk(std::string_view name);
