#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Value operations on texts (GBK bytes without 00) and byte strings (any bytes). None of them fails:
// positions out of range are clipped, what cannot be converted is replaced. Public positions are 1-based.
// A byte from 81 to FE starts a two-byte character for trimSpaces, splitAt and endsWithCharacter; 80 (the
// euro sign) and FF are characters of one byte. All other operations work on bytes.

// Number of bytes. "祝福油" → 6.
int textByteCount(std::string_view text);
// First n bytes; "" when n <= 0, the whole text when n is at least its length.
std::string leftBytes(std::string_view text, int n);
// Last n bytes; "" when n <= 0, the whole text when n is at least its length. 淺 (9C 5C), 1 → "\".
std::string rightBytes(std::string_view text, int n);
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
// Same length and bytes; ".TXT" differs from ".txt".
bool textEquals(std::string_view a, std::string_view b);
// The text of the one byte `code` (0..255); 0 gives "" since a text holds no 00.
std::string singleByteText(int code);
// Decimal, "-" for negatives, nothing else: 0 → "0", -7 → "-7".
std::string intToText(int n);
// The bytes of a text, exactly its length.
std::string textToBytes(std::string_view text);
// Length of a byte string.
int bytesSize(std::string_view bytes);
// Up to `count` bytes from the 1-based `start`, clipped: start 0 counts as 1, a start past the end gives "".
std::string bytesSlice(std::string_view bytes, int start, int count);
// Same length and bytes; two empty byte strings are equal.
bool bytesEqual(std::string_view a, std::string_view b);
// First four bytes little-endian, missing bytes as 00: one byte E4 → 228, never negative.
int bytesToInt(std::string_view bytes);
// Bitwise AND of two 32-bit values.
int bitAnd(int a, int b);

// Each byte as two lower-case hex digits: 00 FF → "00ff".
std::string hexOf(std::string_view bytes);
// The bytes that lower-case hex digits spell, or nothing for an odd length or any other character.
std::optional<std::string> bytesOfHex(std::string_view hex);

// Decodes UTF-8 (sequences of up to 6 bytes, overlong forms to their value, D800..DFFF passed on) and
// converts to GBK; decoding ends for good at the first bad sequence, keeping what came before, and the text
// ends before a decoded U+0000. E7 A5 9D → 祝 (D7 A3); "abc" FF "def" → "abc"; E4 B8 → "".
std::string utf8ToAnsi(std::string_view bytes);

// The whole of `bytes` decoded as utf8ToAnsi decodes it, as UTF-16 units before any conversion, or nothing
// when the decoding would stop before the end or a decoded value is a surrogate (ED A0 80 → D800, given in
// `surrogate` when asked for). A leading EF BB BF is dropped.
std::optional<std::u16string> utf8ToUnitsWhole(std::string_view bytes, char32_t* surrogate = nullptr);

// The whole of `bytes` as GBK, or nothing when the decoding of utf8ToAnsi would stop before the end or a
// decoded value is a lone surrogate. A leading EF BB BF is dropped. Decoded U+0000 stays as a 00 byte.
std::optional<std::string> utf8ToAnsiWhole(std::string_view bytes);

// UTF-16 (little- or big-endian) bytes as units, or nothing when the length is odd or a surrogate stands
// alone. A leading byte-order mark (FEFF in the given order) is dropped.
std::optional<std::u16string> utf16ToUnitsWhole(std::string_view bytes, bool bigEndian);

// UTF-16 (little- or big-endian) bytes as GBK, characters GBK lacks as "?", or nothing when the length is
// odd or a surrogate stands alone. A leading byte-order mark (FEFF in the given order) is dropped.
// Decoded U+0000 stays as a 00 byte.
std::optional<std::string> utf16ToAnsiWhole(std::string_view bytes, bool bigEndian);
