/*
 * Checks that TextBuffer keeps 00 bytes through setText and append, and that setText replaces
 * earlier content rather than adding to it.
 */
#include "text/text_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/gbk.h"

namespace {

TEST(TextBuffer, KeepsEveryByteSetOrAppended) {
    TextBuffer buffer;
    EXPECT_EQ(buffer.bytes(), "");
    buffer.setText(std::string("ab\0cd", 5));
    EXPECT_EQ(hexBytes(buffer.bytes()), "61 62 00 63 64");
    buffer.setText("");
    for (const char* line : {"1/100 a", "", "2/100 b"}) {
        buffer.append(line);
        buffer.append("\r\n");
    }
    buffer.append(std::string_view("\0", 1));
    // 21 bytes: lines of 7, 0 and 7 bytes, each followed by CR LF, then the appended 00.
    EXPECT_EQ(buffer.bytes(), std::string("1/100 a\r\n\r\n2/100 b\r\n\0", 21));
}

}  // namespace
