// A TextBuffer driven by a little program read from the input, checked step by step against a plain
// std::string model: find and replaceAll against naive searches, split against its member rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/text_buffer.h"

namespace {

char fold(char c, bool caseSensitive) {
    return !caseSensitive && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Precondition: i ≤ text.size(), or the unsigned subtraction wraps; every caller passes i <
// text.size().
bool matchesAt(std::string_view text, std::size_t i, std::string_view needle, bool caseSensitive) {
    if (text.size() - i < needle.size()) return false;
    for (std::size_t k = 0; k < needle.size(); ++k)
        if (fold(text[i + k], caseSensitive) != fold(needle[k], caseSensitive)) return false;
    return true;
}

// Gives a 1-based byte position, or -1 for no match or an empty needle. It tries every byte
// offset, not only character starts, so a match may begin on the second byte of a GBK pair, and
// the buffer's find must agree.
int naiveFind(std::string_view text, std::string_view needle, bool caseSensitive) {
    if (needle.empty()) return -1;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (matchesAt(text, i, needle, caseSensitive)) return static_cast<int>(i) + 1;
    return -1;
}

// Skips past each match, so matches never overlap: "aaa" with from "aa" gives one replacement and
// keeps the last "a". An empty `from` leaves the text as it is, with count 0.
std::string naiveReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool caseSensitive,
                            int& count) {
    count = 0;
    if (from.empty()) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (matchesAt(text, i, from, caseSensitive)) {
            out += to;
            i += from.size();
            ++count;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Traces: "a,b," with "," gives {"a","b"}; ",," gives {"",""}; "" gives {""}; an empty delimiter
// gives the whole text as one member.
std::vector<std::string> naiveSplit(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> members;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = delimiter.empty() ? std::string_view::npos : text.find(delimiter, start);
        if (at == std::string_view::npos) break;
        members.emplace_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    // A delimiter at the very end adds no empty member; an empty buffer gives one empty member.
    if (start < text.size() || members.empty()) members.emplace_back(text.substr(start));
    // Each member is cut at its first NUL; min covers npos when there is none.
    for (auto& m : members)
        m.resize(std::min(m.size(), m.find('\0')));
    return members;
}

// Takes a short piece (length from one byte, at most 7) off the front of the input.
std::string_view take(std::string_view& in) {
    if (in.empty()) return {};
    // The length byte is taken mod 8 and capped by what follows it: 0x0A then "xy" gives n = 10 %
    // 8 = 2 and the piece "xy". An empty input gives an empty piece and consumes nothing.
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(in[0]) % 8, in.size() - 1);
    const std::string_view piece = in.substr(1, n);
    in.remove_prefix(1 + n);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    TextBuffer buffer;
    std::string model;
    // One opcode byte per step: op % 5 picks the operation and the high bit turns case sensitivity
    // on. For example, 0x84 is a case-sensitive find and 0x04 is a find that ignores ASCII case.
    // The loop stops after 64 steps or when the input runs out.
    for (int step = 0; step < 64 && !in.empty(); ++step) {
        const auto op = static_cast<unsigned char>(in[0]);
        in.remove_prefix(1);
        const bool caseSensitive = (op & 0x80) != 0;
        switch (op % 5) {
            case 0: {
                const std::string_view t = take(in);
                buffer.setText(t);
                model = t;
                break;
            }
            case 1: {
                const std::string_view t = take(in);
                buffer.append(t);
                model += t;
                break;
            }
            case 2: {
                const std::string_view needle = take(in);
                FUZZ_CHECK(buffer.find(needle, caseSensitive) == naiveFind(model, needle, caseSensitive));
                break;
            }
            case 3: {
                const std::string_view from = take(in);
                const std::string_view to = take(in);
                int want = 0;
                // The reference runs on the old model first; the model takes the result only after
                // the buffer's count has been compared.
                const std::string after = naiveReplaceAll(model, from, to, caseSensitive, want);
                FUZZ_CHECK(buffer.replaceAll(from, to, caseSensitive) == want);
                model = after;
                break;
            }
            case 4: {
                const std::string_view delimiter = take(in);
                FUZZ_CHECK(buffer.split(delimiter) == naiveSplit(model, delimiter));
                break;
            }
        }
        // bytes() must match the model with any embedded NULs, while getText() ends at the first
        // NUL.
        FUZZ_CHECK(buffer.bytes() == model);
        FUZZ_CHECK(buffer.getText() == model.substr(0, model.find('\0')));
        // Repeated appends and replacements can grow the text; both sides are cleared together, so
        // they stay equal for the next step.
        if (model.size() > 4096) {
            buffer.setText("");
            model.clear();
        }
    }
    return 0;
}
