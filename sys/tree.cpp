/*
 * Holds the platform-independent part of the tree layer: a test hook for the replace, a folder's
 * identity taken from its stamp, an iterative removal of a record folder, and the move-only
 * ownership of the handles that TreeDirectory and TreeFile hold. removeRecordFolder keeps one open
 * folder and its listing per level, removes files as it meets them, and removes each folder only
 * after it is emptied and closed. The platform bodies supply the opening, listing and removing
 * calls.
 */
#include "sys/tree.h"

#include <atomic>
#include <utility>
#include <vector>

// Each platform's body: removes the folder `name` of `parent` when it is empty (its own handle closed).
bool removeEmptyFolder(const TreeDirectory& parent, const SystemName& name, TreeError& error);

namespace {

// Atomic so that save threads can read a hook set beforehand without a data race; null runs
// nothing.
std::atomic<void (*)()> replaceWindowHook = nullptr;

}  // namespace

void setReplaceWindowHook(void (*hook)()) {
    replaceWindowHook = hook;
}

void runReplaceWindowHook() {
    if (const auto hook = replaceWindowHook.load()) hook();
}

FileStamp directoryIdentity(const TreeDirectory& directory) {
    const FileStamp stamp = directoryStamp(directory);
    // Only volume and id are copied, and the rest stays 0, so two identities of one folder compare
    // equal even after its times or mode change.
    FileStamp identity;
    identity.volume = stamp.volume;
    identity.id = stamp.id;
    return identity;
}

bool removeRecordFolder(const TreeDirectory& parent, const SystemName& name, TreeError& error) {
    error = TreeError::none;
    if (!isEntryName(name)) {
        error = TreeError::notFound;
        return false;
    }
    struct Level {
        SystemName name;
        TreeDirectory folder;
        std::vector<TreeEntry> entries;
        std::size_t next = 0;
    };
    // One open folder per level below, so memory grows with depth and not the stack.
    std::vector<Level> levels;
    const auto enter = [&](const TreeDirectory& above, const SystemName& folderName) {
        Level level{folderName, openSubdirectory(above, folderName, error), {}, 0};
        if (!level.folder.isOpen() || !listDirectory(level.folder, level.entries, error)) return false;
        levels.push_back(std::move(level));
        return true;
    };
    if (!enter(parent, name)) return false;
    while (!levels.empty()) {
        Level& top = levels.back();
        if (top.next < top.entries.size()) {
            // The index moves on before a subfolder is entered, so the walk resumes at the
            // following entry when it comes back to this level.
            const TreeEntry& entry = top.entries[top.next++];
            if (entry.kind == EntryKind::directory) {
                // top is not touched after enter, whose push_back may move the levels.
                if (!enter(top.folder, entry.systemName)) return false;
            } else if (!removeEntry(top.folder, entry.systemName, error)) {
                return false;
            }
            continue;
        }
        // The name is moved out first, because popping destroys the level.
        const SystemName done = std::move(top.name);
        levels.pop_back();  // closed first: Windows keeps a folder that is held open
        // With a/b, b is removed from a, then a from the caller's parent.
        if (!removeEmptyFolder(levels.empty() ? parent : levels.back().folder, done, error)) return false;
    }
    return true;
}

// Ownership of the handles is the same on every platform; only closing one differs.

TreeDirectory::~TreeDirectory() {
    closeTreeHandle(handle_);
    closeTreeHandle(lock_);
}

// A moved-from object holds kNone, so its destructor closes nothing.
TreeDirectory::TreeDirectory(TreeDirectory&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)),
      lock_(std::exchange(other.lock_, kNone)),
      hold_(std::move(other.hold_)),
      location_(std::move(other.location_)) {}

TreeDirectory& TreeDirectory::operator=(TreeDirectory&& other) noexcept {
    if (this != &other) {
        closeTreeHandle(handle_);
        closeTreeHandle(lock_);
        handle_ = std::exchange(other.handle_, kNone);
        lock_ = std::exchange(other.lock_, kNone);
        hold_ = std::move(other.hold_);
        location_ = std::move(other.location_);
    }
    return *this;
}

TreeFile::~TreeFile() {
    closeTreeHandle(handle_);
}

TreeFile::TreeFile(TreeFile&& other) noexcept : handle_(std::exchange(other.handle_, kNone)), stamp_(other.stamp_) {}

TreeFile& TreeFile::operator=(TreeFile&& other) noexcept {
    if (this != &other) {
        closeTreeHandle(handle_);
        handle_ = std::exchange(other.handle_, kNone);
        stamp_ = other.stamp_;
    }
    return *this;
}
