/*
 * Answers codepage_system.h's questions with two iconv descriptors, opened once on first use and
 * kept for the process. Each call resets the state and converts a single character.
 */
#include <iconv.h>

#include "sys/codepage_system.h"

// glibc's CP936 converter, which maps 80 to the euro sign as Windows does.
namespace {

struct Converters {
    iconv_t toUtf16 = iconv_open("UTF-16LE", "CP936");
    iconv_t fromUtf16 = iconv_open("CP936", "UTF-16LE");
};

const Converters& converters() {
    static const Converters opened;
    return opened;
}

bool isOpen(iconv_t cd) {
    return cd != reinterpret_cast<iconv_t>(-1);
}

// Converts one short sequence with a fresh state; false when iconv refuses it or leaves bytes over.
bool convertOnce(iconv_t cd, const char* in, std::size_t inLen, char* out, std::size_t& outLen) {
    // Resets the shift state so that no earlier call, failed or not, changes this conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    std::size_t il = inLen;
    std::size_t ol = outLen;
    // Bytes left over mean the input held more than iconv consumed as one whole sequence.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
    outLen = outLen - ol;
    return true;
}

}  // namespace

bool systemGbkAvailable() {
    return isOpen(converters().toUtf16) && isOpen(converters().fromUtf16);
}

char16_t systemGbkToUnit(std::string_view gbk) {
    char out[8];
    std::size_t outLen = sizeof out;
    // Exactly two output bytes means one UTF-16 unit; a character that needs a surrogate pair
    // gives 0.
    if (!convertOnce(converters().toUtf16, gbk.data(), gbk.size(), out, outLen) || outLen != 2) return 0;
    return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
}

std::size_t systemUnitToGbk(char16_t unit, char out[2]) {
    // Low byte first, to match the UTF-16LE source encoding.
    const char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    char buffer[4];
    std::size_t outLen = sizeof buffer;
    if (!convertOnce(converters().fromUtf16, in, 2, buffer, outLen) || outLen > 2) return 0;
    for (std::size_t i = 0; i < outLen; ++i)
        out[i] = buffer[i];
    return outLen;
}
