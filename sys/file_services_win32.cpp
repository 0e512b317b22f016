#include "sys/file_services.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <new>
#include <optional>

#include "sys/codepage.h"
#include "sys/file_services_body.h"
#include "sys/win32_path.h"

const char kPathSeparator = '\\';

// One FindFirstFileW search; the entry that started it waits here until it is delivered.
struct FindState {
    HANDLE search = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data{};
    bool firstPending = false;
};

namespace {

// The attribute word as the file system reports it, except that a reparse point (a junction or a symbolic
// link) keeps only its reparse bit: like a link on Linux it is then neither entered nor rewritten by the walk.
int attributesOf(const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return FILE_ATTRIBUTE_REPARSE_POINT;
    return static_cast<int>(data.dwFileAttributes);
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

}  // namespace

bool fileExists(std::string_view path) {
    std::unique_ptr<FindState> search = startSearch(path);
    const bool found = search != nullptr;
    closeFind(search.release());
    return found;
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
        if (acceptsEntry(attributes, attributeMask, filesOnly)) return name;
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
