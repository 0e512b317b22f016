/*
 * Reads the setup values that decide how drop lines are understood. goldNameOf scans the setup
 * bytes line by line for the first GoldName key. isGoldName compares an item with that name with
 * ASCII case folded. goldAmountDrops decides from an amount's digits alone, never converting it to
 * a number.
 */
#include "itemdb/server_setup.h"

#include <cstddef>

namespace {

// Only A to Z are folded, so GBK bytes of 0x80 and up pass through unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Only ASCII blanks: a GBK character's second byte is never 20 or 09, so cutting them never splits one.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string goldNameOf(std::string_view setupBytes) {
    for (std::size_t start = 0; start < setupBytes.size();) {
        // Lines end at either CR or LF, so "\r\n" leaves an empty line between the two characters;
        // that line has no '=' and is skipped.
        std::size_t end = setupBytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = setupBytes.size();
        const std::string_view line = setupBytes.substr(start, end - start);
        start = end + 1;
        const std::size_t equals = line.find('=');
        // The whole trimmed key must match, so "GoldNameColor" is another key, and "goldname"
        // matches.
        if (equals == std::string_view::npos || !sameIgnoringAsciiCase(trimmed(line.substr(0, equals)), "GoldName"))
            continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        // The first GoldName line decides the result even when its value is empty. Later GoldName
        // lines are never read.
        return std::string(value.empty() ? kDefaultGoldName : value);
    }
    return std::string(kDefaultGoldName);
}

bool isGoldName(std::string_view item, std::string_view goldName) {
    return !item.empty() && sameIgnoringAsciiCase(item, goldName);
}

bool goldAmountDrops(std::string_view amount) {
    // Every character must be a digit, so a sign, a point or a letter gives false.
    if (amount.empty() || amount.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const std::size_t first = amount.find_first_not_of('0');
    if (first == std::string_view::npos) return false;
    const std::string_view digits = amount.substr(first);
    // Leading zeros are dropped first: "0500" leaves "500", whose three digits give true, and "01"
    // leaves "1", which gives false. Any two digits or more give true, so an amount too long for
    // any integer needs no conversion.
    return digits.size() > 1 || digits[0] >= '2';
}
