#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testsupport/temp_tree.h"

// Helpers shared by the Windows-only tests of sys/.

// The wide form of a UTF-8 path, as the tree's paths are.
inline std::wstring wide(std::string_view utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline void setAttributes(const TempTree& tree, std::string_view relative, DWORD attributes) {
    ASSERT_TRUE(SetFileAttributesW(wide(tree.path(relative)).c_str(), attributes)) << relative;
}

inline DWORD attributesOf(const TempTree& tree, std::string_view relative) {
    return GetFileAttributesW(wide(tree.path(relative)).c_str());
}
