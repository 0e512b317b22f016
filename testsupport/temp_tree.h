#pragma once

#include <string>
#include <string_view>

// A fresh directory for one test, removed with everything in it by the destructor. Relative names use
// "/" and may hold any bytes (GBK names are written as the UTF-8 the file system keeps).
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Absolute path of the tree's root (UTF-8, without a trailing "/").
    const std::string& root() const { return root_; }
    // root + "/" + relative.
    std::string path(std::string_view relative) const;
    // Writes exactly `bytes` to the file, making missing directories.
    void write(std::string_view relative, std::string_view bytes) const;
    // Makes the directory and its parents.
    void mkdir(std::string_view relative) const;
    // Makes a FIFO; false where the file system has none (Windows).
    bool makeFifo(std::string_view relative) const;
    // The file's bytes, or "<missing>" when it cannot be read.
    std::string read(std::string_view relative) const;
    bool exists(std::string_view relative) const;
    // Names in the directory, sorted, without "." and "..".
    std::string listing(std::string_view relative = "") const;

private:
    std::string root_;
};
