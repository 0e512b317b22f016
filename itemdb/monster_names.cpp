#include "itemdb/monster_names.h"

#include <cstddef>
#include <utility>

namespace {

std::string folded(std::string_view name) {
    std::string small(name);
    for (char& c : small)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return small;
}

// The characters of a GBK text, each one or two bytes (a byte of 81 to FE starts a pair).
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte >= 0x81 && byte <= 0xFE && i + 1 < text.size() ? 2 : 1;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

// Whether `b` is `a` with one character changed, added or taken away.
bool oneCharacterApart(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    const std::vector<std::string_view>& longer = a.size() >= b.size() ? a : b;
    const std::vector<std::string_view>& shorter = a.size() >= b.size() ? b : a;
    if (longer.size() - shorter.size() > 1) return false;
    std::size_t front = 0;
    while (front < shorter.size() && longer[front] == shorter[front])
        ++front;
    std::size_t back = 0;
    while (back < shorter.size() - front && longer[longer.size() - 1 - back] == shorter[shorter.size() - 1 - back])
        ++back;
    // What differs between the common front and back is one character of the longer and at most one of the other.
    return longer.size() - front - back == 1;
}

}  // namespace

MonsterNames::MonsterNames(std::vector<std::string> names) : names_(std::move(names)) {
    for (const std::string& name : names_)
        folded_.insert(folded(name));
}

bool MonsterNames::has(std::string_view name) const {
    return folded_.count(folded(name)) > 0;
}

std::string MonsterNames::nearTo(std::string_view name) const {
    const std::string small = folded(name);
    const std::vector<std::string_view> chars = characters(small);
    for (const std::string& monster : names_) {
        const std::string other = folded(monster);
        if (other != small && oneCharacterApart(chars, characters(other))) return monster;
    }
    return {};
}
