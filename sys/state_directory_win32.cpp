#include "sys/state_directory.h"

#include <windows.h>

#include <shlobj.h>

#include <string>

#include "sys/codepage.h"

namespace {

bool isAbsolute(const std::wstring& path) {
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.rfind(L"\\\\", 0) == 0;
}

// %LOCALAPPDATA% as the environment gives it (so that a test may point it elsewhere), else the system's own
// answer; "" when neither names an absolute folder.
std::wstring localAppData() {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) break;
        if (n < value.size()) {
            value.resize(n);
            if (isAbsolute(value)) return value;
            break;
        }
        value.resize(n);
    }
    PWSTR known = nullptr;
    std::wstring path;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &known) == S_OK) path = known;
    CoTaskMemFree(known);
    return isAbsolute(path) ? path : std::wstring();
}

std::wstring stateFolder() {
    const std::wstring base = localAppData();
    if (base.empty()) return {};
    return base + (base.back() == L'\\' || base.back() == L'/' ? L"" : L"\\") + L"Velmora";
}

}  // namespace

SystemName stateDirectory() {
    const std::wstring folder = stateFolder();
    return SystemName(reinterpret_cast<const char*>(folder.data()), folder.size() * sizeof(wchar_t));
}

std::string stateDirectoryText() {
    const std::wstring folder = stateFolder();
    return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(folder.data()), folder.size()), '?');
}

// Not yet checked here: %LOCALAPPDATA% is below the user's profile, which Windows makes the user's own and
// closes to other (non-administrator) accounts. Proving it (the folder's owner is the user, its DACL grants
// write to no one else) is still to be written.
TreeDirectory openStateDirectory(bool create, TreeError& error, std::string& refused) {
    refused.clear();
    return openSystemDirectory(stateDirectory(), create, error);
}

bool isOwnEntry(const FileStamp&) {
    return true;
}
