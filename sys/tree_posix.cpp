#include "sys/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "sys/codepage.h"
#include "sys/state_directory.h"
#include "sys/unique_handle.h"

namespace {

struct DescriptorTraits {
    using Value = int;
    static int none() { return -1; }
    static bool close(int fd) { return ::close(fd) == 0; }
};
using Descriptor = UniqueHandle<DescriptorTraits>;

// The name part kept in a temporary file's name, short enough that the whole stays under NAME_MAX.
constexpr std::size_t kKeptNameBytes = 200;
constexpr int kTemporaryNameTries = 100;
constexpr char kAccessAcl[] = "system.posix_acl_access";

TreeError errorOf(int error) {
    switch (error) {
        case ENOENT:
            return TreeError::notFound;
        case ELOOP:
            return TreeError::link;
        case ENOTDIR:
            return TreeError::notDirectory;
        case EACCES:
        case EPERM:
            return TreeError::accessDenied;
        case EMFILE:
        case ENFILE:
            return TreeError::tooManyOpen;
        case ENOMEM:
            return TreeError::outOfMemory;
        default:
            return TreeError::failed;
    }
}

bool fail(TreeError& error, TreeError why) {
    error = why;
    return false;
}

// One entry of its folder: not "", "." or "..", no separator (openat would walk it, ".." and all), no 00 (the
// system would stop there: "..\0x" is "..").
bool isPlainName(const SystemName& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp stampOf(const struct stat& st) {
    FileStamp s;
    s.volume = static_cast<std::uint64_t>(st.st_dev);
    s.id = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified = nanoseconds(st.st_mtim);
    s.changed = nanoseconds(st.st_ctim);
    s.mode = static_cast<std::uint32_t>(st.st_mode);
    s.owner = st.st_uid;
    s.group = st.st_gid;
    s.links = static_cast<std::uint32_t>(st.st_nlink);
    return s;
}

EntryKind kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return EntryKind::directory;
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

// Six name characters that differ from call to call and from process to process.
std::string randomSuffix() {
    // Saves run on several threads at once.
    static std::atomic<std::uint64_t> counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Taken at each call: a child after fork must not share its parent's names (O_EXCL guards anyway).
    const auto pid = static_cast<std::uint64_t>(::getpid());
    std::uint64_t x = ++counter * 0x9E3779B97F4A7C15u ^ pid << 32 ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                      static_cast<std::uint64_t>(now.tv_sec) << 20;
    x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9u;
    x = (x ^ x >> 27) * 0x94D049BB133111EBu;
    x ^= x >> 31;
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i, x /= 62)
        suffix += kChars[x % 62];
    return suffix;
}

// A new file beside `name` in `folder`, under a hidden name that does not end in ".txt", so that a walk going
// on meanwhile never takes it for a drop file.
Descriptor createTemporary(int folder, const SystemName& name, mode_t mode, std::string& temporary) {
    for (int i = 0; i < kTemporaryNameTries; ++i) {
        temporary = "." + name.substr(0, kKeptNameBytes) + ".velmora-" + randomSuffix();
        Descriptor fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd.valid() || errno != EEXIST) return fd;
    }
    return Descriptor();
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

// The names of the file's extended attributes, or nothing when they cannot be read.
std::optional<std::vector<std::string>> attributeNames(int fd) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) return std::vector<std::string>{};  // a file system without them
            return std::nullopt;
        }
        if (size == 0) return std::vector<std::string>{};  // the usual drop file: no second call
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // one was added meanwhile
        if (got < 0) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::size_t end = list.find('\0', at);
            if (end == std::string::npos) break;
            names.emplace_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    return std::nullopt;
}

std::optional<std::string> attributeValue(int fd, const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        value.resize(static_cast<std::size_t>(got));
        return value;
    }
    return std::nullopt;
}

