/*
 * Converts between GBK and UTF-16 or UTF-8 through two tables that tables() builds on first use
 * and keeps in a function-local static shared by every public function. fromPair maps a lead and
 * trail byte pair to a UTF-16 unit, and toGbk maps each BMP unit back to one or two bytes.
 * gbkCharAt and utf8CharAt decode one character at a time and report how many bytes it took, so
 * each loop advances by that length. appendGbk and appendUtf8 then write one character at a time.
 */
#include "sys/codepage.h"

#include <array>
#include <cstdint>
#include <memory>

#include "sys/codepage_system.h"

// The tables are filled once from the system's own code page 936 converter, so every later conversion is a
// table look-up that cannot fail halfway, and the mapping is exactly the code page's (80 is the euro sign).
namespace {

constexpr unsigned kLeadFirst = 0x81;
constexpr unsigned kLeadLast = 0xFE;
constexpr unsigned kTrailFirst = 0x40;
constexpr unsigned kTrailLast = 0xFE;
// 191 slots per lead byte. Lead D7 and trail A3 index (0xD7-0x81)*191 + (0xA3-0x40) = 86*191 + 99
// = 16525. The 7F slots exist but are never filled.
constexpr unsigned kTrailCount = kTrailLast - kTrailFirst + 1;
// Zero also means the byte 00, so callers tell "no character" apart from a real NUL by looking at
// the input byte.
constexpr char16_t kNone = 0;
constexpr char16_t kReplacementChar = 0xFFFD;

struct Tables {
    bool available = false;
    char16_t euro = kNone;                                                        // single byte 80
    std::array<char16_t, (kLeadLast - kLeadFirst + 1) * kTrailCount> fromPair{};  // kNone: no character
    // For example, toGbk[0x795D] holds 0xD7A3 (祝), and appendGbk writes it high byte first.
    std::array<std::uint16_t, 0x10000> toGbk{};  // 0: none; < 100: one byte; else lead << 8 | trail
};

std::unique_ptr<Tables> buildTables() {
    auto t = std::make_unique<Tables>();
    // With no converter, fromPair and euro stay kNone. Every byte from 80 up then decodes as
    // U+FFFD, and every non-ASCII unit becomes the replacement.
    if (!systemGbkAvailable()) {
        // Without the converter only ASCII is known, and the front ends refuse to start.
        for (unsigned c = 1; c < 0x80; ++c)
            t->toGbk[c] = static_cast<std::uint16_t>(c);
        return t;
    }
    t->available = true;
    const char euro = static_cast<char>(0x80);
    t->euro = systemGbkToUnit(std::string_view(&euro, 1));
    for (unsigned lead = kLeadFirst; lead <= kLeadLast; ++lead) {
        for (unsigned trail = kTrailFirst; trail <= kTrailLast; ++trail) {
            // The 7F slot stays kNone, so gbkCharAt gives length 1 and the 7F is then read again
            // on its own as ASCII: D7 7F gives U+FFFD followed by 7F.
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            t->fromPair[(lead - kLeadFirst) * kTrailCount + (trail - kTrailFirst)] =
                systemGbkToUnit(std::string_view(pair, 2));
        }
    }
    for (unsigned c = 1; c < 0x10000; ++c) {
        // A lone surrogate is no character. Its entry stays 0, and utf16ToGbk and
        // firstCharacterGbkLacks deal with surrogates before any look-up.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (c < 0x80) {
            t->toGbk[c] = static_cast<std::uint16_t>(c);
            continue;
        }
        char out[2];
        const std::size_t outLen = systemUnitToGbk(static_cast<char16_t>(c), out);
        // A one-byte answer below 80 for a unit above 7F is not kept, so that unit stays unmapped.
        if (outLen == 1 && static_cast<unsigned char>(out[0]) >= 0x80) {
            t->toGbk[c] = static_cast<unsigned char>(out[0]);
        } else if (outLen == 2) {
            t->toGbk[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                     static_cast<unsigned char>(out[1]));
        }
    }
    return t;
}

const Tables& tables() {
    // Built on the first call under C++'s thread-safe static initialisation, and kept for the life
    // of the process.
    static const std::unique_ptr<Tables> built = buildTables();
    return *built;
}

// Reads one GBK character at `i`: its UTF-16 unit (kNone when the bytes are no GBK character) and length.
char16_t gbkCharAt(const Tables& t, std::string_view gbk, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(gbk[i]);
    length = 1;
    // Covers 00 as well, which returns 0 and so looks like kNone to the caller.
    if (b < 0x80) return b;
    if (b == 0x80) return t.euro;
    // FF, or a lead byte with no byte after it, is no character; length stays 1.
    if (b > kLeadLast || i + 1 >= gbk.size()) return kNone;
    const auto trail = static_cast<unsigned char>(gbk[i + 1]);
    if (trail < kTrailFirst || trail > kTrailLast) return kNone;
    const char16_t unit = t.fromPair[(b - kLeadFirst) * kTrailCount + (trail - kTrailFirst)];
    // Only a known pair takes two bytes. Otherwise the trail is decoded again on its own, so D7 20
    // gives U+FFFD and then a space.
    if (unit != kNone) length = 2;
    return unit;
}

