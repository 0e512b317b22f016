// looksLikeUtf8 (with its eight-byte ASCII skip) against a byte-at-a-time reading of its rule, its longest
// sequence too, and the in-memory encoding detector never disagreeing with it for text without marks: UTF-8
// only with a sequence of 3 bytes or more, GBK whenever the scan fails or finds 2-byte sequences alone, and
// otherwise only for bytes that are valid GBK too (the ambiguous case, decided by its score).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "droptext/encoding.h"
#include "fuzz/fuzz_check.h"

namespace {

bool reference(std::string_view data, int& longest) {
    bool sawHigh = false;
    longest = 1;
    for (std::size_t i = 0; i < data.size();) {
        const auto b = static_cast<unsigned char>(data[i++]);
        if (b < 0x80) continue;
        sawHigh = true;
        int ones = 0;
        while (ones < 8 && (b & (0x80 >> ones)) != 0)
            ++ones;
        if (ones == 1) return false;
        if (ones > longest) longest = ones;
        for (int k = 1; k < ones; ++k, ++i)
            if (i >= data.size() || (static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) return false;
    }
    return sawHigh;
}

// Every byte 81..FE leads a pair whose second byte is 40..FE but 7F; FF is no GBK at all.
bool validGbk(std::string_view data) {
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b == 0xFF) return false;
        if (b < 0x81) continue;
        if (++i >= data.size()) return false;
        const auto second = static_cast<unsigned char>(data[i]);
        if (second < 0x40 || second == 0x7F || second == 0xFF) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int longest = 0;
    const bool utf8 = looksLikeUtf8(bytes, &longest);
    int wantLongest = 0;
    FUZZ_CHECK(utf8 == reference(bytes, wantLongest));
    if (utf8) FUZZ_CHECK(longest == wantLongest);
    const EncodingKind kind = detectTextEncodingOfBytes(bytes);
    if (kind == EncodingKind::utf8 && !bytes.starts_with("\xEF\xBB\xBF")) FUZZ_CHECK(utf8 && longest >= 3);
    if (kind == EncodingKind::ansi) FUZZ_CHECK(!utf8 || longest < 3 || validGbk(bytes));
    return 0;
}
