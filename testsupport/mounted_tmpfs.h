#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <string>

// A tmpfs mounted on a directory with `options` ("size=512k", "nr_inodes=6"), unmounted again by the destructor:
// a file system that runs out of room or of inodes where a test wants it. Needs the right to mount (root).
class MountedTmpfs {
public:
    MountedTmpfs(const std::string& where, const std::string& options) : where_(where) {
        mounted_ = ::mount("velmora-test", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
        error_ = errno;
    }
    ~MountedTmpfs() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    MountedTmpfs(const MountedTmpfs&) = delete;
    MountedTmpfs& operator=(const MountedTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    std::string where_;
    bool mounted_ = false;
    int error_ = 0;
};
