#include "clean/encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sys/file_services.h"
#include "sys/unicode_text.h"

EncodingKind detectTextEncoding(std::string_view path) {
    return detectTextEncodingOfBytes(readWholeFile(path));
}

EncodingKind detectTextEncodingOfBytes(std::string_view data) {
    const std::string_view mark = data.substr(0, 2);
    if (mark == "\xEF\xBB") {
        if (data.size() > 2 && data[2] == '\xBF') return EncodingKind::utf8;
        // EF BB without BF: the UTF-16 marks are not looked at.
    } else if (mark == "\xFF\xFE") {
        return EncodingKind::utf16le;
    } else if (mark == "\xFE\xFF") {
        return EncodingKind::utf16be;
    }
    if (isTextUnicode(data)) return EncodingKind::utf16le;
    // GBK text may pass the scan too when every character happens to read as a 2-byte sequence (墨 C4 AB,
    // 伞 C9 A1): real UTF-8 drop tables hold Chinese names, which take 3 bytes.
    int longest = 0;
    if (looksLikeUtf8(data, &longest) && longest >= 3) return EncodingKind::utf8;
    return EncodingKind::ansi;
}

bool looksLikeUtf8(std::string_view data, int* longest) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    std::size_t i = 0;
    unsigned pending = 0;
    bool sawHigh = false;
    int most = 1;
    while (i < size) {
        if (pending != 0) {
            if ((p[i++] & 0xC0) != 0x80) return false;
            --pending;
            continue;
        }
        // Drop files are mostly ASCII: skip it eight bytes at a time.
        while (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080u) != 0) break;
            i += 8;
        }
        if (i == size) break;
        const unsigned char b = p[i++];
        if (b < 0x80) continue;
        sawHigh = true;
        // FE asks for 6 continuation bytes and FF for 7: no limit, no overlong or surrogate check.
        const int ones = std::countl_one(b);
        if (ones == 1) return false;
        pending = static_cast<unsigned>(ones - 1);
        if (ones > most) most = ones;
    }
    if (longest) *longest = most;
    return pending == 0 && sawHigh;
}
