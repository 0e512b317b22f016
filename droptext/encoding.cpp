#include "droptext/encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "sys/codepage.h"
#include "sys/unicode_text.h"
#include "text/text_ops.h"

namespace {

// GB2312, the characters of everyday Chinese text: first byte A1..A9 (symbols) or B0..F7 (6,763 characters),
// second byte A1..FE. Drop tables are written in it; GBK's other 14,000 characters are rare in any text.
bool inGb2312(unsigned char lead, unsigned char trail) {
    return ((lead >= 0xA1 && lead <= 0xA9) || (lead >= 0xB0 && lead <= 0xF7)) && trail >= 0xA1 && trail <= 0xFE;
}

// How the bytes read as GBK: each unusual character (a pair outside GB2312, or the euro sign 80) and each pair
// whose second byte is ASCII. Nothing when they are no GBK: a lead byte without its second byte, or FF.
struct GbkReading {
    int unusual = 0;
    int asciiSecondBytes = 0;
};

std::optional<GbkReading> readAsGbk(std::string_view data) {
    GbkReading reading;
    for (std::size_t i = 0; i < data.size();) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b < 0x80) {
            ++i;
        } else if (b == 0x80) {
            ++reading.unusual;
            ++i;
        } else if (b == 0xFF || i + 1 == data.size()) {
            return std::nullopt;
        } else {
            const auto trail = static_cast<unsigned char>(data[i + 1]);
            if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return std::nullopt;
            if (!inGb2312(b, trail)) ++reading.unusual;
            if (trail < 0x80) ++reading.asciiSecondBytes;
            i += 2;
        }
    }
    return reading;
}

// The unusual characters of the UTF-8 reading (see detectTextEncodingOfBytes), or nothing when it does not
// decode whole.
std::optional<int> unusualInUtf8(std::string_view data) {
    const std::optional<std::u16string> units = utf8ToUnitsWhole(data);
    if (!units) return std::nullopt;
    // FF is no GBK byte: here it marks each character GBK lacks.
    const std::string gbk = utf16ToGbk(*units, '\xFF');
    int unusual = 0;
    for (std::size_t i = 0; i < gbk.size();) {
        const auto b = static_cast<unsigned char>(gbk[i]);
        if (b == 0xFF) {
            unusual += 2;
            ++i;
        } else if (b >= 0x81 && i + 1 < gbk.size()) {
            if (!inGb2312(b, static_cast<unsigned char>(gbk[i + 1]))) ++unusual;
            i += 2;
        } else {
            if (b == 0x80) ++unusual;
            ++i;
        }
    }
    return unusual;
}

}  // namespace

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
    if (!looksLikeUtf8(data, &longest) || longest < 3) return EncodingKind::ansi;
    const std::optional<GbkReading> gbk = readAsGbk(data);
    if (!gbk) return EncodingKind::utf8;
    // Valid both ways: the reading with fewer unusual characters wins, and a tie stays GBK.
    const std::optional<int> utf8 = unusualInUtf8(data);
    if (!utf8) return EncodingKind::ansi;
    return *utf8 + 2 * gbk->asciiSecondBytes < gbk->unusual ? EncodingKind::utf8 : EncodingKind::ansi;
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
