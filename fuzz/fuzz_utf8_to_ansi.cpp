// utf8ToAnsi and utf8ToAnsiWhole agree with each other and with a strict UTF-8 check.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/text_ops.h"

namespace {

// Well-formed UTF-8 as the standard defines it: no overlong form, no surrogate, nothing above 10FFFF.
bool strictlyValid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t v = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 2, v = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3, v = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4, v = b & 0x07;
        } else {
            return false;
        }
        if (s.size() - i < n) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            v = v << 6 | (c & 0x3F);
        }
        if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = utf8ToAnsi(bytes);
    FUZZ_CHECK(text.find('\0') == std::string::npos);
    if (isAscii(bytes)) FUZZ_CHECK(text == bytes.substr(0, bytes.find('\0')));

    const std::optional<std::string> whole = utf8ToAnsiWhole(bytes);
    if (strictlyValid(bytes)) FUZZ_CHECK(whole.has_value());
    // Without the mark and without U+0000 both decode the same characters the same way.
    if (whole && !bytes.starts_with("\xEF\xBB\xBF") && whole->find('\0') == std::string::npos)
        FUZZ_CHECK(text == *whole);
    // The text of a prefix that ends on a character boundary starts the text of the whole.
    if (whole && whole->find('\0') == std::string::npos && !bytes.starts_with("\xEF\xBB\xBF")) {
        std::size_t cut = size / 2;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        FUZZ_CHECK(text.starts_with(utf8ToAnsi(bytes.substr(0, cut))));
    }
    return 0;
}
