// splitAt against a naive reference that tries the delimiter at every character start; the members joined
// again give the text back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/text_ops.h"

namespace {

std::vector<std::string> reference(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> members;
    if (text.empty()) return members;
    if (delimiter.empty()) return {std::string(text)};
    std::size_t memberStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i).starts_with(delimiter)) {
            members.emplace_back(text.substr(memberStart, i - memberStart));
            i += delimiter.size();
            memberStart = i;
        } else {
            // 81..FE start two-byte characters; 80 and FF stand alone.
            const auto b = static_cast<unsigned char>(text[i]);
            i += b >= 0x81 && b <= 0xFE ? 2 : 1;
        }
    }
    if (memberStart < text.size()) members.emplace_back(text.substr(memberStart));
    return members;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // First byte: the delimiter's length (0..3); it is taken from the start of the rest.
    if (size == 0) return 0;
    const std::size_t delimiterSize = std::min<std::size_t>(data[0] % 4, size - 1);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view delimiter = rest.substr(0, delimiterSize);
    const std::string_view text = rest.substr(delimiterSize);

    const std::vector<std::string> got = splitAt(text, delimiter);
    FUZZ_CHECK(got == reference(text, delimiter));
    std::string joined;
    for (std::size_t i = 0; i < got.size(); ++i)
        joined += (i ? std::string(delimiter) : "") + got[i];
    FUZZ_CHECK(joined == text || joined + std::string(delimiter) == text);
    return 0;
}
