#include "sys/tree.h"

#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/codepage.h"
#include "sys/unique_handle.h"
#include "sys/win32_path.h"

// Windows has no openat: each open folder keeps its full wide path ("\\?\C:\..." as the system itself names
// the opened folder, so no link is followed again, no name is taken for a device and no length limit
// applies), and its handle is held without FILE_SHARE_DELETE. The walk holds every folder from the root down
// while it is inside, so none of them can be renamed, removed or swapped for a junction meanwhile; Windows
// does not rename a folder holding an open one either (Wine does, so there a folder above the root may still
// move). Names below a folder are opened with FILE_FLAG_OPEN_REPARSE_POINT, and a reparse point is refused on
// the handle.

namespace {

struct HandleTraits {
    using Value = HANDLE;
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static bool close(HANDLE handle) { return CloseHandle(handle) != 0; }
};
using Handle = UniqueHandle<HandleTraits>;

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr DWORD kFolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// BACKUP_SEMANTICS lets a folder open too, so that it is told apart from a file by its attributes.
constexpr DWORD kNoFollow = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
// What a replaced file keeps of its attribute word; archive is set anyway, as on any file that was written.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
constexpr std::size_t kKeptNameUnits = 200;
constexpr int kTemporaryNameTries = 100;
constexpr DWORD kChunk = 1u << 30;
constexpr std::size_t kCopyChunk = 1u << 16;

TreeError errorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return TreeError::notFound;
        case ERROR_DIRECTORY:
            return TreeError::notDirectory;
        case ERROR_CANT_ACCESS_FILE:
        case ERROR_CANT_RESOLVE_FILENAME:
            return TreeError::link;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return TreeError::accessDenied;
        case ERROR_TOO_MANY_OPEN_FILES:
            return TreeError::tooManyOpen;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return TreeError::outOfMemory;
        default:
            return TreeError::failed;
    }
}

bool fail(TreeError& error, TreeError why) {
    error = why;
    return false;
}

// A SystemName holds the UTF-16 units of a name as bytes.
std::wstring wideOf(const SystemName& name) {
    std::wstring wide(name.size() / 2, L'\0');
    std::memcpy(wide.data(), name.data(), wide.size() * sizeof(wchar_t));
    return wide;
}

SystemName systemNameOfWide(std::wstring_view wide) {
    return SystemName(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

// One name of a folder, nothing more: a separator would reach into a subfolder through whatever is there,
// and a colon would name a stream of another file.
bool isPlainName(const SystemName& name) {
    if (name.empty() || name.size() % 2 != 0) return false;
    const std::wstring wide = wideOf(name);
    return wide != L"." && wide != L".." && wide.find_first_of(std::wstring_view(L"\\/:\0", 4)) == std::wstring::npos;
}

bool stampOf(HANDLE handle, FileStamp& stamp, FILE_BASIC_INFO* basicOut = nullptr) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    stamp = FileStamp();
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.id = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    stamp.modified = basic.LastWriteTime.QuadPart;
    stamp.changed = basic.ChangeTime.QuadPart;
    stamp.mode = info.dwFileAttributes;
    stamp.links = info.nNumberOfLinks;
    if (basicOut) *basicOut = basic;
    return true;
}

bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.volume == b.volume && a.id == b.id;
}

// The full wide path under which the system knows an open folder, links resolved, without a final "\".
std::optional<std::wstring> finalPathOf(HANDLE folder) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(folder, path.data(), static_cast<DWORD>(path.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return std::nullopt;
        if (n < path.size()) {
            path.resize(n);
            if (!path.empty() && path.back() == L'\\') path.pop_back();  // a drive's root: "\\?\C:\"
            return path;
        }
        path.resize(n);
    }
    return std::nullopt;
}

// How much of a path names the drive or share it is on, where no folder can be made: "C:", "\\?\C:",
// "\\server\share", "\\?\UNC\server\share"; 0 for a relative path.
std::size_t rootLength(std::wstring_view path) {
    std::size_t at = path.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
    std::size_t parts = 0;  // server and share
    if (path.substr(at).rfind(L"UNC\\", 0) == 0 && at == 4) {
        at += 4;
        parts = 2;
    } else if (at == 0 && path.rfind(L"\\\\", 0) == 0) {
        at = 2;
        parts = 2;
    }
    if (parts == 0) return path.size() >= at + 2 && path[at + 1] == L':' ? at + 2 : 0;
    for (; parts > 0 && at != std::wstring_view::npos; --parts)
        at = path.find_first_of(L"\\/", at + 1);
    return at == std::wstring_view::npos ? path.size() : at;
}

