#include "sys/file_services.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "sys/codepage.h"
#include "sys/win32_path.h"

const char kPathSeparator = '\\';

// One FindFirstFileW search; the entry that started it waits here until it is delivered.
struct FindState {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool firstPending = false;
};

namespace {

void (*eventPump)() = nullptr;

// The attribute word as the file system reports it, except that a reparse point (a junction or a symbolic
// link) keeps only its reparse bit: like a link on Linux it is then neither entered nor rewritten by the walk.
int attributesOf(const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FILE_ATTRIBUTE_REPARSE_POINT;
    return static_cast<int>(data.dwFileAttributes);
}

bool accepts(int attributes, int attributeMask, bool filesOnly) {
    if (filesOnly) return (attributes & kAttrDirectory) == 0;
    const int m = attributeMask & kAttrWalkMask;
    return m == 0 ? attributes == 0 : (attributes & m) != 0;
}

// Opens a search with the platform's own pattern rules, or gives nothing when it finds no entry.
std::unique_ptr<FindState> startSearch(std::string_view pattern) {
    const std::optional<std::wstring> wide = widePath(pattern);
    if (!wide) return nullptr;
    // Windows itself refuses a trailing separator; said here too, so that no layer below may differ.
    if (wide->back() == L'\\' || wide->back() == L'/') return nullptr;
    auto state = std::make_unique<FindState>();
    state->search = FindFirstFileW(wide->c_str(), &state->data);
    if (state->search == INVALID_HANDLE_VALUE) return nullptr;
    state->firstPending = true;
    return state;
}

bool nextEntry(FindState& state, std::string& name, int& attributes) {
    if (state.firstPending) {
        state.firstPending = false;
    } else if (!FindNextFileW(state.search, &state.data)) {
        return false;
    }
    name = gbkName(state.data.cFileName);
    attributes = attributesOf(state.data);
    return true;
}

// Closes the handle on every path out of readWholeFile.
struct FileHandle {
    HANDLE h;
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

bool fileExists(std::string_view path) {
    std::unique_ptr<FindState> search = startSearch(path);
    const bool found = search != nullptr;
    closeFind(search.release());
    return found;
}

std::string readWholeFile(std::string_view path) {
    const std::optional<std::wstring> wide = widePath(path);
    if (!wide) return {};
    // Others may read the file meanwhile, never write it; a directory cannot be opened this way.
    FileHandle file{CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.h == INVALID_HANDLE_VALUE) return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || size.QuadPart <= 0 || size.QuadPart > INT32_MAX) return {};
    std::string bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
    } catch (const std::bad_alloc&) {
        return {};
    }
    DWORD got = 0;
    if (!ReadFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return {};
    bytes.resize(got);  // the file shrank: keep what came
    return bytes;
}

std::string findEntry(std::string_view pattern, int attributeMask, bool filesOnly, FindHandle& handle) {
    if (!pattern.empty()) {
        closeFind(handle);
        handle = startSearch(pattern).release();
    }
    if (!handle) return {};
    std::string name;
    int attributes = 0;
    while (nextEntry(*handle, name, attributes)) {
        if (accepts(attributes, attributeMask, filesOnly)) return name;
    }
    closeFind(handle);
    handle = nullptr;
    return {};
}

void closeFind(FindHandle handle) {
    if (!handle) return;
    if (handle->search != INVALID_HANDLE_VALUE) FindClose(handle->search);
    delete handle;
}

void pumpEvents() {
    if (eventPump) eventPump();
}

void setEventPump(void (*pump)()) {
    eventPump = pump;
}
