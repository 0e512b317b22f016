#pragma once

#include <string>
#include <string_view>

// GBK bytes of a UTF-8 literal, for readable test data: gbk("1/100 祝福油\r\n"). Fails the test when the
// literal holds a character GBK lacks.
std::string gbk(std::string_view utf8);

// The bytes as "31 2F D7 A3", for messages that compare byte strings.
std::string hexBytes(std::string_view bytes);

// The UTF-16 little-endian bytes of a text, without a byte order mark.
std::string utf16le(std::u16string_view units);
