#pragma once

#include <optional>
#include <string_view>

#include "clean/messages.h"

// The language of a locale setting, as gettext picks it without asking the C library: the first of `lcAll`,
// `lcMessages`, `lang` that is not empty decides, Chinese when it starts with "zh" ("zh_CN.UTF-8", "zh_TW"),
// English for any other ("C", "en_US.UTF-8", "de_DE"); nullopt when all three are empty.
std::optional<Language> languageOfLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);

// The terminal's language: from LC_ALL, LC_MESSAGES and LANG; when none is set, on Windows the user's display
// language (Chinese for any Chinese), elsewhere English.
Language terminalLanguage();

// The text of the two that is in `language`.
constexpr std::string_view inLanguage(Language language, std::string_view chinese, std::string_view english) {
    return language == Language::chinese ? chinese : english;
}
