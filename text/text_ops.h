#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Value operations on texts (GBK bytes) and byte strings (any bytes). None of them fails. A byte from 81 to FE
// starts a two-byte character for trimSpaces, splitAt and endsWithCharacter; 80 (the euro sign) and FF are
// characters of one byte. All other operations work on bytes.

// Drops leading and trailing spaces (20) and full-width spaces (A1 A1); TAB, CR and LF stay.
// A lone lead byte at the very end goes too, with no blank in front of it: "ab " B0 → "ab ".
std::string trimSpaces(std::string_view text);
// Splits at every `delimiter`, walking by character, so the 7C inside 亅 (81 7C) is no "|".
// "a||b" → {"a", "", "b"}; "a|" → {"a"}; "|" → {""}; "" → {} (no member).
std::vector<std::string> splitAt(std::string_view text, std::string_view delimiter);
// True when the text's last character, walking by character, is the one byte `c`: the 5C ending 淺 (9C 5C)
// is a trail byte, not a "\". "a\\" → true; "淺" → false; "" → false.
bool endsWithCharacter(std::string_view text, char c);
// The parts joined with nothing between them, built in one piece. {"【", "祝福油", "】"} → "【祝福油】".
std::string concatTexts(std::initializer_list<std::string_view> parts);
// Decimal, "-" for negatives, nothing else: 0 → "0", -7 → "-7".
std::string intToText(int n);

// Each byte as two lower-case hex digits: 00 FF → "00ff".
std::string hexOf(std::string_view bytes);
// The bytes that lower-case hex digits spell, or nothing for an odd length or any other character.
std::optional<std::string> bytesOfHex(std::string_view hex);

// The whole of `bytes` decoded from UTF-8 as UTF-16 units, or nothing when a sequence is bad: a stray or missing
// continuation byte, FE or FF, or one cut off by the end. Sequences of up to 6 bytes and overlong forms decode to
// their value (C0 AF → "/"), a value above 10FFFF wraps into 10000..10FFFF, and a decoded surrogate gives nothing
// (ED A0 80 → D800, given in `surrogate` when asked for). A leading EF BB BF is dropped; 00 stays.
std::optional<std::u16string> utf8ToUnitsWhole(std::string_view bytes, char32_t* surrogate = nullptr);

// UTF-16 (little- or big-endian) bytes as units, or nothing when the length is odd or a surrogate stands
// alone. A leading byte-order mark (FEFF in the given order) is dropped.
std::optional<std::u16string> utf16ToUnitsWhole(std::string_view bytes, bool bigEndian);
