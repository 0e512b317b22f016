#pragma once

#include <string_view>

// What a drop file is written in, as the detector judges it.
enum class EncodingKind {
    utf8 = 1,     // with or without EF BB BF
    utf16le = 2,  // FF FE, or bytes the statistical Unicode test accepts
    utf16be = 3,  // FE FF
    ansi = 4,     // GBK
};

// Reads the file itself and judges its bytes; an unreadable file is judged as no bytes.
EncodingKind detectTextEncoding(std::string_view path);

// The same judgement on bytes already in memory: EF BB BF → utf8 (EF BB without BF skips the UTF-16
// marks), FF FE → utf16le, FE FF → utf16be, then the Unicode test, then looksLikeUtf8 with at least one
// sequence of 3 bytes or more, else ansi. GBK that merely scans as 2-byte UTF-8 (墨 C4 AB) stays ansi.
EncodingKind detectTextEncodingOfBytes(std::string_view data);

// One pass over the bytes: a lead byte with k leading ones (2..8) asks for k-1 bytes 10xxxxxx. False for
// "", for pure 7-bit bytes, at the first stray or missing continuation byte, and for a cut-off end.
// `longest`, when given and the answer is true, gets the length of the longest sequence (1 for ASCII alone).
// E7 A5 9D (祝 in UTF-8) → true, 3; D7 A3 B8 A3 (祝福 in GBK) → false.
bool looksLikeUtf8(std::string_view data, int* longest = nullptr);