// Gives `to` every extended attribute of `from`, POSIX ACLs included, and takes away an ACL that `to` only
// inherited from its folder. False when any of them cannot be copied: the file would lose it.
bool copyAttributes(int from, int to) {
    const std::optional<std::vector<std::string>> names = attributeNames(from);
    if (!names) return false;
    bool hasAccessAcl = false;
    for (const std::string& name : *names) {
        const std::optional<std::string> value = attributeValue(from, name);
        if (!value || ::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0) return false;
        hasAccessAcl = hasAccessAcl || name == kAccessAcl;
    }
    if (!hasAccessAcl && ::fremovexattr(to, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
    return true;
}

// Reads from the start of `fd` to its end, when it holds `size` bytes; false when it holds more or fewer. One
// byte more is asked for: a regular file gives fewer than asked only at its end, so one read call tells both.
bool readExactly(int fd, std::size_t size, std::string& bytes, TreeError& error) {
    std::string read;
    try {
        read.resize(size + 1);
    } catch (const std::bad_alloc&) {
        return fail(error, TreeError::outOfMemory);
    }
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, read.data() + got, read.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error, errorOf(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > size) return fail(error, TreeError::changed);  // it grew while it was read
        if (got == size) break;  // fewer than asked for: the end (growth after it shows at the replace's check)
    }
    if (got != size) return fail(error, TreeError::changed);  // it shrank
    read.resize(size);
    bytes.swap(read);
    return true;
}

// Whether the running user may give a file the group `group`: its own, or one it is a member of.
bool isOurGroup(std::uint32_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

// Whether `now`, a look at the file under its name (or under the temporary name after the exchange), is still
// the file that `file` read, unchanged: readOnly when it was made read-only meanwhile, changed for any other
// change. After the exchange the change time is left out (`exchanged`): the exchange itself sets it.
TreeError unchangedSince(const struct stat& now, const TreeFile& file, bool exchanged) {
    if (S_ISREG(now.st_mode) && (now.st_mode & S_IWUSR) == 0) return TreeError::readOnly;
    FileStamp seen = stampOf(now);
    if (exchanged) seen.changed = file.stamp().changed;
    if (!S_ISREG(now.st_mode) || !(seen == file.stamp())) return TreeError::changed;
    return TreeError::none;
}

}  // namespace

// What both kinds of handle hold, for this body only.
struct TreeAccess {
    static int fd(const TreeDirectory& d) { return static_cast<int>(d.handle_); }
    static int fd(const TreeFile& f) { return static_cast<int>(f.handle_); }
    static TreeDirectory directory(Descriptor fd) {
        TreeDirectory d;
        d.handle_ = fd.release();
        return d;
    }
    static void setHold(TreeDirectory& d, std::shared_ptr<void> hold) { d.hold_ = std::move(hold); }
    static void setStamp(TreeFile& f, const FileStamp& stamp) { f.stamp_ = stamp; }
    static void setFile(TreeFile& f, Descriptor fd, const FileStamp& stamp) {
        f = TreeFile();
        f.handle_ = fd.release();
        f.stamp_ = stamp;
    }
};

void closeTreeHandle(std::intptr_t& handle) {
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = TreeDirectory::kNone;
}

bool isEntryName(const SystemName& name) {
    return isPlainName(name);
}

SystemName systemNameOf(std::string_view gbkName) {
    return gbkToUtf8Strict(gbkName).value_or("");
}

TreeDirectory openTreeRoot(std::string_view path, TreeError& error) {
    error = TreeError::none;
    const std::optional<std::string> utf8 = path.empty() ? std::nullopt : gbkToUtf8Strict(path);
    if (!utf8) {
        error = TreeError::notFound;
        return {};
    }
    // O_NONBLOCK: a FIFO given as the folder must not wait for a writer before it is refused.
    Descriptor fd(::open(utf8->c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        error = errorOf(errno);
        return {};
    }
    return TreeAccess::directory(std::move(fd));
}

TreeDirectory openSubdirectory(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) {
        error = TreeError::notFound;
        return {};
    }
    Descriptor fd(::openat(TreeAccess::fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int why = errno;
        struct stat st {};
        // O_NOFOLLOW on a link to a folder gives ENOTDIR, not ELOOP: tell a link by looking at it.
        if (why == ENOTDIR && ::fstatat(TreeAccess::fd(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode)) {
            error = TreeError::link;
        } else {
            error = errorOf(why);
        }
        return {};
    }
    return TreeAccess::directory(std::move(fd));
}

bool listDirectory(const TreeDirectory& directory, std::vector<TreeEntry>& entries, TreeError& error) {
    error = TreeError::none;
    entries.clear();
    // A descriptor of its own for the stream: closedir closes it, and the folder's stays open for the walk.
    const int fd = ::openat(TreeAccess::fd(directory), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(error, errorOf(errno));
    DIR* stream = ::fdopendir(fd);
    if (!stream) {
        ::close(fd);
        return fail(error, errorOf(errno));
    }
    bool ok = true;
    try {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(stream);
            if (!entry) {
                if (errno != 0) ok = fail(error, errorOf(errno));
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            EntryKind kind = EntryKind::other;
            switch (entry->d_type) {
                case DT_DIR:
                    kind = EntryKind::directory;
                    break;
                case DT_REG:
                    kind = EntryKind::file;
                    break;
                case DT_LNK:
                    kind = EntryKind::link;
                    break;
                case DT_UNKNOWN: {
                    struct stat st {};
                    // Gone since the folder was read: nothing to take.
                    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                    kind = kindOf(st.st_mode);
                    break;
                }
                default:
                    break;
            }
            entries.push_back({std::string(name), systemNameToGbk(name), kind});
        }
    } catch (const std::bad_alloc&) {
        ok = fail(error, TreeError::outOfMemory);
    }
    ::closedir(stream);
    return ok;
}

bool linksToDirectory(const TreeDirectory& directory, const SystemName& name) {
    if (!isPlainName(name)) return false;
    struct stat st {};
    return ::fstatat(TreeAccess::fd(directory), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool readTreeFile(const TreeDirectory& directory, const SystemName& name, TreeFile& file, std::string& bytes,
                  TreeError& error, std::uint64_t limit, const std::function<void(std::uint64_t)>& beforeRead) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    // O_NONBLOCK: a FIFO named like a drop file must not wait for a writer before it is refused.
    Descriptor fd(
        ::openat(TreeAccess::fd(directory), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) return fail(error, errorOf(errno));
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0) return fail(error, errorOf(errno));
    if (!S_ISREG(before.st_mode)) return fail(error, TreeError::notRegularFile);
    const auto size = static_cast<std::uint64_t>(before.st_size);
    if (size > limit) return fail(error, TreeError::tooBig);
    if (size > SIZE_MAX / 2) return fail(error, TreeError::outOfMemory);
    if (beforeRead) beforeRead(size);
    std::string read;
    if (!readExactly(fd.get(), static_cast<std::size_t>(before.st_size), read, error)) return false;
    // The stamp from before the read: a change while it is read, or after, shows at the replace's check.
    bytes.swap(read);
    TreeAccess::setFile(file, std::move(fd), stampOf(before));
    return true;
}

TreeError checkReplaceable(const TreeDirectory& directory, const SystemName& name, const TreeFile& file) {
    if (!isPlainName(name)) return TreeError::notFound;
    // The owner's write bit decides, not the kernel, which lets root write anything.
    if ((file.stamp().mode & S_IWUSR) == 0) return TreeError::readOnly;
    // The user is asked for at each call: a process may change it.
    const uid_t user = ::geteuid();
    // Renaming needs only a writable folder: a file of another user must be one we could have written.
    if (file.stamp().owner != user && ::faccessat(TreeAccess::fd(directory), name.c_str(), W_OK, AT_EACCESS) != 0)
        return TreeError::accessDenied;
    // The new file would be ours: another account's file is left to it rather than taken over (and its
    // set-ID bits given to us). Root gives the new file the old owner and group.
    if (user != 0 && (file.stamp().owner != user || !isOurGroup(file.stamp().group))) return TreeError::ownerNotKept;
    return TreeError::none;
}

// What one replaced file costs, the read included (a run saves tens of thousands): 2 opens (the file to read
// it, the temporary file) and 3 stats (the read's fstat, which gives its owner, links, mode and size at once;
// the look at the name before the exchange; the look at the old file after it), and with `stillInPlace` one
// more stat and an open for each folder between the tree's root and the file's folder but the last (the
// caller knows the folder's identity). Besides them: read, write, fchown, fchmod, flistxattr, fremovexattr,
// the exchange, unlinkat and the closes. No sleep and no retry unless a temporary name is taken.
bool replaceTreeFile(const TreeDirectory& directory, const SystemName& name, const TreeFile& file,
                     std::string_view bytes, TreeError& error, const std::function<bool()>& stillInPlace) {
    error = checkReplaceable(directory, name, file);
    if (error != TreeError::none) return false;
    const int folder = TreeAccess::fd(directory);
    const FileStamp& old = file.stamp();
    std::string temporary;
    // Private until it has the old file's mode.
    Descriptor out = createTemporary(folder, name, 0600, temporary);
    if (!out.valid()) return fail(error, errorOf(errno));
    const auto abandon = [&](TreeError why) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return fail(error, why);
    };
    // A full disk or a file-size limit (EFBIG: the front ends ignore SIGXFSZ) fails this one save.
    if (!writeAll(out.get(), bytes)) return abandon(TreeError::failed);
    // Owner first: a change of owner may clear the set-id bits that fchmod then restores. Only a privileged
    // process may give the file away; otherwise it keeps ours, or at least the group.
    if (::fchown(out.get(), old.owner, old.group) != 0) (void)::fchown(out.get(), static_cast<uid_t>(-1), old.group);
    if (::fchmod(out.get(), old.mode & 07777) != 0) return abandon(errorOf(errno));
    if (!copyAttributes(TreeAccess::fd(file), out.get())) return abandon(TreeError::attributesNotKept);
    // Still the file that was read, unchanged, under its name: otherwise someone else has changed it since (an
    // editor, the server, an attacker putting a link there) and it is theirs to keep. Cheap, and it spares the
    // exchange below in the common case of a file changed long before.
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return abandon(TreeError::changed);
    if (const TreeError why = unchangedSince(now, file, false); why != TreeError::none) return abandon(why);
    runReplaceWindowHook();
    // No fsync: the exchange (or rename) alone keeps the old or the new file whole against a crash of the
    // process, and a sync per file would multiply the cost of a run over tens of thousands of files.
    // The exchange puts the new file under the name and the old one under the temporary name in one step, so
    // that the old file is looked at once more when no one can reach it by its name any more: a change made
    // up to the exchange (a line appended through the name or through a descriptor opened before, a chmod
    // 444) shows there, and the two are exchanged back. What remains: a writer that opened the file before
    // the exchange and writes again after this last look writes into the old file, which then goes.
    // The new file stays open until then: should the two go back, its descriptor tells it from a stranger's.
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return abandon(errorOf(errno));
        // A file system without the exchange (some network and FUSE ones): the plain rename, once the new file
        // is closed (a network file system reports a failed write there). Its window is the calls from the look
        // above to the rename: a change made there goes with the old file, and a folder moved out of the tree
        // there has its file replaced.
        if (!out.close()) return abandon(TreeError::failed);
        if (stillInPlace && !stillInPlace()) return abandon(TreeError::moved);
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) return abandon(errorOf(errno));
        return true;
    }
    // Someone has taken the old file away under its new name: theirs to keep, and the new one is in place.
    if (::fstatat(folder, temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        (void)out.close();
        return true;
    }
    TreeError why = unchangedSince(now, file, true);
    // A folder moved out of the tree: its file is someone else's now, and goes back as it was.
    if (why == TreeError::none && stillInPlace && !stillInPlace()) why = TreeError::moved;
    // The new file's identity, taken only when the two go back.
    struct stat written {};
    const bool known = why != TreeError::none && ::fstat(out.get(), &written) == 0;
    // A write that failed (reported at the close by some file systems) puts the old file back too; the new
    // file then stays under the temporary name, since nothing tells it from a stranger's any more.
    if (!out.close() && why == TreeError::none) why = TreeError::failed;
    if (why == TreeError::none) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return true;
    }
    // The changed file goes back under its name, and only the new file (never a stranger put meanwhile under
    // either name) is removed. Should the way back fail (someone renaming here at the same moment), the
    // changed file stays whole under the temporary name.
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0 && known &&
        ::fstatat(folder, temporary.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == written.st_dev &&
        now.st_ino == written.st_ino)
        ::unlinkat(folder, temporary.c_str(), 0);
    return fail(error, why);
}

bool createTreeFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error,
                    std::uint32_t mode) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    const int folder = TreeAccess::fd(directory);
    std::string temporary;
    // 0666 less the umask, as for any new file, unless a mode is asked for.
    Descriptor out = createTemporary(folder, name, mode == 0 ? 0666 : 0600, temporary);
    if (!out.valid()) return fail(error, errorOf(errno));
    const auto abandon = [&](TreeError why) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return fail(error, why);
    };
    if (!writeAll(out.get(), bytes)) return abandon(TreeError::failed);
    if (mode != 0 && ::fchmod(out.get(), mode & 07777) != 0) return abandon(errorOf(errno));
    if (!out.close()) return abandon(TreeError::failed);
    // Never over anything that has appeared under the name meanwhile. A file system without the no-replace
    // rename gets a hard link, which refuses an existing name too.
    if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EINVAL && ::linkat(folder, temporary.c_str(), folder, name.c_str(), 0) == 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return true;
    }
    return abandon(errno == EEXIST ? TreeError::changed : errorOf(errno));
}

