#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Whole files by path, for the text buffer: the file named by the path's last component is read and replaced
// through its folder, never through a link (see sys/tree.h).

// Why a save gave false.
enum class SaveFailure {
    none,
    readOnly,    // the owner may not write the file: it is left untouched
    notWritten,  // the path names no writable file or folder, a link, or writing failed part-way
};

// Reads the whole file byte for byte into `out`, which is changed only by a complete read. An empty file
// gives true and "". False for "", a missing or unreadable path, a link, a directory, a FIFO, a file that
// changed while it was read, or one of more than `limit` bytes.
bool readFileBytes(std::string_view path, std::string& out, std::uint64_t limit = UINT64_MAX);

// Puts `bytes` in place of the file at `path` without ever leaving it cut short: a temporary file beside it
// takes the bytes, the owner, the mode and the extended attributes, then is renamed over it. A new file is
// created when none existed. A read-only file, a link (never written through), a missing folder or any
// failure gives false, leaves the target exactly as it was and leaves no temporary file behind.
bool replaceFileContents(std::string_view path, std::string_view bytes, SaveFailure* failure = nullptr);
