#pragma once

#include <string>
#include <string_view>

// File and system services for the job. Paths are GBK texts with the platform's separator; a path that
// does not convert to a file-system name names nothing. No service shows a message, logs or throws:
// every failure of the system looks like "nothing there".

// The path separator of this platform: "/" here, "\" on Windows.
extern const char kPathSeparator;

// Entry attributes, as a directory search reports them.
constexpr int kAttrReadOnly = 1;
constexpr int kAttrHidden = 2;
constexpr int kAttrSystem = 4;
constexpr int kAttrDirectory = 16;
constexpr int kAttrArchive = 32;
constexpr int kAttrNormal = 128;
// Everything the walk asks for: every directory, and every entry with one of the four file bits.
constexpr int kAttrWalkMask = 0x37;

// One directory enumeration. nullptr is "none"; only findEntry opens or ends what it points to.
struct FindState;
using FindHandle = FindState*;

// True when `path`, taken as a search pattern, names at least one entry: a directory or a file, hidden
// ones too. "*" and "?" match in the last component only, "?" one GBK character, case-sensitively; a
// final ".*" also matches a name without a dot ("*.*" matches every name). A trailing separator and ""
// give false. "/srv/Da*" → true when a name in "/srv" starts with "Da"; "/srv/Data/" → false.
bool fileExists(std::string_view path);

// The whole of a regular file, or "" for anything else (missing, a link, a directory, a FIFO, unreadable,
// empty, or of 2 GiB and more). Bytes come back as they are, 00 included.
std::string readWholeFile(std::string_view path);

// A non-empty `pattern` (directory + separator + "*.*", say) starts a new enumeration in `handle`, closing
// any it held; "" continues the one it holds. Returns the bare name of the next accepted entry, or "" when
// there is none more (then the handle is none again). With `filesOnly` every non-directory is accepted;
// otherwise m = mask & 0x37 accepts attributes a with (a & m) != 0, or a == 0 when m is 0.
// The pattern rules are fileExists's; a last component without wildcards yields that one entry, a
// directory's own too. "." and ".." come back like other directories, in the file system's order.
// Linux attributes: a directory kAttrDirectory alone; a regular file kAttrArchive, plus kAttrReadOnly when its
// owner may not write it and kAttrHidden when its name starts with "."; symbolic links, FIFOs, sockets and
// devices only kAttrNormal, so the walk's mask never returns them. Windows: the word the file system reports,
// the platform's own pattern rules (case-insensitive), and a reparse point (junction, symbolic link) with its
// reparse bit alone, so the walk never enters or rewrites one. Names that do not convert to GBK come
// back with FF for each unconvertible character, and then name nothing.
std::string findEntry(std::string_view pattern, int attributeMask, bool filesOnly, FindHandle& handle);

// Closes the enumeration if the handle is not none; the caller's variable is left as it is.
void closeFind(FindHandle handle);
