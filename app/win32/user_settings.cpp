/*
 * Keeps the user's inputs as REG_SZ values under HKEY_CURRENT_USER\Software plus the name
 * designText(kSettingsName) gives, each value named by designText(name). A read asks for the size
 * and then for the text, asking again when the value grew in between; a write creates the key when
 * it is missing.
 */
#include "app/win32/user_settings.h"

#include <windows.h>

#include "app/win32/main_window.h"
#include "app/core/window_design.h"

namespace {

std::wstring keyPath() {
    return L"Software\\" + std::wstring(designText(kSettingsName));
}

}  // namespace

std::optional<std::wstring> readUserSetting(const char16_t* name) {
    const std::wstring key = keyPath();
    // The value may change between the two calls: ask again while it grows.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD bytes = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), designText(name), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS)
            return std::nullopt;
        // One wchar_t beyond the reported size: 10 bytes become a buffer of 6 characters, 12 bytes
        // offered.
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, key.c_str(), designText(name), RRF_RT_REG_SZ, nullptr,
                                            value.data(), &bytes);
        // ERROR_MORE_DATA means the value grew after it was sized; after three such tries the read
        // gives nothing.
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return std::nullopt;
        // The size counts the terminating 0 that RegGetValueW guarantees.
        value.resize(bytes / sizeof(wchar_t));
        // Trailing zeros are dropped: 12 bytes read give 6 characters, and a final 0 leaves 5 of
        // text.
        while (!value.empty() && value.back() == L'\0')
            value.pop_back();
        return value;
    }
    return std::nullopt;
}

bool writeUserSetting(const char16_t* name, std::wstring_view value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const std::wstring text(value);
    const LSTATUS status = RegSetValueExW(key, designText(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    // The key is closed whether or not the write succeeded.
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}
