/*
 * Turns a GBK path into the wide path for Windows calls by way of strict UTF-8, so an invalid byte
 * yields nothing instead of a substituted character.
 */
#include "sys/win32_path.h"

#include <windows.h>

#include "sys/codepage.h"

std::optional<std::wstring> widePath(std::string_view gbk) {
    if (gbk.empty()) return std::nullopt;
    const std::optional<std::string> utf8 = gbkToUtf8Strict(gbk);
    if (!utf8) return std::nullopt;
    const int size = static_cast<int>(utf8->size());
    // With no buffer this call only measures; n ≤ 0 also covers a conversion error.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8->data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8->data(), size, wide.data(), n);
    return wide;
}
