#include "sys/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "sys/codepage.h"

namespace {

// The name part kept in a temporary file's name, short enough that the whole stays under NAME_MAX.
constexpr std::size_t kKeptNameBytes = 200;
constexpr int kTemporaryNameTries = 100;

std::optional<std::string> systemPath(std::string_view path) {
    if (path.empty()) return std::nullopt;
    return gbkToUtf8Strict(path);
}

bool fail(SaveFailure* failure, SaveFailure why) {
    if (failure) *failure = why;
    return false;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now so that a failure to close (a delayed write error) can be seen.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Six name characters that differ from call to call and from process to process.
std::string randomSuffix() {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    static const auto pid = static_cast<std::uint64_t>(getpid());  // a child after fork may share it: O_EXCL
    std::uint64_t x = ++counter * 0x9E3779B97F4A7C15u ^ pid << 32 ^
                      static_cast<std::uint64_t>(now.tv_nsec) ^ static_cast<std::uint64_t>(now.tv_sec) << 20;
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;
    x = (x ^ x >> 27) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i, x /= 62)
        suffix += kChars[x % 62];
    return suffix;
}

// Creates a new file beside `name` in the directory `folder` (`prefix` + name relative to it), under a name
// that does not end in ".txt", so a walk of the directory going on meanwhile never takes it for a drop file.
// Returns the descriptor, or -1.
int createTemporary(int folder, const std::string& prefix, const std::string& name, mode_t mode,
                    std::string& temporary) {
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        temporary = prefix + "." + name.substr(0, kKeptNameBytes) + ".velmora-" + randomSuffix();
        const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The bytes go to a temporary file that is renamed over the target, so a failure or a killed process
// leaves the old file or the new one whole, never a cut one.
bool writeAndRename(const std::string& target, const struct stat* old, std::string_view bytes) {
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Near PATH_MAX, names relative to the open directory, so that the temporary file's name, longer than
    // the target's, does not fail; other paths are used as they stand, which spares two calls per save.
    const bool nearPathMax = directory.size() + NAME_MAX + 1 >= PATH_MAX;
    FileDescriptor folder(nearPathMax ? ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD);
    if (nearPathMax && folder.get() < 0) return false;
    const std::string prefix = nearPathMax ? "" : directory;
    const std::string& finalName = nearPathMax ? name : target;
    std::string temporary;
    // A new file gets the usual 0666 less umask; a replaced one stays private until it has the old mode.
    FileDescriptor file(createTemporary(folder.get(), prefix, name, old ? 0600 : 0666, temporary));
    if (file.get() < 0) return false;
    bool ok = writeAll(file.get(), bytes);
    if (ok && old) {
        // Owner first: a change of owner may clear the set-id bits that fchmod then restores. Only a
        // privileged process may give the file away; otherwise it keeps ours, or at least the group.
        if (::fchown(file.get(), old->st_uid, old->st_gid) != 0) (void)::fchown(file.get(), -1, old->st_gid);
        ok = ::fchmod(file.get(), old->st_mode & 07777) == 0;
    }
    ok = file.close() && ok;
    // No fsync: rename alone keeps the old or the new file whole against a crash of the process, and a
    // sync per file would multiply the cost of a run over tens of thousands of files.
    if (ok) ok = ::renameat(folder.get(), temporary.c_str(), folder.get(), finalName.c_str()) == 0;
    if (!ok) ::unlinkat(folder.get(), temporary.c_str(), 0);
    return ok;
}

}  // namespace

bool readFileBytes(std::string_view path, std::string& out) {
    const std::optional<std::string> name = systemPath(path);
    if (!name) return false;
    // O_NONBLOCK so that a FIFO is refused below instead of waiting for a writer.
    FileDescriptor file(::open(name->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return false;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    out.swap(bytes);
    return true;
}

bool replaceFileContents(std::string_view path, std::string_view bytes, SaveFailure* failure) {
    if (failure) *failure = SaveFailure::none;
    std::optional<std::string> target = systemPath(path);
    if (!target || target->back() == '/') return fail(failure, SaveFailure::notWritten);
    struct stat old {};
    if (::lstat(target->c_str(), &old) != 0) {
        // Nothing there: a new file. Anything else (an unreachable path) would be written somewhere unexpected.
        if (errno != ENOENT) return fail(failure, SaveFailure::notWritten);
        if (!writeAndRename(*target, nullptr, bytes)) return fail(failure, SaveFailure::notWritten);
        return true;
    }
    const bool link = S_ISLNK(old.st_mode);
    // A dangling link too: writing would create a file somewhere unexpected.
    if (link && ::stat(target->c_str(), &old) != 0) return fail(failure, SaveFailure::notWritten);
    if (!S_ISREG(old.st_mode)) return fail(failure, SaveFailure::notWritten);
    // Decided from the mode bits, not by the kernel, which lets root write anything.
    if ((old.st_mode & S_IWUSR) == 0) return fail(failure, SaveFailure::readOnly);
    // Renaming needs only a writable directory; do not replace a file we could not have written. For its
    // owner the mode bit just tested is the answer.
    static const uid_t user = getuid();
    if (old.st_uid != user && ::access(target->c_str(), W_OK) != 0) return fail(failure, SaveFailure::notWritten);
    if (link) {
        // Replace the file the link points to, so the link stays as it was.
        std::error_code ec;
        const std::filesystem::path resolved = std::filesystem::canonical(*target, ec);
        if (ec) return fail(failure, SaveFailure::notWritten);
        target = resolved.string();
    }
    if (!writeAndRename(*target, &old, bytes)) return fail(failure, SaveFailure::notWritten);
    return true;
}