bool restoreTreeFile(const TreeDirectory& directory, const SystemName& name, const TreeFile* current,
                     std::string_view bytes, std::uint32_t mode, std::int64_t owner, std::int64_t group,
                     TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    if (current && (current->stamp().mode & S_IWUSR) == 0) return fail(error, TreeError::readOnly);
    // As for a replace: another account's file is never made ours.
    if (current && ::geteuid() != 0 && (current->stamp().owner != ::geteuid() || !isOurGroup(current->stamp().group)))
        return fail(error, TreeError::ownerNotKept);
    const int folder = TreeAccess::fd(directory);
    std::string temporary;
    Descriptor out = createTemporary(folder, name, 0600, temporary);
    if (!out.valid()) return fail(error, errorOf(errno));
    const auto abandon = [&](TreeError why) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return fail(error, why);
    };
    if (!writeAll(out.get(), bytes)) return abandon(TreeError::failed);
    // The recorded owner where known, else the current file's; only root may give a file away.
    const auto uid = static_cast<uid_t>(owner >= 0 ? owner : current ? current->stamp().owner : -1);
    const auto gid = static_cast<gid_t>(group >= 0 ? group : current ? current->stamp().group : -1);
    if (::fchown(out.get(), uid, gid) != 0) (void)::fchown(out.get(), static_cast<uid_t>(-1), gid);
    struct stat made {};
    if (::fstat(out.get(), &made) != 0) return abandon(errorOf(errno));
    std::uint32_t bits = mode & 07777;
    // Set-ID bits belong to the owner and group they were given for: never to whoever the file has now.
    if (owner < 0 || group < 0 || made.st_uid != static_cast<uid_t>(owner) || made.st_gid != static_cast<gid_t>(group))
        bits &= ~static_cast<std::uint32_t>(S_ISUID | S_ISGID);
    if (::fchmod(out.get(), bits) != 0) return abandon(errorOf(errno));
    if (current && !copyAttributes(TreeAccess::fd(*current), out.get())) return abandon(TreeError::attributesNotKept);
    if (!out.close()) return abandon(TreeError::failed);
    if (!current) {
        if (::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE) == 0) return true;
        return abandon(errno == EEXIST ? TreeError::changed : errorOf(errno));
    }
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return abandon(TreeError::changed);
    if (!S_ISREG(now.st_mode) || !(stampOf(now) == current->stamp())) return abandon(TreeError::changed);
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) return abandon(errorOf(errno));
    return true;
}

