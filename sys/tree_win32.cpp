#include "sys/file_services.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sys/win32_path.h"

namespace {

constexpr int kTemporaryNameTries = 100;

bool fail(SaveFailure* failure, SaveFailure why) {
    if (failure) *failure = why;
    return false;
}

class FileHandle {
public:
    explicit FileHandle(HANDLE h) : h_(h) {}
    ~FileHandle() {
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return h_; }
    // Closes now so that a failure to close (a delayed write error) can be seen.
    bool close() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

// Six name characters that differ from call to call and from process to process.
std::wstring randomSuffix() {
    static std::uint64_t counter = 0;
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

bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

// The bytes go to a new file beside the target, under a name that does not end in ".txt" (a walk going on
// meanwhile never takes it for a drop file), which then moves over the target: a failure or a killed
// process leaves the old file or the new one whole, never a cut one.
bool writeAndMove(const std::wstring& target, DWORD oldAttributes, std::string_view bytes) {
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring directory = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
    const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
    std::wstring temporary;
    HANDLE created = INVALID_HANDLE_VALUE;
    for (int i = 0; i < kTemporaryNameTries && created == INVALID_HANDLE_VALUE; ++i) {
        temporary = directory + L"." + name.substr(0, 200) + L".velmora-" + randomSuffix();
        created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    FileHandle file(created);
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    bool ok = writeAll(file.get(), bytes);
    ok = file.close() && ok;
    // The drop file keeps its hidden and system bits (and archive): the move carries the temporary file's
    // attributes over.
    const DWORD kept = oldAttributes == INVALID_FILE_ATTRIBUTES
                           ? 0
                           : oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (ok && kept != 0) ok = SetFileAttributesW(temporary.c_str(), kept) != 0;
    if (ok) ok = MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) {
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temporary.c_str());
    }
    return ok;
}

}  // namespace

bool readFileBytes(std::string_view path, std::string& out) {
    const std::optional<std::wstring> name = widePath(path);
    if (!name) return false;
    // Others may go on reading and writing the file meanwhile.
    FileHandle file(CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < 0 ||
        static_cast<std::uint64_t>(size.QuadPart) > std::string().max_size())
        return false;
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, chunk, &got, nullptr) || got == 0) return false;
        done += got;
    }
    out.swap(bytes);
    return true;
}

bool replaceFileContents(std::string_view path, std::string_view bytes, SaveFailure* failure) {
    if (failure) *failure = SaveFailure::none;
    const std::optional<std::wstring> target = widePath(path);
    if (!target || target->back() == L'\\' || target->back() == L'/') return fail(failure, SaveFailure::notWritten);
    const DWORD attributes = GetFileAttributesW(target->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Only a missing file in an existing directory is created; anything else would write somewhere unexpected.
        if (error != ERROR_FILE_NOT_FOUND) return fail(failure, SaveFailure::notWritten);
    } else {
        // A link or junction is never written through, and never replaced by a plain file either.
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            return fail(failure, SaveFailure::notWritten);
        // Checked here: the replacing move would overwrite a read-only file without a word.
        if (attributes & FILE_ATTRIBUTE_READONLY) return fail(failure, SaveFailure::readOnly);
        // Do not replace a file we could not have written (no access, or held open exclusively).
        FileHandle probe(CreateFileW(target->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.get() == INVALID_HANDLE_VALUE) return fail(failure, SaveFailure::notWritten);
    }
    if (!writeAndMove(*target, attributes, bytes)) return fail(failure, SaveFailure::notWritten);
    return true;
}
