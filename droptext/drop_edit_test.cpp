#include "droptext/drop_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "droptext/item_lookup.h"
#include "testsupport/gbk.h"
#include "testsupport/reference_models.h"
#include "text/text_buffer.h"

namespace {

// A typed change, applied to one rate: the arithmetic, the rounding half up, the floor N/N, the limit 2^32 and
// every kind of typing that must be refused.
TEST(ChangedRate, AppliesTheTypedChange) {
    struct Case {
        std::string typed;
        std::string rate;
        std::optional<std::string> changed;  // none: the typed change is refused, or the rate would overflow
    };
    const Case cases[] = {
        {"1/1000", "1/100", "1/1000"},
        {"1/1", "3/7", "1/1"},
        {"0/5", "1/100", "0/5"},
        {"x10", "1/100", "1/1000"},
        {"X10", "1/100", "1/1000"},
        {"\xC3\x97" "10", "1/100", "1/1000"},  // × in UTF-8
        {"\xA1\xC1" "10", "1/100", "1/1000"},  // × in GBK
        {"x1", "2/9", "2/9"},
        {"/2", "1/100", "1/50"},
        {"/2", "1/5", "1/3"},   // 2.5 rounds up
        {"/3", "1/10", "1/3"},  // 3.33 rounds down
        {"/4", "1/3", "1/1"},   // never below N/N
        {"/4", "2/3", "2/2"},
        {"/9", "0/3", "0/1"},  // nor below a denominator of 1
        {"/1", "1/100", "1/100"},
        {"/4294967296", "1/4294967296", "1/1"},
        {"x4294967296", "1/1", "1/4294967296"},
        {"x2", "1/4294967296", std::nullopt},  // would pass 2^32
        {"x4294967296", "1/4294967296", std::nullopt},
        {"x2", "1/4294967297", std::nullopt},  // the file's own rate past 2^32
        {"x10", "01/0100", "1/1000"},
        {"4294967296/4294967296", "1/2", "4294967296/4294967296"},
        {"1/4294967297", "1/2", std::nullopt},
        {"x4294967297", "1/2", std::nullopt},
        {"", "1/2", std::nullopt},
        {"x0", "1/2", std::nullopt},
        {"/0", "1/2", std::nullopt},
        {"1/0", "1/2", std::nullopt},
        {"2/1", "1/2", std::nullopt},
        {"x", "1/2", std::nullopt},
        {"/", "1/2", std::nullopt},
        {"1/100x", "1/2", std::nullopt},
        {"-1/2", "1/2", std::nullopt},
        {"x-2", "1/2", std::nullopt},
        {" x2", "1/2", std::nullopt},
        {"x" "\xEF\xBC\x91\xEF\xBC\x90", "1/2", std::nullopt},  // x１０: full-width digits in UTF-8
        {gbk("x１０"), "1/2", std::nullopt},
        {"1/2/3", "1/2", std::nullopt},
        {"x2", "1/x", std::nullopt},  // no rate to change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hexBytes(c.typed) + " on " + c.rate);
        const auto change = parseRateChange(c.typed);
        const auto changed = change ? changedRate(c.rate, *change) : std::nullopt;
        EXPECT_EQ(changed, c.changed);
    }
}

}  // namespace