bool linkTreeFile(TreeFile& file, const TreeDirectory& to, const SystemName& linkName, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(linkName)) return fail(error, TreeError::notFound);
    struct stat before {};
    if (::fstat(TreeAccess::fd(file), &before) != 0) return fail(error, TreeError::failed);
    // Kept bytes belong to the record alone: a file with another name, another owner, or a way in for others
    // (group or other write bits, an access ACL) could be changed after the replace, under the record.
    if (before.st_nlink != 1 || before.st_uid != ::geteuid() || (before.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
        ::fgetxattr(TreeAccess::fd(file), kAccessAcl, nullptr, 0) >= 0)
        return fail(error, TreeError::failed);
    // Through the open file, not its name: the name may hold another file by now.
    const std::string self = "/proc/self/fd/" + std::to_string(TreeAccess::fd(file));
    if (::linkat(AT_FDCWD, self.c_str(), TreeAccess::fd(to), linkName.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return fail(error, TreeError::failed);
    struct stat now {};
    FileStamp after = file.stamp();
    if (::fstat(TreeAccess::fd(file), &now) == 0) after = stampOf(now);
    FileStamp expected = file.stamp();
    expected.changed = after.changed;
    ++expected.links;
    // Anything else that moved was someone else's change: the link would keep the wrong bytes.
    if (!(after == expected)) {
        ::unlinkat(TreeAccess::fd(to), linkName.c_str(), 0);
        return fail(error, TreeError::changed);
    }
    TreeAccess::setStamp(file, after);
    return true;
}

bool writeNewFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error,
                  std::uint32_t mode, bool sync) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    const int folder = TreeAccess::fd(directory);
    Descriptor out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode == 0 ? 0600 : mode & 07777));
    if (!out.valid()) return fail(error, errno == EEXIST ? TreeError::changed : errorOf(errno));
    if (writeAll(out.get(), bytes) && (!sync || ::fdatasync(out.get()) == 0) && out.close()) return true;
    ::unlinkat(folder, name.c_str(), 0);
    return fail(error, TreeError::failed);
}

