#include "clean/encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "sys/file_services.h"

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
    if (looksLikeUtf8(data)) return EncodingKind::utf8;
    return EncodingKind::ansi;
}

bool looksLikeUtf8(std::string_view data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    std::size_t i = 0;
    unsigned pending = 0;
    bool sawHigh = false;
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
    }
    return pending == 0 && sawHigh;
}