// Six name characters that differ from call to call and from process to process.
std::wstring randomSuffix() {
    // Saves run on several threads at once.
    static std::atomic<std::uint64_t> counter = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    std::uint64_t x = ++counter * 0x9E3779B97F4A7C15u ^ static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^
                      static_cast<std::uint64_t>(now.QuadPart);
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;
    x = (x ^ x >> 27) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    static constexpr wchar_t kChars[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    for (int i = 0; i < 6; ++i, x /= 62)
        suffix += kChars[x % 62];
    return suffix;
}

// A new file beside `name`, under a hidden name that does not end in ".txt", so that a walk going on meanwhile
// never takes it for a drop file. Others may read and write it (a stream of it is opened by its path) but
// not remove it while it is open.
Handle createTemporary(const std::wstring& folder, const std::wstring& name, DWORD access, std::wstring& path) {
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        path = folder + L"\\." + name.substr(0, kKeptNameUnits) + L".velmora-" + randomSuffix();
        Handle file(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        const DWORD error = GetLastError();
        if (file.valid() || (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)) return file;
    }
    return Handle();
}

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > kChunk ? kChunk : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// Reads `size` bytes from the start; false when the file ends sooner.
bool readExactly(HANDLE file, std::uint64_t size, std::string& bytes, TreeError& error) {
    std::string read;
    try {
        read.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return fail(error, TreeError::outOfMemory);
    }
    std::size_t got = 0;
    while (got < read.size()) {
        const std::size_t left = read.size() - got;
        DWORD n = 0;
        if (!ReadFile(file, read.data() + got, left > kChunk ? kChunk : static_cast<DWORD>(left), &n, nullptr))
            return fail(error, errorOf(GetLastError()));
        if (n == 0) return fail(error, TreeError::changed);  // it shrank
        got += n;
    }
    bytes.swap(read);
    return true;
}

struct LocalMemory {
    PSECURITY_DESCRIPTOR memory = nullptr;
    ~LocalMemory() {
        if (memory) LocalFree(memory);
    }
};

bool sameAcl(PACL a, PACL b) {
    if (!a || !b) return a == b;
    ACL_SIZE_INFORMATION sa{};
    ACL_SIZE_INFORMATION sb{};
    if (!GetAclInformation(a, &sa, sizeof sa, AclSizeInformation) ||
        !GetAclInformation(b, &sb, sizeof sb, AclSizeInformation))
        return false;
    return sa.AclBytesInUse == sb.AclBytesInUse && std::memcmp(a, b, sa.AclBytesInUse) == 0;
}

bool isProtected(PSECURITY_DESCRIPTOR descriptor) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    return GetSecurityDescriptorControl(descriptor, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
}

// Gives the temporary file the owner (where this process may give a file away) and the access list of the
// file it replaces. The inherited part comes from the folder, which both share; the list is written only
// when it differs. False when the list cannot be carried over: the file would lose it.
bool copySecurity(HANDLE from, HANDLE to, const std::wstring& toPath) {
    constexpr SECURITY_INFORMATION kWanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    LocalMemory oldDescriptor;
    PSID owner = nullptr;
    PSID group = nullptr;
    PACL acl = nullptr;
    const DWORD got =
        GetSecurityInfo(from, SE_FILE_OBJECT, kWanted, &owner, &group, &acl, nullptr, &oldDescriptor.memory);
    // A file system without security (FAT) has nothing to keep.
    if (got == ERROR_NOT_SUPPORTED || got == ERROR_INVALID_FUNCTION) return true;
    if (got != ERROR_SUCCESS) return false;
    LocalMemory newDescriptor;
    PSID newOwner = nullptr;
    PACL newAcl = nullptr;
    if (GetSecurityInfo(to, SE_FILE_OBJECT, kWanted, &newOwner, nullptr, &newAcl, nullptr, &newDescriptor.memory) !=
        ERROR_SUCCESS)
        return false;
    if (owner && newOwner && !EqualSid(owner, newOwner)) {
        // Only a process allowed to restore files may give one away; otherwise it stays ours, as on Linux.
        Handle owned(CreateFileW(toPath.c_str(), WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, kNoFollow, nullptr));
        if (owned.valid())
            (void)SetSecurityInfo(owned.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                                  owner, group, nullptr, nullptr);
    }
    const bool wasProtected = isProtected(oldDescriptor.memory);
    if (sameAcl(acl, newAcl) && wasProtected == isProtected(newDescriptor.memory)) return true;
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        (wasProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    return SetSecurityInfo(to, SE_FILE_OBJECT, which, nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
}

// Copies what one stream holds into another.
bool copyStream(HANDLE from, HANDLE to) {
    std::string buffer(kCopyChunk, '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) return true;
        if (!writeAll(to, std::string_view(buffer.data(), got))) return false;
    }
}

// Gives the temporary file every named stream of the file it replaces (a download's Zone.Identifier, say).
// Each stream is opened by its path, and must belong to the very file that was read.
TreeError copyStreams(HANDLE old, const std::wstring& oldPath, const FileStamp& stamp, const std::wstring& toPath) {
    std::vector<std::uint64_t> list(kCopyChunk / sizeof(std::uint64_t));
    while (!GetFileInformationByHandleEx(old, FileStreamInfo, list.data(), static_cast<DWORD>(list.size() * 8))) {
        const DWORD error = GetLastError();
        // A file system without streams (FAT, or Wine) has nothing to keep.
        if (error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
            error == ERROR_HANDLE_EOF)
            return TreeError::none;
        if (error != ERROR_MORE_DATA || list.size() > (std::size_t{1} << 24)) return TreeError::attributesNotKept;
        list.resize(list.size() * 4);
    }
    const auto* entry = reinterpret_cast<const FILE_STREAM_INFO*>(list.data());
    for (;;) {
        const std::wstring name(entry->StreamName, entry->StreamNameLength / sizeof(wchar_t));
        constexpr std::wstring_view kData = L":$DATA";
        const bool named = name != L"::$DATA" && name.size() > kData.size() &&
                           name.compare(name.size() - kData.size(), kData.size(), kData) == 0;
        if (named) {
            Handle from(CreateFileW((oldPath + name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                    kNoFollow, nullptr));
            FileStamp owner;
            if (!from.valid() || !stampOf(from.get(), owner)) return TreeError::attributesNotKept;
            if (!sameFile(owner, stamp)) return TreeError::changed;
            Handle to(CreateFileW((toPath + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            if (!to.valid() || !copyStream(from.get(), to.get()) || !to.close()) return TreeError::attributesNotKept;
        }
        if (entry->NextEntryOffset == 0) return TreeError::none;
        entry =
            reinterpret_cast<const FILE_STREAM_INFO*>(reinterpret_cast<const char*>(entry) + entry->NextEntryOffset);
    }
}

// The hex digits of a number, for the names of the run markers.
std::wstring hex(std::uint64_t value, int digits) {
    std::wstring out(static_cast<std::size_t>(digits), L'0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        out[static_cast<std::size_t>(i)] = L"0123456789ABCDEF"[value & 15];
    return out;
}

bool markerExistsIn(const wchar_t* space, const std::wstring& name) {
    const HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, (space + name).c_str());
    if (marker) CloseHandle(marker);
    // One that this process may not open exists all the same.
    return marker || GetLastError() == ERROR_ACCESS_DENIED;
}

// Whether a marker of this name exists in the global or this session's namespace.
bool markerExists(const std::wstring& name) {
    return markerExistsIn(L"Global\\", name) || markerExistsIn(L"Local\\", name);
}

struct Marker {
    Handle handle;
    bool existed = false;  // another run's marker of the name was there already
    bool global = false;
};

// This run's marker: global where the user may create global objects, else in the session.
Marker createMarker(const std::wstring& name) {
    Marker marker;
    if (const HANDLE global = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str())) {
        marker.existed = GetLastError() == ERROR_ALREADY_EXISTS;
        marker.global = true;
        marker.handle = Handle(global);
        return marker;
    }
    if (GetLastError() != ERROR_ACCESS_DENIED) return marker;
    // Refused: no right to create global objects, or another user's marker that we may not open.
    marker.existed = markerExistsIn(L"Global\\", name);
    if (const HANDLE local = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str())) {
        marker.existed = marker.existed || GetLastError() == ERROR_ALREADY_EXISTS;
        marker.handle = Handle(local);
    }
    return marker;
}

}  // namespace

// What both kinds of handle hold, for this body only.
struct TreeAccess {
    static HANDLE handle(const TreeDirectory& d) { return reinterpret_cast<HANDLE>(d.handle_); }
    static std::wstring location(const TreeDirectory& d) { return wideOf(d.location_); }
    static TreeDirectory directory(Handle handle, const std::wstring& location) {
        TreeDirectory d;
        d.handle_ = reinterpret_cast<std::intptr_t>(handle.release());
        d.location_ = systemNameOfWide(location);
        return d;
    }
    static void setHold(TreeDirectory& d, std::shared_ptr<void> hold) { d.hold_ = std::move(hold); }
    static void setLock(TreeDirectory& d, HANDLE lock) {
        closeTreeHandle(d.lock_);
        d.lock_ = reinterpret_cast<std::intptr_t>(lock);
    }
    // The file is not held open after its read: Windows (and Wine) refuse to replace an open file, and the
    // file ID of the stamp shows that the file opened again before the replace is the one that was read.
    static void setFile(TreeFile& f, const FileStamp& stamp) {
        f = TreeFile();
        f.stamp_ = stamp;
    }
};

namespace {

std::wstring pathIn(const TreeDirectory& directory, const std::wstring& name) {
    return TreeAccess::location(directory) + L"\\" + name;
}

// Opens a folder of a path as the user typed it, links followed, and names it by its final path.
TreeDirectory openTypedFolder(const std::wstring& path, TreeError& error) {
    Handle folder(CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid()) {
        error = errorOf(GetLastError());
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(folder.get(), &info)) {
        error = errorOf(GetLastError());
        return {};
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = TreeError::notDirectory;
        return {};
    }
    const std::optional<std::wstring> location = finalPathOf(folder.get());
    if (!location) {
        error = TreeError::failed;
        return {};
    }
    return TreeAccess::directory(std::move(folder), *location);
}

}  // namespace

void closeTreeHandle(std::intptr_t& handle) {
    if (handle != TreeDirectory::kNone) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = TreeDirectory::kNone;
}

bool isEntryName(const SystemName& name) {
    return isPlainName(name);
}

SystemName systemNameOf(std::string_view gbkName) {
    const std::optional<std::wstring> wide = widePath(gbkName);
    return wide ? systemNameOfWide(*wide) : SystemName();
}

TreeDirectory openTreeRoot(std::string_view path, TreeError& error) {
    error = TreeError::none;
    const std::optional<std::wstring> wide = widePath(path);
    if (!wide) {
        error = TreeError::notFound;
        return {};
    }
    return openTypedFolder(*wide, error);
}

TreeDirectory openSubdirectory(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) {
        error = TreeError::notFound;
        return {};
    }
    const std::wstring path = pathIn(parent, wideOf(name));
    Handle folder(CreateFileW(path.c_str(), kFolderAccess, kFolderShare, nullptr, OPEN_EXISTING, kNoFollow, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &info)) {
        error = errorOf(GetLastError());
        return {};
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        error = TreeError::link;
        return {};
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = TreeError::notDirectory;
        return {};
    }
    return TreeAccess::directory(std::move(folder), path);
}

bool listDirectory(const TreeDirectory& directory, std::vector<TreeEntry>& entries, TreeError& error) {
    error = TreeError::none;
    entries.clear();
    try {
        std::vector<std::uint64_t> buffer(kCopyChunk / sizeof(std::uint64_t));
        // Read through the held handle; the first call starts again from the top, since the walk lists the
        // root twice (a count, then the work).
        for (bool first = true;; first = false) {
            if (!GetFileInformationByHandleEx(TreeAccess::handle(directory),
                                              first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo,
                                              buffer.data(), static_cast<DWORD>(buffer.size() * 8))) {
                const DWORD why = GetLastError();
                if (why == ERROR_NO_MORE_FILES || (first && why == ERROR_FILE_NOT_FOUND)) return true;
                return fail(error, errorOf(why));
            }
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data());
            for (;;) {
                const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
                if (name != L"." && name != L"..") {
                    const DWORD attributes = entry->FileAttributes;
                    const EntryKind kind = attributes & FILE_ATTRIBUTE_REPARSE_POINT ? EntryKind::link
                                           : attributes & FILE_ATTRIBUTE_DIRECTORY   ? EntryKind::directory
                                           : attributes & FILE_ATTRIBUTE_DEVICE      ? EntryKind::other
                                                                                     : EntryKind::file;
                    const std::u16string_view units(reinterpret_cast<const char16_t*>(name.data()), name.size());
                    entries.push_back({systemNameOfWide(name), utf16ToGbk(units, '?'), kind});
                }
                if (entry->NextEntryOffset == 0) break;
                entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(reinterpret_cast<const char*>(entry) +
                                                                    entry->NextEntryOffset);
            }
        }
    } catch (const std::bad_alloc&) {
        entries.clear();
        return fail(error, TreeError::outOfMemory);
    }
}

bool linksToDirectory(const TreeDirectory& directory, const SystemName& name) {
    if (!isPlainName(name)) return false;
    // The attributes of the link itself: a junction or a link to a folder carries the folder bit too.
    const DWORD attributes = GetFileAttributesW(pathIn(directory, wideOf(name)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool readTreeFile(const TreeDirectory& directory, const SystemName& name, TreeFile& file, std::string& bytes,
                  TreeError& error, std::uint64_t limit, const std::function<void(std::uint64_t)>& beforeRead) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    // Nobody may write the file while it is read (one who already does makes the open fail), so the bytes
    // are all of one version; others may read it, and rename it, which the stamp then shows.
    Handle handle(CreateFileW(pathIn(directory, wideOf(name)).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              kNoFollow | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!handle.valid()) return fail(error, errorOf(GetLastError()));
    FileStamp before;
    if (!stampOf(handle.get(), before)) return fail(error, errorOf(GetLastError()));
    if (before.mode & FILE_ATTRIBUTE_REPARSE_POINT) return fail(error, TreeError::link);
    if (before.mode & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) || GetFileType(handle.get()) != FILE_TYPE_DISK)
        return fail(error, TreeError::notRegularFile);
    if (before.size > limit) return fail(error, TreeError::tooBig);
    if (before.size > SIZE_MAX / 2) return fail(error, TreeError::outOfMemory);
    if (beforeRead) beforeRead(before.size);
    std::string read;
    if (!readExactly(handle.get(), before.size, read, error)) return false;
    // The stamp from before the read: nobody wrote meanwhile, and a change after shows at the replace's check.
    bytes.swap(read);
    TreeAccess::setFile(file, before);
    return true;
}

TreeError checkReplaceable(const TreeDirectory& directory, const SystemName& name, const TreeFile& file) {
    // The attribute decides: a move would replace a read-only file without a word, an administrator's too.
    if (file.stamp().mode & FILE_ATTRIBUTE_READONLY) return TreeError::readOnly;
    if (!isPlainName(name)) return TreeError::notFound;
    // Replacing needs only rights on the folder: the file must be one we could have written.
    const Handle probe(CreateFileW(pathIn(directory, wideOf(name)).c_str(), FILE_WRITE_DATA, kShareAll, nullptr,
                                   OPEN_EXISTING, kNoFollow, nullptr));
    // No ownerNotKept here: the new file takes the old one's access list, and its owner stays the one who
    // writes it; Windows has no set-ID bits to hand over. Keeping another account's owner is still to be done.
    if (probe.valid()) return TreeError::none;
    const TreeError why = errorOf(GetLastError());
    return why == TreeError::notFound ? TreeError::changed : why;
}

bool replaceTreeFile(const TreeDirectory& directory, const SystemName& name, const TreeFile& file,
                     std::string_view bytes, TreeError& error, const std::function<bool()>& stillInPlace) {
    error = checkReplaceable(directory, name, file);
    if (error != TreeError::none) return false;
    const std::wstring wideName = wideOf(name);
    const std::wstring target = pathIn(directory, wideName);
    const FileStamp& old = file.stamp();
    std::wstring temporary;
    Handle out = createTemporary(TreeAccess::location(directory), wideName,
                                 GENERIC_WRITE | READ_CONTROL | WRITE_DAC | FILE_WRITE_ATTRIBUTES, temporary);
    if (!out.valid()) return fail(error, errorOf(GetLastError()));
    const auto abandon = [&](TreeError why) {
        out.reset();
        DeleteFileW(temporary.c_str());
        return fail(error, why);
    };
    if (!writeAll(out.get(), bytes)) return abandon(TreeError::failed);
    {
        // The file under the name, which must be the one that was read, gives its access list, its streams,
        // its attribute word and its creation time, as Explorer's own replace keeps them.
        const Handle held(CreateFileW(target.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll,
                                      nullptr, OPEN_EXISTING, kNoFollow, nullptr));
        FileStamp now;
        FILE_BASIC_INFO basic{};
        if (!held.valid() || !stampOf(held.get(), now, &basic)) return abandon(TreeError::changed);
        if (!sameFile(now, old) || (now.mode & FILE_ATTRIBUTE_REPARSE_POINT)) return abandon(TreeError::changed);
        if (!copySecurity(held.get(), out.get(), temporary)) return abandon(TreeError::attributesNotKept);
        const TreeError streams = copyStreams(held.get(), target, old, temporary);
        if (streams != TreeError::none) return abandon(streams);
        FILE_BASIC_INFO kept{};
        kept.CreationTime = basic.CreationTime;
        kept.FileAttributes = (old.mode & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE;
        if (!SetFileInformationByHandle(out.get(), FileBasicInfo, &kept, sizeof kept))
            return abandon(TreeError::attributesNotKept);
    }
    if (!out.close()) return abandon(TreeError::failed);
    if (stillInPlace && !stillInPlace()) return abandon(TreeError::moved);
    // Still the file that was read, unchanged, under its name: otherwise someone else has changed it since (an
    // editor, the server, an attacker putting a junction there) and it is theirs to keep. Looked at through a
    // handle that lets no one write meanwhile: one who has the file open for writing now fails it (changed).
    {
        const Handle now(CreateFileW(target.c_str(), GENERIC_READ | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, kNoFollow, nullptr));
        FileStamp stamp;
        if (!now.valid() || !stampOf(now.get(), stamp)) return abandon(TreeError::changed);
        const bool regular = !(stamp.mode & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
        if (regular && (stamp.mode & FILE_ATTRIBUTE_READONLY)) return abandon(TreeError::readOnly);
        if (!regular || !(stamp == old)) return abandon(TreeError::changed);
    }
    runReplaceWindowHook();
    // Closed before the move: neither Windows nor Wine replaces a file that is open, so the look cannot hold
    // the file across the move. The move replaces the name's entry and never writes through a link put there
    // meanwhile. What it leaves open: the one call from closing the look to the move, where a write (or the
    // read-only attribute) through the name goes with the old file. Windows has no exchange of two names, and
    // SetFileInformationByHandle's rename over a file held open needs POSIX semantics that not every volume
    // (nor Wine) has and that would leave no way back, so what the platform allows is a look as late as
    // possible that no writer can share.
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return abandon(errorOf(GetLastError()));
    }
    return true;
}

// The mode is a Linux one: a new file here takes the access list its folder gives it.
bool createTreeFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error,
                    std::uint32_t) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    const std::wstring wideName = wideOf(name);
    std::wstring temporary;
    // The folder's inherited access list, as for any new file.
    Handle out = createTemporary(TreeAccess::location(directory), wideName, GENERIC_WRITE, temporary);
    if (!out.valid()) return fail(error, errorOf(GetLastError()));
    const auto abandon = [&](TreeError why) {
        out.reset();
        DeleteFileW(temporary.c_str());
        return fail(error, why);
    };
    if (!writeAll(out.get(), bytes)) return abandon(TreeError::failed);
    if (!out.close()) return abandon(TreeError::failed);
    // Never over anything that has appeared under the name meanwhile.
    if (MoveFileExW(temporary.c_str(), pathIn(directory, wideName).c_str(), 0)) return true;
    const DWORD why = GetLastError();
    return abandon(why == ERROR_ALREADY_EXISTS || why == ERROR_FILE_EXISTS ? TreeError::changed : errorOf(why));
}

bool restoreTreeFile(const TreeDirectory& directory, const SystemName& name, const TreeFile* current,
                     std::string_view bytes, std::uint32_t mode, std::int64_t, std::int64_t, TreeError& error) {
    // Owners are not recorded here (the stamp has none): the replace keeps the current file's access list, a
    // new file gets its folder's.
    return current ? replaceTreeFile(directory, name, *current, bytes, error)
                   : createTreeFile(directory, name, bytes, error, mode);
}

bool linkTreeFile(TreeFile&, const TreeDirectory&, const SystemName&, TreeError& error) {
    // The file is not held open after its read here, and a link by name could take another file: copy instead.
    return fail(error, TreeError::failed);
}

bool appendTreeFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    // FILE_APPEND_DATA alone: every write lands at the end, whatever another handle does. Shared, so that a sync
    // of the same journal (syncTreeFile) on another thread never meets a sharing violation.
    Handle out(CreateFileW(pathIn(directory, wideOf(name)).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
    if (!out.valid()) return fail(error, errorOf(GetLastError()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(out.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return fail(error, TreeError::notRegularFile);
    if (!writeAll(out.get(), bytes) || !out.close()) return fail(error, TreeError::failed);
    return true;
}

bool writeNewFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error,
                  std::uint32_t, bool sync) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    const std::wstring path = pathIn(directory, wideOf(name));
    // CREATE_NEW never opens what is there, a link included.
    Handle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        const DWORD why = GetLastError();
        return fail(error, why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? TreeError::changed : errorOf(why));
    }
    if (writeAll(out.get(), bytes) && (!sync || FlushFileBuffers(out.get())) && out.close()) return true;
    out.reset();
    DeleteFileW(path.c_str());
    return fail(error, TreeError::failed);
}

bool syncTreeFile(const TreeDirectory& directory, const SystemName& name) {
    if (!isPlainName(name)) return false;
    // FlushFileBuffers needs a handle that may write; it never follows a link opened this way.
    const Handle file(CreateFileW(pathIn(directory, wideOf(name)).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file.valid() && FlushFileBuffers(file.get());
}

bool syncDirectory(const TreeDirectory&) {
    // Windows offers no flush of a folder's entries alone: FlushFileBuffers on each file is what it has.
    return true;
}

TreeDirectory openSystemDirectory(const SystemName& path, bool create, TreeError& error) {
    error = TreeError::none;
    if (path.empty() || path.size() % 2 != 0) {
        error = TreeError::notFound;
        return {};
    }
    const std::wstring wide = wideOf(path);
    if (create) {
        // Each missing folder on the way, after the drive or share; below the user's own state folder, so
        // private to the user.
        for (std::size_t cut = wide.find_first_of(L"\\/", rootLength(wide) + 1);;
             cut = wide.find_first_of(L"\\/", cut + 1)) {
            const std::wstring prefix = wide.substr(0, cut);
            if (GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES &&
                !CreateDirectoryW(prefix.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                error = errorOf(GetLastError());
                return {};
            }
            if (cut == std::wstring::npos) break;
        }
    }
    return openTypedFolder(wide, error);
}

TreeDirectory makeSubdirectory(const TreeDirectory& parent, const SystemName& name, TreeError& error, bool mustBeNew) {
    error = TreeError::none;
    if (!isPlainName(name)) {
        error = TreeError::notFound;
        return {};
    }
    if (!CreateDirectoryW(pathIn(parent, wideOf(name)).c_str(), nullptr)) {
        const DWORD why = GetLastError();
        if (why != ERROR_ALREADY_EXISTS || mustBeNew) {
            error = why == ERROR_ALREADY_EXISTS ? TreeError::changed : errorOf(why);
            return {};
        }
    }
    return openSubdirectory(parent, name, error);
}

namespace {

// Opens the entry itself for deletion (a reparse point as it is), with its information, and marks it for
// deletion when `accept` takes that information: the look and the removal are one handle, so nothing can be
// swapped in between.
bool removeOpened(const TreeDirectory& parent, const SystemName& name, TreeError& error,
                  TreeError (*accept)(const BY_HANDLE_FILE_INFORMATION& info, const FileStamp* expected),
                  const FileStamp* expected = nullptr) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    const Handle entry(CreateFileW(pathIn(parent, wideOf(name)).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   kShareAll, nullptr, OPEN_EXISTING, kNoFollow, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!entry.valid() || !GetFileInformationByHandle(entry.get(), &info)) return fail(error, errorOf(GetLastError()));
    if (const TreeError why = accept(info, expected); why != TreeError::none) return fail(error, why);
    FILE_DISPOSITION_INFO remove{TRUE};
    if (!SetFileInformationByHandle(entry.get(), FileDispositionInfo, &remove, sizeof remove))
        return fail(error, errorOf(GetLastError()));
    return true;
}

bool isFolder(const BY_HANDLE_FILE_INFORMATION& info) {
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool removeEntry(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    return removeOpened(parent, name, error, [](const BY_HANDLE_FILE_INFORMATION& info, const FileStamp*) {
        return isFolder(info) ? TreeError::notRegularFile : TreeError::none;
    });
}

bool removeTreeFile(const TreeDirectory& parent, const SystemName& name, const TreeFile& file, TreeError& error) {
    const FileStamp expected = file.stamp();
    return removeOpened(
        parent, name, error,
        [](const BY_HANDLE_FILE_INFORMATION& info, const FileStamp* made) {
            if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TreeError::link;
            if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return TreeError::notRegularFile;
            FileStamp now;
            now.volume = info.dwVolumeSerialNumber;
            now.id = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
            return sameFile(now, *made) ? TreeError::none : TreeError::changed;
        },
        &expected);
}

bool removeEmptyFolder(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    return removeOpened(parent, name, error, [](const BY_HANDLE_FILE_INFORMATION& info, const FileStamp*) {
        return isFolder(info) ? TreeError::none : TreeError::notDirectory;
    });
}

void syncTree(const TreeDirectory& directory) {
    // Windows flushes a whole volume only for an administrator; anyone else's writes reach the disk as the
    // system's cache writes them, within seconds.
    wchar_t volume[MAX_PATH];
    if (!GetVolumePathNameW(TreeAccess::location(directory).c_str(), volume, MAX_PATH)) return;
    std::wstring drive(volume);
    if (drive.rfind(L"\\\\?\\", 0) == 0) drive.erase(0, 4);
    if (drive.size() != 3 || drive[1] != L':') return;  // a network share has nothing to flush here
    const Handle disk(CreateFileW((L"\\\\.\\" + drive.substr(0, 2)).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (disk.valid()) FlushFileBuffers(disk.get());
}

bool entryStamp(const TreeDirectory& directory, const SystemName& name, FileStamp& stamp) {
    if (!isPlainName(name)) return false;
    const Handle entry(CreateFileW(pathIn(directory, wideOf(name)).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, kNoFollow, nullptr));
    return entry.valid() && stampOf(entry.get(), stamp);
}

FileStamp directoryStamp(const TreeDirectory& directory) {
    FileStamp stamp;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(TreeAccess::handle(directory), &info)) return stamp;
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.id = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp.mode = info.dwFileAttributes;
    return stamp;
}

bool reachesFolder(const TreeDirectory& root, const std::vector<SystemName>& names, const FileStamp& identity) {
    // Here the walk's folders are held open without FILE_SHARE_DELETE, so neither they nor the folders above
    // them can be renamed while the run works in them: the look at the path only confirms it.
    std::wstring path = TreeAccess::location(root);
    for (const SystemName& name : names) {
        if (!isPlainName(name)) return false;
        path += L"\\" + wideOf(name);
    }
    const Handle at(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, kNoFollow, nullptr));
    if (!at.valid()) return false;
    BY_HANDLE_FILE_INFORMATION got{};
    return GetFileInformationByHandle(at.get(), &got) && !(got.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           got.dwVolumeSerialNumber == identity.volume &&
           (static_cast<std::uint64_t>(got.nFileIndexHigh) << 32 | got.nFileIndexLow) == identity.id;
}

bool reachesFolder(const TreeDirectory& root, const std::vector<SystemName>& names, const TreeDirectory& folder) {
    return reachesFolder(root, names, directoryIdentity(folder));
}

SystemName directoryLocation(const TreeDirectory& directory) {
    const std::optional<std::wstring> location = finalPathOf(TreeAccess::handle(directory));
    return location ? systemNameOfWide(*location) : SystemName();
}

namespace {

// The markers' name for the folder of `info`: its identity, not its path, so that every way of naming the
// folder gives the same markers.
std::wstring markerName(const BY_HANDLE_FILE_INFORMATION& info) {
    return L"Velmora-" + hex(info.dwVolumeSerialNumber, 8) + L"-" +
           hex(static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, 16);
}

struct FolderAbove {
    std::wstring marker;
    std::wstring path;
};

// The folders above the folder at `location`, nearest first, up to its volume's root, each opened by its path
// only to learn its identity. One that cannot be opened is left out.
std::vector<FolderAbove> foldersAbove(std::wstring location) {
    std::vector<FolderAbove> above;
    for (;;) {
        const std::size_t slash = location.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash == 0) break;
        const bool driveRoot = location[slash - 1] == L':';
        location.resize(driveRoot ? slash + 1 : slash);
        if (location.ends_with(L"\\\\?") || location.ends_with(L"\\\\.")) break;
        const Handle folder(CreateFileW(location.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (folder.valid() && GetFileInformationByHandle(folder.get(), &info))
            above.push_back({markerName(info), location});
        if (driveRoot) break;
    }
    return above;
}

}  // namespace

bool lockTree(TreeDirectory& root, bool exclusive, TreeError& error, std::string* heldFolder) {
    error = TreeError::none;
    if (heldFolder) heldFolder->clear();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(TreeAccess::handle(root), &info)) return fail(error, errorOf(GetLastError()));
    // A marker is a named object that lives as long as a handle to it is open, so it goes with the run however
    // the run ends. Existence marks the hold, never ownership: a mutex is owned by a thread and taken again by
    // it at once.
    const std::wstring id = markerName(info);
    const std::wstring run = id + L"-run";
    const std::wstring look = id + L"-look";
    Marker marker = createMarker(exclusive ? run : look);
    if (!marker.handle.valid()) return fail(error, errorOf(GetLastError()));
    // Every folder above is marked as having a run (or a look) below it, as the Linux body holds it shared.
    const std::vector<FolderAbove> above = foldersAbove(TreeAccess::location(root));
    auto belowMarkers = std::make_shared<std::vector<Handle>>();
    for (const FolderAbove& folder : above) {
        Marker below = createMarker(folder.marker + L"-below");
        if (below.handle.valid()) belowMarkers->push_back(std::move(below.handle));
    }
    // A run holds the tree alone: no other run, no look and nothing below. Looks share it, but never with a
    // run. A run on a folder above excludes both. Each checks for the others' markers after making its own,
    // so two that start together never both get it.
    const bool busy = exclusive ? marker.existed || (marker.global && markerExistsIn(L"Local\\", run)) ||
                                      markerExists(look) || markerExists(id + L"-below")
                                : markerExists(run);
    if (busy) return fail(error, TreeError::busy);
    for (const FolderAbove& folder : above) {
        if (!markerExists(folder.marker + L"-run")) continue;
        if (heldFolder) {
            const std::u16string_view units(reinterpret_cast<const char16_t*>(folder.path.data()), folder.path.size());
            *heldFolder = utf16ToGbk(units, '?');
        }
        return fail(error, TreeError::busy);
    }
    TreeAccess::setLock(root, marker.handle.release());
    TreeAccess::setHold(root, std::move(belowMarkers));
    return true;
}
