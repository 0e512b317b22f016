#include <windows.h>

#include "sys/codepage_system.h"

// Code page 936 by number, never CP_ACP: the program behaves the same whatever the machine's ANSI code
// page is.
namespace {

constexpr UINT kGbk = 936;

}  // namespace

bool systemGbkAvailable() {
    return IsValidCodePage(kGbk) != 0;
}

char16_t systemGbkToUnit(std::string_view gbk) {
    wchar_t units[2];
    const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, gbk.data(), static_cast<int>(gbk.size()), units, 2);
    return n == 1 ? static_cast<char16_t>(units[0]) : 0;
}

std::size_t systemUnitToGbk(char16_t unit, char out[2]) {
    const wchar_t in = static_cast<wchar_t>(unit);
    char buffer[4];
    BOOL usedDefault = FALSE;
    // No best fit: a character the code page lacks must become "?", not a look-alike.
    const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, &in, 1, buffer, sizeof buffer, nullptr, &usedDefault);
    if (n <= 0 || n > 2 || usedDefault) return 0;
    for (int i = 0; i < n; ++i)
        out[i] = buffer[i];
    return static_cast<std::size_t>(n);
}