// U+795D → E7 A5 9D: E0|0x7, 80|(0x1E5&0x3F), 80|0x1D.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void appendGbk(std::string& out, const Tables& t, char32_t c, char replacement) {
    // Code points beyond FFFF are not indexed into the table; they count as missing.
    const std::uint16_t code = c < 0x10000 ? t.toGbk[c] : 0;
    // Checked before code, because toGbk[0] is 0 and a NUL would otherwise become the replacement.
    if (c == 0) {
        out += '\0';
    } else if (code == 0) {
        out += replacement;
    } else if (code < 0x100) {
        out += static_cast<char>(code);
    } else {
        out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
}

// The i + 1 bound keeps a high surrogate at the end from reading past the view.
bool isPairAt(std::u16string_view units, std::size_t i) {
    return units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
           units[i + 1] <= 0xDFFF;
}

// Decodes one strict UTF-8 character at `i` (no overlong forms, no surrogates, at most 10FFFF);
// returns false, with `length` 1, when the byte at `i` starts none.
bool utf8CharAt(std::string_view s, std::size_t i, char32_t& c, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[i]);
    length = 1;
    if (b < 0x80) {
        c = b;
        return true;
    }
    std::size_t n;
    char32_t min;
    // C0 and C1 can only start overlong forms and are refused here, as are F5 and above. Overlong
    // three- and four-byte forms are caught by `min` below.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2, min = 0x80, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, min = 0x800, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, min = 0x10000, c = b & 0x07;
    } else {
        return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
        const auto cont = static_cast<unsigned char>(s[i + k]);
        if ((cont & 0xC0) != 0x80) return false;
        c = c << 6 | (cont & 0x3F);
    }
    // ED A0 80 decodes to D800 and is refused, and its three bytes then each become a replacement.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    length = n;
    return true;
}

}  // namespace

bool gbkConversionAvailable() {
    return tables().available;
}

std::string utf16ToGbk(std::u16string_view units, char replacement) {
    const Tables& t = tables();
    std::string out;
    out.reserve(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (isPairAt(units, i)) {
            ++i;  // some character beyond the BMP, none of which GBK has
            out += replacement;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += replacement;
        } else {
            appendGbk(out, t, u, replacement);
        }
    }
    return out;
}

char32_t firstCharacterGbkLacks(std::u16string_view units) {
    const Tables& t = tables();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // D83D DE00 → 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (isPairAt(units, i)) return 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
        if (u >= 0xD800 && u <= 0xDFFF) return u;
        // A NUL is held by GBK, and 0 is also the "nothing lacking" answer, so it is skipped.
        if (u != 0 && t.toGbk[u] == 0) return u;
    }
    return 0;
}

std::u16string gbkToUtf16(std::string_view gbk) {
    const Tables& t = tables();
    std::u16string out;
    out.reserve(gbk.size());
    for (std::size_t i = 0, len = 1; i < gbk.size(); i += len) {
        const char16_t unit = gbkCharAt(t, gbk, i, len);
        // A 00 byte passes as unit 0; only bytes that fail to decode become U+FFFD.
        out += unit == kNone && gbk[i] != '\0' ? kReplacementChar : unit;
    }
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    const Tables& t = tables();
    std::string out;
    // A two-byte GBK character becomes three UTF-8 bytes, hence 3/2. A lone 80 grows more than
    // that, so the reserve is only a hint.
    out.reserve(gbk.size() * 3 / 2);
    for (std::size_t i = 0, len = 1; i < gbk.size(); i += len) {
        const char16_t unit = gbkCharAt(t, gbk, i, len);
        appendUtf8(out, unit == kNone && gbk[i] != '\0' ? kReplacementChar : unit);
    }
    return out;
}

std::optional<std::string> gbkToUtf8Strict(std::string_view gbk) {
    const Tables& t = tables();
    std::string out;
    out.reserve(gbk.size() * 3 / 2);
    for (std::size_t i = 0, len = 1; i < gbk.size(); i += len) {
        // A NUL can stand in no file name; reject it with the bytes that are no GBK character.
        const char16_t unit = gbkCharAt(t, gbk, i, len);
        if (unit == kNone) return std::nullopt;
        appendUtf8(out, unit);
    }
    return out;
}

std::string utf8ToGbk(std::string_view utf8, char replacement) {
    const Tables& t = tables();
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0, len = 1; i < utf8.size(); i += len) {
        char32_t c = 0;
        if (utf8CharAt(utf8, i, c, len)) {
            appendGbk(out, t, c, replacement);
        } else {
            out += replacement;
        }
    }
    return out;
}

std::string systemNameToGbk(std::string_view name) {
    // The loop stops at the first byte that is not valid UTF-8. An empty or all-ASCII name stays
    // UTF-8 and comes out unchanged from utf8ToGbk.
    bool utf8 = true;
    char32_t c = 0;
    for (std::size_t i = 0, len = 1; i < name.size() && utf8; i += len)
        utf8 = utf8CharAt(name, i, c, len);
    if (!utf8 && gbkToUtf8Strict(name)) return std::string(name);
    return utf8ToGbk(name, '?');
}
