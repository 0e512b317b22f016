#include "sys/state_directory.h"

#include <windows.h>

#include <aclapi.h>

#include <shlobj.h>

#include <string>
#include <vector>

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

namespace {

// Rights that would let an account change what is in a folder, or the folder's own rules.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                     FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                     GENERIC_ALL | MAXIMUM_ALLOWED;

// The user this process runs as, or empty.
std::vector<BYTE> userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    const bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    if (!ok) return {};
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// The user, the system itself or the administrators: those who may own and write the state folder.
bool isTrusted(PSID sid, PSID user) {
    return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// Whether the folder at `path` is no reparse point, is the folder `identity` (the one opened), is owned by a
// trusted account, and its DACL lets nobody else write it. A null DACL lets everyone.
bool isUsersOwnFolder(const std::wstring& path, const FileStamp& identity, PSID user) {
    const HANDLE folder = CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool own = GetFileInformationByHandle(folder, &info) &&
               (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
                   FILE_ATTRIBUTE_DIRECTORY &&
               (identity.id == 0 ||
                (info.dwVolumeSerialNumber == identity.volume &&
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow) == identity.id)) &&
               GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                               nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS &&
               owner && dacl && isTrusted(owner, user);
    for (DWORD i = 0; own && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) {
            own = false;
            break;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) continue;
        // Any other kind of grant is not understood here, so not trusted.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            own = false;
            break;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if ((allowed->Mask & kWriteRights) && !isTrusted(&allowed->SidStart, user)) own = false;
    }
    if (descriptor) LocalFree(descriptor);
    CloseHandle(folder);
    return own;
}

std::string gbkOf(const std::wstring& path) {
    return utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), path.size()), '?');
}

}  // namespace

// %LOCALAPPDATA% and its Velmora folder: owned by the user (or the system or the administrators), and no
// one else allowed to write them. The folders above are the profile's, which Windows keeps the user's own.
// Below, the records are reached through the folder opened, and an entry there that is a reparse point is
// refused; what is below a folder that nobody else may write is the user's own, so isOwnEntry has nothing
// more to tell (and a stamp here carries no owner).
TreeDirectory openStateDirectory(bool create, TreeError& error, std::string& refused) {
    refused.clear();
    const std::wstring base = localAppData();
    const std::wstring folder = stateFolder();
    TreeDirectory opened = openSystemDirectory(stateDirectory(), create, error);
    if (!opened.isOpen()) return {};
    std::vector<BYTE> user = userSid();
    const FileStamp identity = directoryIdentity(opened);
    for (const std::wstring* path : {&base, &folder}) {
        if (!user.empty() && isUsersOwnFolder(*path, path == &folder ? identity : FileStamp{}, user.data())) continue;
        error = TreeError::accessDenied;
        refused = gbkOf(*path);
        return {};
    }
    return opened;
}

bool isOwnEntry(const FileStamp&) {
    return true;
}
