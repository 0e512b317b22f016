/*
 * Picks the message language from the locale variables, falling back to the Windows display
 * language or to English.
 */
#include "cli/language.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, the same as one set to "".
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::optional<Language> languageOfLocale(std::string_view lcAll, std::string_view lcMessages, std::string_view lang) {
    for (const std::string_view setting : {lcAll, lcMessages, lang})
        if (!setting.empty()) return setting.starts_with("zh") ? Language::chinese : Language::english;
    return std::nullopt;
}

Language terminalLanguage() {
    if (const auto language = languageOfLocale(environment("LC_ALL"), environment("LC_MESSAGES"), environment("LANG")))
        return *language;
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? Language::chinese : Language::english;
#else
    return Language::english;
#endif
}
