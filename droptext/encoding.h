#pragma once

#include <string_view>

// What a drop file is written in, as the detector judges it.
enum class EncodingKind {
    utf8 = 1,     // with or without EF BB BF
    utf16le = 2,  // FF FE, or bytes the statistical Unicode test accepts
    utf16be = 3,  // FE FF
    ansi = 4,     // GBK
};

// Judges a drop file's bytes: EF BB BF → utf8 (EF BB without BF skips the UTF-16 marks), FF FE → utf16le,
// FE FF → utf16be, then the Unicode test, then looksLikeUtf8 with at least one sequence of 3 bytes or more,
// else ansi. GBK that merely scans as 2-byte UTF-8 (墨 C4 AB) stays ansi.
//
// Bytes that pass the scan and are valid GBK too (every lead byte 81..FE followed by 40..FE but 7F; no FF) are
// ambiguous, and each reading is scored by its unusual characters:
// - the GBK reading: 1 for each character outside GB2312 (first byte A1..A9 or B0..F7, second A1..FE), the
//   euro sign 80 included;
// - the UTF-8 reading: 1 for each character outside GB2312 that GBK holds, 2 for each GBK lacks (such a file
//   could not be converted anyway), and 2 for each GBK pair whose second byte is ASCII: there a UTF-8
//   character ends halfway through a pair, where a real UTF-8 table ends its name at a blank or a line end.
// UTF-8 wins only with the lower score; a tie stays GBK, the tables' own encoding, which a UTF-8 reading that
// does not decode whole (ED A0 80) loses to as well. Real UTF-8 tables score 0 against several: their names
// of 3-byte characters, read as GBK pairs, land outside GB2312 (1/100 金币 E9 87 91 E5 B8 81 → 3 such pairs),
// and a name of an odd number of characters is no GBK at all (its last lead byte meets CR, a blank). GBK
// look-alikes read as UTF-8 break a pair or give rare characters:
//   E4 B8 81 40: GBK 涓丂 scores 1 (丂 81 40), UTF-8 丁@ scores 2 (81 40 broken) → ansi;
//   E9 A4 B6 E5 B7 BB: GBK 椁跺坊 scores 0, UTF-8 餶巻 2 → ansi;
//   F0 BB BB A4: GBK 鸹护 scores 0, UTF-8 U+3BEE4 2 → ansi;
//   1/1 金币 CR LF 1/1 😀 CR LF: UTF-8 scores 2 (😀), GBK 5 → utf8, and the file is left alone for 😀.
EncodingKind detectTextEncodingOfBytes(std::string_view data);

// One pass over the bytes: a lead byte with k leading ones (2..8) asks for k-1 bytes 10xxxxxx. False for
// "", for pure 7-bit bytes, at the first stray or missing continuation byte, and for a cut-off end.
// `longest`, when given and the answer is true, gets the length of the longest sequence (1 for ASCII alone).
// E7 A5 9D (祝 in UTF-8) → true, 3; D7 A3 B8 A3 (祝福 in GBK) → false.
bool looksLikeUtf8(std::string_view data, int* longest = nullptr);
