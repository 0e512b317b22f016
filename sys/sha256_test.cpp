/*
 * Checks sha256Hex against fixed digests: the standard examples, a million-byte input, a single 00
 * byte, and inputs of 55 and 56 bytes. With padding, 55 bytes plus one 0x80 byte plus the 8-byte
 * length fill exactly 64 bytes, one block, while 56 bytes need 65 and so spill into a second
 * block.
 */
#include "sys/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The standard's own examples, and lengths around the block edges where the padding spills into a second block.
TEST(Sha256, GivesTheStandardDigests) {
    const struct {
        const char* name;
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"55 bytes: padding fits", std::string(55, 'x'),
         "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {"56 bytes: the length needs a second block", std::string(56, 'x'),
         "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {"a 00 byte counts", std::string("\0", 1), "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The digest is expected as 64 lower-case hex digits.
        EXPECT_EQ(sha256Hex(c.bytes), c.digest);
    }
}

}  // namespace
