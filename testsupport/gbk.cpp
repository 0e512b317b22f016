/*
 * Builds readable test data: GBK bytes from UTF-8 literals, a spaced hex dump for failure
 * messages, and UTF-16LE bytes without a byte-order mark.
 */
#include "testsupport/gbk.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sys/codepage.h"

std::string gbk(std::string_view utf8) {
    // FF stands for each character GBK lacks; GBK text never holds an FF byte, so any FF found
    // marks such a character.
    std::string out = utf8ToGbk(utf8, '\xFF');
    EXPECT_EQ(out.find('\xFF'), std::string::npos) << "not all of \"" << utf8 << "\" is GBK";
    return out;
}

std::string hexBytes(std::string_view bytes) {
    std::string out;
    char hex[4];
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        if (!out.empty()) out += ' ';
        out += hex;
    }
    return out;
}

std::string utf16le(std::u16string_view units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}