bool syncTreeFile(const TreeDirectory& directory, const SystemName& name) {
    if (!isPlainName(name)) return false;
    Descriptor file(::openat(TreeAccess::fd(directory), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return file.valid() && ::fdatasync(file.get()) == 0;
}

bool syncDirectory(const TreeDirectory& directory) {
    return ::fsync(TreeAccess::fd(directory)) == 0;
}

bool appendTreeFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    Descriptor out(::openat(TreeAccess::fd(directory), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid()) return fail(error, errorOf(errno));
    struct stat st {};
    if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, TreeError::notRegularFile);
    if (!writeAll(out.get(), bytes) || !out.close()) return fail(error, TreeError::failed);
    return true;
}

TreeDirectory openSystemDirectory(const SystemName& path, bool create, TreeError& error) {
    error = TreeError::none;
    if (path.empty()) {
        error = TreeError::notFound;
        return {};
    }
    if (create) {
        // Each missing folder on the way, private to its owner: run records hold copies of drop tables.
        for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            const std::string prefix = path.substr(0, slash);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
                error = errorOf(errno);
                return {};
            }
            if (slash == std::string::npos) break;
        }
    }
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        error = errorOf(errno);
        return {};
    }
    return TreeAccess::directory(std::move(fd));
}

TreeDirectory makeSubdirectory(const TreeDirectory& parent, const SystemName& name, TreeError& error, bool mustBeNew) {
    if (!isPlainName(name)) {
        error = TreeError::notFound;
        return {};
    }
    if (::mkdirat(TreeAccess::fd(parent), name.c_str(), 0700) != 0 && (errno != EEXIST || mustBeNew)) {
        error = errno == EEXIST ? TreeError::changed : errorOf(errno);
        return {};
    }
    return openSubdirectory(parent, name, error);
}

