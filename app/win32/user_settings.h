#pragma once

#include <optional>
#include <string>
#include <string_view>

// The user's kept inputs: REG_SZ values under HKCU\Software\Velmora, named in app/core/window_design.h.

// The value `name`, or nothing when it was never written or is no text.
std::optional<std::wstring> readUserSetting(const char16_t* name);

// Writes the value `name` (REG_SZ), creating the key; false when the registry refuses.
bool writeUserSetting(const char16_t* name, std::wstring_view value);
