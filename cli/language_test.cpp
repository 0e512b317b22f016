/*
 * Checks languageOfLocale's precedence: LC_ALL over LC_MESSAGES over LANG, an empty setting
 * counted as unset, and only a leading "zh" choosing Chinese.
 */
#include "cli/language.h"

#include <gtest/gtest.h>

namespace {

TEST(Language, TheFirstLocaleSettingThatIsSetDecides) {
    const struct {
        const char* name;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::optional<Language> want;
    } cases[] = {
        {"nothing set", "", "", "", std::nullopt},
        {"LANG alone", "", "", "zh_CN.UTF-8", Language::chinese},
        {"LC_MESSAGES over LANG", "", "en_US.UTF-8", "zh_CN.UTF-8", Language::english},
        {"LC_ALL over both", "zh_TW.Big5", "C", "en_US.UTF-8", Language::chinese},
        {"an empty LC_ALL is not set", "", "zh_HK.UTF-8", "C", Language::chinese},
        {"C is English", "C", "", "", Language::english},
        {"zh without a country", "zh", "", "", Language::chinese},
        {"only a leading zh counts", "en_ZH", "", "", Language::english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // std::optional comparison: nullopt equals only nullopt.
        EXPECT_EQ(languageOfLocale(c.lcAll, c.lcMessages, c.lang), c.want);
    }
}

}  // namespace
