#pragma once

#include <optional>
#include <string>
#include <string_view>

// Names between GBK and the wide-character calls of Windows, for the Win32 bodies of sys/ only. Code page
// 936 by number, so the program behaves the same whatever the machine's ANSI code page is.

// The wide path of a GBK path, or nothing when it is empty or holds a byte that is no GBK character
// (00 and FF included): such a path names no file at all, never another one.
std::optional<std::wstring> widePath(std::string_view gbk);
