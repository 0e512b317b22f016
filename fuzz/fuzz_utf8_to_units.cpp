// utf8ToUnitsWhole against a strict UTF-8 check: well-formed UTF-8 always decodes and its units, encoded
// again, give the bytes back; a decoding that stops names the surrogate it stopped at, if any; and a prefix
// that ends on a character boundary decodes to a prefix of the units.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "testsupport/reference_models.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    char32_t surrogate = 0;
    const std::optional<std::u16string> units = utf8ToUnitsWhole(bytes, &surrogate);
    const bool marked = bytes.starts_with("\xEF\xBB\xBF");
    if (strictlyValid(bytes)) {
        FUZZ_CHECK(units.has_value());
        if (units) FUZZ_CHECK(utf8OfUnits(*units) == bytes.substr(marked ? 3 : 0));
    }
    if (units) FUZZ_CHECK(surrogate == 0);
    if (surrogate != 0) FUZZ_CHECK(!units && surrogate >= 0xD800 && surrogate <= 0xDFFF);
    if (units && !marked) {
        std::size_t cut = size / 2;
        while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        const std::optional<std::u16string> prefix = utf8ToUnitsWhole(bytes.substr(0, cut));
        FUZZ_CHECK(prefix.has_value() && units->starts_with(*prefix));
    }
    return 0;
}
