// trimSpaces against a reference that first cuts the text into characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/text_ops.h"

namespace {

bool isBlank(std::string_view c) {
    return c == " " || c == "\xA1\xA1";
}

std::string reference(std::string_view text) {
    std::vector<std::string_view> chars;
    bool loneLead = false;
    for (std::size_t i = 0; i < text.size();) {
        // 81..FE start two-byte characters; 80 and FF stand alone.
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t n = b >= 0x81 && b <= 0xFE ? 2 : 1;
        if (i + n > text.size()) {
            loneLead = true;  // the text ends before it, and blanks in front of it stay
            break;
        }
        chars.push_back(text.substr(i, n));
        i += n;
    }
    std::size_t first = 0;
    while (first < chars.size() && isBlank(chars[first]))
        ++first;
    std::size_t last = chars.size();
    if (!loneLead)
        while (last > first && isBlank(chars[last - 1]))
            --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i)
        out += chars[i];
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string got = trimSpaces(text);
    FUZZ_CHECK(got == reference(text));
    FUZZ_CHECK(trimSpaces(got) == got || got.ends_with(' ') || got.ends_with("\xA1\xA1"));
    return 0;
}
