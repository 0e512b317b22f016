#include "sys/tree.h"

#include <atomic>
#include <utility>

namespace {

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
    FileStamp identity;
    identity.volume = stamp.volume;
    identity.id = stamp.id;
    return identity;
}

// Ownership of the handles is the same on every platform; only closing one differs.

TreeDirectory::~TreeDirectory() {
    closeTreeHandle(handle_);
    closeTreeHandle(lock_);
}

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