bool removeEntry(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    // Without AT_REMOVEDIR a folder is refused by the system itself, even one swapped in a moment ago.
    if (::unlinkat(TreeAccess::fd(parent), name.c_str(), 0) == 0) return true;
    return fail(error, errno == EISDIR ? TreeError::notRegularFile : errorOf(errno));
}

bool removeTreeFile(const TreeDirectory& parent, const SystemName& name, const TreeFile& file, TreeError& error) {
    error = TreeError::none;
    if (!isPlainName(name)) return fail(error, TreeError::notFound);
    struct stat st {};
    if (::fstatat(TreeAccess::fd(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(error, errorOf(errno));
    if (S_ISLNK(st.st_mode)) return fail(error, TreeError::link);
    if (!S_ISREG(st.st_mode)) return fail(error, TreeError::notRegularFile);
    if (stampOf(st).volume != file.stamp().volume || stampOf(st).id != file.stamp().id)
        return fail(error, TreeError::changed);
    // A file swapped in after the look costs only a name its swapper could remove too; a folder is refused.
    return removeEntry(parent, name, error);
}

bool removeEmptyFolder(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    if (::unlinkat(TreeAccess::fd(parent), name.c_str(), AT_REMOVEDIR) == 0) return true;
    return fail(error, errorOf(errno));
}

void syncTree(const TreeDirectory& directory) {
    ::syncfs(TreeAccess::fd(directory));
}

bool entryStamp(const TreeDirectory& directory, const SystemName& name, FileStamp& stamp) {
    struct stat st {};
    if (!isPlainName(name) || ::fstatat(TreeAccess::fd(directory), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    stamp = stampOf(st);
    return true;
}

FileStamp directoryStamp(const TreeDirectory& directory) {
    struct stat st {};
    if (::fstat(TreeAccess::fd(directory), &st) != 0) return {};
    return stampOf(st);
}

namespace {

SystemName locationOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return {};
    target.resize(static_cast<std::size_t>(n));
    return target;
}

constexpr char kLockFolder[] = "locks";
constexpr int kLockTries = 8;

bool sameFileAt(int folder, const std::string& name, int fd) {
    struct stat named {};
    struct stat held {};
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

struct LockFile {
    Descriptor fd;
    std::string name;
};

// The lock files one run holds, given back when it goes.
struct LockHold {
    Descriptor folder;
    std::vector<LockFile> files;

    LockHold() = default;
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;
    ~LockHold() {
        for (auto file = files.rbegin(); file != files.rend(); ++file)
            release(*file);
    }

    // The last run to hold a lock file removes it, so that no file is left that a later run of another account
    // could not open: an exclusive hold proves it the last. A run that opened the file meanwhile finds it gone
    // and makes a new one. A failed change of hold has let go of the file, so two leaving together try again.
    void release(LockFile& file) const {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (::flock(file.fd.get(), LOCK_EX | LOCK_NB) == 0) {
                if (sameFileAt(folder.get(), file.name, file.fd.get())) ::unlinkat(folder.get(), file.name.c_str(), 0);
                return;
            }
            if (errno != EWOULDBLOCK) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// Opens the running account's own folder `name` in `base` (made private when missing), or nothing when `base`
// or it is a link, no folder, or a folder that another account owns or may change: what another account put
// there is never used, nor changed.
Descriptor ownFolderIn(const std::string& base, const std::string& name) {
    const Descriptor above(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!above.valid() || ::fstat(above.get(), &st) != 0) return Descriptor();
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) return Descriptor();
    // Others may add their own entries (as in /run/lock), but not move or remove ours: sticky.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return Descriptor();
    (void)::mkdirat(above.get(), name.c_str(), 0700);
    Descriptor folder(::openat(above.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0) return Descriptor();
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Descriptor();
    return folder;
}

// The running account's own folder of lock files, outside every tree: "<VELMORA_LOCK_DIR>/<user id>" when that
// variable names a folder fit for it, else "locks" in the state folder, which is the user's own already. No
// other account may add, hold or leave a lock file there, so no other account can block a run: two accounts'
// runs on one tree are kept apart by the replace itself, which takes only a file still as it was read.
Descriptor openLockFolder(std::string& path) {
    const std::string user = std::to_string(::geteuid());
    if (const char* asked = std::getenv("VELMORA_LOCK_DIR"); asked && *asked) {
        path = std::string(asked) + "/" + user;
        if (Descriptor folder = ownFolderIn(asked, user); folder.valid()) return folder;
    }
    path = stateDirectory() + "/" + kLockFolder;
    TreeError error = TreeError::none;
    std::string refused;
    const TreeDirectory state = openStateDirectory(true, error, refused);
    if (!state.isOpen()) return Descriptor();
    const TreeDirectory locks = makeSubdirectory(state, kLockFolder, error);
    if (!locks.isOpen() || !isOwnEntry(directoryStamp(locks))) return Descriptor();
    return Descriptor(::fcntl(TreeAccess::fd(locks), F_DUPFD_CLOEXEC, 0));
}

// Takes the lock file `name` of `folder`, made private to the running user when missing: only an account
// that may read it can hold it, and a shared hold needs no more than that. busy when another run holds it,
// or when it is another account's private file (held, or left by a run that was killed).
bool takeLockFile(int folder, const std::string& name, bool exclusive, LockHold& hold, TreeError& error) {
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        // The folder is the user's own; anything else in it (root's, say) is never opened, only replaced.
        struct stat seen {};
        if (::fstatat(folder, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
            (seen.st_uid != ::geteuid() || !S_ISREG(seen.st_mode))) {
            if (::unlinkat(folder, name.c_str(), 0) != 0) return fail(error, TreeError::busy);
            continue;
        }
        // O_NONBLOCK: a FIFO put here must not wait for a writer.
        Descriptor fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd.valid() && errno == ENOENT)
            fd = Descriptor(::openat(folder, name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid()) {
            if (errno == ENOENT || errno == EEXIST) continue;  // removed or made by another run meanwhile
            return fail(error, TreeError::busy);
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(error, TreeError::busy);
        if (::flock(fd.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            // A file that a leaving run has just removed holds nothing: take the next one.
            if (errno == EWOULDBLOCK && !sameFileAt(folder, name, fd.get())) continue;
            return fail(error, errno == EWOULDBLOCK ? TreeError::busy : errorOf(errno));
        }
        if (!sameFileAt(folder, name, fd.get())) continue;
        hold.files.push_back({std::move(fd), name});
        return true;
    }
    return fail(error, TreeError::busy);
}

// The folder `root` and every folder above it up to the file system's root, nearest first, each opened only
// to be looked at. Through "..", not through a path: the names above may have changed since the tree was
// opened.
bool folderChain(int root, std::vector<Descriptor>& chain) {
    Descriptor at(::openat(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) return false;
    for (int depth = 0; depth < PATH_MAX; ++depth) {
        struct stat self {};
        struct stat parent {};
        Descriptor up(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (::fstat(at.get(), &self) != 0) return false;
        chain.push_back(std::move(at));
        // A folder whose parent the running user may not look up ends the chain there.
        if (!up.valid() || ::fstat(up.get(), &parent) != 0) return true;
        if (parent.st_dev == self.st_dev && parent.st_ino == self.st_ino) return true;
        at = std::move(up);
    }
    return true;
}

}  // namespace

bool reachesFolder(const TreeDirectory& root, const std::vector<SystemName>& names, const FileStamp& identity) {
    Descriptor at;
    int parent = TreeAccess::fd(root);
    struct stat got {};
    if (names.empty())
        return ::fstat(parent, &got) == 0 && stampOf(got).volume == identity.volume && stampOf(got).id == identity.id;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (!isPlainName(names[i])) return false;
        // O_PATH: only looked at, so a folder the running user may not read still counts.
        Descriptor next(::openat(parent, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return false;
        at = std::move(next);
        parent = at.get();
    }
    // The last name only looked at, never followed: a link there is not the folder.
    const SystemName& last = names.back();
    return isPlainName(last) && ::fstatat(parent, last.c_str(), &got, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(got.st_mode) && static_cast<std::uint64_t>(got.st_dev) == identity.volume &&
           static_cast<std::uint64_t>(got.st_ino) == identity.id;
}

bool reachesFolder(const TreeDirectory& root, const std::vector<SystemName>& names, const TreeDirectory& folder) {
    struct stat want {};
    return ::fstat(TreeAccess::fd(folder), &want) == 0 && reachesFolder(root, names, stampOf(want));
}

SystemName directoryLocation(const TreeDirectory& directory) {
    return locationOf(TreeAccess::fd(directory));
}

bool lockTree(TreeDirectory& root, bool exclusive, TreeError& error, std::string* heldFolder) {
    error = TreeError::none;
    if (heldFolder) heldFolder->clear();
    auto hold = std::make_shared<LockHold>();
    std::string lockFolder;
    hold->folder = openLockFolder(lockFolder);
    if (!hold->folder.valid()) {
        if (heldFolder) *heldFolder = utf8ToGbk(lockFolder, '?');
        return fail(error, TreeError::busy);
    }
    std::vector<Descriptor> chain;
    if (!folderChain(TreeAccess::fd(root), chain)) return fail(error, errorOf(errno));
    // From the top down: each folder above shared, so that runs on trees side by side share them, and the
    // tree itself as asked, which a run on a folder above wants exclusively (or a dry run there shared).
    for (std::size_t i = chain.size(); i-- > 0;) {
        struct stat st {};
        if (::fstat(chain[i].get(), &st) != 0) return fail(error, errorOf(errno));
        const std::string name = std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
        if (!takeLockFile(hold->folder.get(), name, i == 0 && exclusive, *hold, error)) {
            if (heldFolder && i > 0) *heldFolder = utf8ToGbk(locationOf(chain[i].get()), '?');
            return false;
        }
    }
    TreeAccess::setHold(root, std::move(hold));
    return true;
}
