#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The drop-file tree reached through open directories, never through a link. The job may run as root or an
// administrator on a tree that other accounts can write, so every name in it is hostile: each folder is
// opened relative to its parent without following a link, each file relative to its folder, and a file is
// replaced only if it is still exactly what was read. Paths the user sees stay GBK texts; these handles do
// the work. Nothing here shows a message, logs or throws.

// The separator of the paths the user types and sees: "/" on Linux, "\" on Windows.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Why a step on the tree failed.
enum class TreeError {
    none,
    notFound,           // it is gone
    link,               // a symbolic link, junction or other reparse point: never followed
    notDirectory,       // a folder was expected
    notRegularFile,     // a FIFO, socket, device or folder where a file was expected
    accessDenied,       // the system refused the running user
    tooManyOpen,        // no file handle left for the process or the system
    outOfMemory,        // its bytes do not fit in memory
    tooBig,             // more bytes than the caller would read: never read at all
    changed,            // it changed while it was read, or between reading and replacing
    readOnly,           // its owner may not write it: it is never replaced
    ownerNotKept,       // the file's owner or group is one the running user cannot give a new file
    attributesNotKept,  // an extended attribute, ACL or stream could not be given to the new file
    busy,               // another run holds the tree
    moved,              // its folder is no longer where the walk found it below the tree's root
    failed,             // anything else the system refused (a full disk, an I/O error, a limit)
};

// A name as the file system holds it: its bytes on Linux, its UTF-16 units on Windows. Only the calls below
// read it; a name that is no valid text still opens exactly its own file.
using SystemName = std::string;

// The system's name for a GBK name, or "" when the name holds a byte that is no GBK character.
SystemName systemNameOf(std::string_view gbkName);

// Whether `name` names one entry of a folder: not "", "." or "..", no separator, no 00 ("..\0x" would be
// ".." to the system).
bool isEntryName(const SystemName& name);

// Closes a descriptor or HANDLE that a tree object holds, and marks it closed: each platform's body.
void closeTreeHandle(std::intptr_t& handle);

// An open folder of the tree, closed (and its run lock released) by the destructor.
class TreeDirectory {
public:
    TreeDirectory() = default;
    ~TreeDirectory();
    TreeDirectory(TreeDirectory&& other) noexcept;
    TreeDirectory& operator=(TreeDirectory&& other) noexcept;
    TreeDirectory(const TreeDirectory&) = delete;
    TreeDirectory& operator=(const TreeDirectory&) = delete;

    bool isOpen() const { return handle_ != kNone; }

private:
    friend struct TreeAccess;  // each platform's body
    friend void closeTreeHandle(std::intptr_t& handle);
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;  // a descriptor, or a HANDLE
    std::intptr_t lock_ = kNone;    // Windows: the run's named mutex
    std::shared_ptr<void> hold_;    // Linux: the run's lock files, given back when it goes
    SystemName location_;           // Windows: the folder's full wide path, which the calls there take
};

enum class EntryKind { directory, file, link, other };

struct TreeEntry {
    SystemName systemName;
    std::string name;  // GBK for showing: "?" for each character GBK cannot hold, or byte that is no text
    EntryKind kind;    // a link is never taken for what it points to
};

// What a file was when it was read, compared again right before it is replaced: its identity (device and
// inode, or volume and file ID), size, times of change, mode, owner and number of names.
struct FileStamp {
    std::uint64_t volume = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds, or 100-nanosecond ticks on Windows
    std::int64_t changed = 0;   // of the inode or of the attributes
    std::uint32_t mode = 0;     // permission bits, or the attribute word on Windows
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t links = 0;  // the names (hard links) the file has
    bool operator==(const FileStamp&) const = default;
};

// A drop file held open from its read to its replacement (its attributes are copied from it).
class TreeFile {
public:
    TreeFile() = default;
    ~TreeFile();
    TreeFile(TreeFile&& other) noexcept;
    TreeFile& operator=(TreeFile&& other) noexcept;
    TreeFile(const TreeFile&) = delete;
    TreeFile& operator=(const TreeFile&) = delete;

    const FileStamp& stamp() const { return stamp_; }

private:
    friend struct TreeAccess;
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_ = kNone;
    FileStamp stamp_;
};

// Opens the folder the user named (a GBK path, relative to the current directory or absolute). Links along
// the path are followed as the user typed it; everything below is reached without them. notFound when the
// path names nothing, notDirectory when it names a file, a FIFO or anything else.
TreeDirectory openTreeRoot(std::string_view path, TreeError& error);

// Opens the subfolder `name` of `parent`, refusing a link (error link) or anything that is not a folder.
TreeDirectory openSubdirectory(const TreeDirectory& parent, const SystemName& name, TreeError& error);

// Every entry of the folder but "." and "..", in the file system's order, read at once.
bool listDirectory(const TreeDirectory& directory, std::vector<TreeEntry>& entries, TreeError& error);

// True when the link `name` of the folder points to a folder (only looked at, never entered).
bool linksToDirectory(const TreeDirectory& directory, const SystemName& name);

// Opens the regular file `name` of the folder without following a link and reads it whole into `bytes`,
// keeping it open in `file` with its stamp. A file that changes while it is read gives changed; one of more
// than `limit` bytes tooBig, decided from its size before a byte is read (a sparse file of 700 MB costs
// nothing); one too big for memory outOfMemory. `beforeRead`, when given, hears the size right before the
// read and may wait (for room in a memory budget). `bytes` is changed only by a complete read.
bool readTreeFile(const TreeDirectory& directory, const SystemName& name, TreeFile& file, std::string& bytes,
                  TreeError& error, std::uint64_t limit = UINT64_MAX,
                  const std::function<void(std::uint64_t size)>& beforeRead = {});

// What replaceTreeFile would refuse before writing anything: readOnly when the owner may not write the file
// (decided from its mode, so root is refused too), accessDenied when the running user may not write it,
// ownerNotKept when the new file could not keep its owner and group (not root, and the file is another
// account's or of a group the user is not in): the file is never taken over.
TreeError checkReplaceable(const TreeDirectory& directory, const SystemName& name, const TreeFile& file);

// Puts `bytes` in place of the file `name` that `file` read, never cutting it short: a temporary file in the
// same folder takes the bytes, the owner, the mode and every extended attribute, ACLs included, and then is
// renamed over it. Right before the rename the name must still hold the very file that was read, unchanged:
// otherwise nothing is replaced (changed, or readOnly when it was made read-only meanwhile). A link is never
// written through. On any failure the temporary file is gone and the file is as it was. `stillInPlace`, when
// given, is asked once the new file is in place whether the folder is still where it was (reachesFolder):
// when not, the old file goes back and the error is moved.
bool replaceTreeFile(const TreeDirectory& directory, const SystemName& name, const TreeFile& file,
                     std::string_view bytes, TreeError& error, const std::function<bool()>& stillInPlace = {});

// For tests only: `hook` runs inside replaceTreeFile after its last look at the file under the name and
// before the file is put in place, where only the check after the exchange can catch another account's
// change. nullptr (the default) runs nothing. Set it before any save starts.
void setReplaceWindowHook(void (*hook)());
// Runs the hook, if one is set: each platform's replaceTreeFile calls it.
void runReplaceWindowHook();

// Creates the file `name` with `bytes` only when nothing has that name, with the same care as the replace.
// The new file gets `mode` (permission bits; the usual ones for a new file when 0; ignored on Windows).
bool createTreeFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error,
                    std::uint32_t mode = 0);

// Puts back a file as an undo finds it recorded: `bytes` in place of the file `current` read (as
// replaceTreeFile, its extended attributes kept), or, when `current` is null, as a new file (as createTreeFile).
// The file gets `mode`, and when the process may give files away (root) the `owner` and `group` recorded
// (-1: what the replace or create would give). Set-user-ID and set-group-ID bits of `mode` are kept only
// when the file then has exactly the recorded owner and group.
bool restoreTreeFile(const TreeDirectory& directory, const SystemName& name, const TreeFile* current,
                     std::string_view bytes, std::uint32_t mode, std::int64_t owner, std::int64_t group,
                     TreeError& error);

// Gives the file that `file` read a second name, `linkName` in the folder `to`, without copying a byte (a hard
// link), when both are on one file system, the system allows it and the file is the running user's alone: its
// only name, owned by the user, writable by nobody else (an ACL counts as a way in). A file that others could
// still write would change the kept bytes under the record. The link changes only the file's change time and
// its number of names, which `file` takes on, so that a later replace still finds it unchanged. False when it cannot or
// may not, leaving nothing behind: the caller then copies the bytes (error changed when the file moved meanwhile).
bool linkTreeFile(TreeFile& file, const TreeDirectory& to, const SystemName& linkName, TreeError& error);

// Writes the new file `name` in one go, with `mode` (0600 if 0), refusing any name already there. Cheaper than
// createTreeFile, but a crash can leave it cut short: only for copies whose digest is kept elsewhere. With
// `sync`, its bytes are on the disk before it returns (its name is not: see syncDirectory).
bool writeNewFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error,
                  std::uint32_t mode = 0, bool sync = false);

// Puts the bytes of the regular file `name` of the folder on the disk. False when it cannot be opened or the
// disk refuses.
bool syncTreeFile(const TreeDirectory& directory, const SystemName& name);

// Puts the folder's own entries (names made, linked or renamed in it) on the disk. False when the disk refuses.
bool syncDirectory(const TreeDirectory& directory);

// Appends `bytes` to the regular file `name` of the folder, never through a link, in one write: a journal that
// grows line by line. False when it is missing or the write fails (then the file may end in part of `bytes`,
// which a reader must ignore when it lacks its line end).
bool appendTreeFile(const TreeDirectory& directory, const SystemName& name, std::string_view bytes, TreeError& error);

// Opens a folder given as the system names it (a record's folder below the state directory), creating it
// and the folders above it when `create` and they are missing. Links along the path are followed, as for a
// path the user types.
TreeDirectory openSystemDirectory(const SystemName& path, bool create, TreeError& error);

// Creates the subfolder `name` of `parent` when it is missing (private to its owner), and opens it; a link
// there is refused as by openSubdirectory. With `mustBeNew`, a folder already there gives changed.
TreeDirectory makeSubdirectory(const TreeDirectory& parent, const SystemName& name, TreeError& error,
                               bool mustBeNew = false);

// Removes the entry `name` of the folder when it is a file or a link (the link, not what it points to); a folder
// is never removed (notRegularFile), whatever it holds.
bool removeEntry(const TreeDirectory& parent, const SystemName& name, TreeError& error);

// Removes the file `name` only while it is still the regular file that `file` read (same identity): a folder,
// link or other file put in its place meanwhile stays (notRegularFile, link, changed). Undo's way to take
// back a file a run made, in a folder other accounts may write.
bool removeTreeFile(const TreeDirectory& parent, const SystemName& name, const TreeFile& file, TreeError& error);

// Removes the folder `name` with everything below it, links removed as links: only for the run folders of
// the state folder, which are the user's own. Iterative: a record as deep as its tree costs no stack.
bool removeRecordFolder(const TreeDirectory& parent, const SystemName& name, TreeError& error);

// Puts everything written so far on the disk below the folder's file system, once for many files.
void syncTree(const TreeDirectory& directory);

// The folder's identity (volume and id of the stamp, the rest 0), to tell later that a path still names it.
FileStamp directoryIdentity(const TreeDirectory& directory);

// The stamp of the entry `name` of the folder, never following a link (a link gives the link's own), to tell
// whose it is without opening it; false when it cannot be looked at.
bool entryStamp(const TreeDirectory& directory, const SystemName& name, FileStamp& stamp);

// The folder's whole stamp (owner and mode included), to tell whose it is; all 0 when the system cannot tell.
FileStamp directoryStamp(const TreeDirectory& directory);

// True when the folder names `names`, walked down from `root` without following a link, still reach `folder`
// itself: it has not been moved out of the tree or swapped since the walk opened it. A folder has one place
// only, so its own identity at the end proves the whole chain. {} reaches `root` itself.
bool reachesFolder(const TreeDirectory& root, const std::vector<SystemName>& names, const TreeDirectory& folder);

// The same for the folder whose identity (directoryIdentity) the caller took once, when it opened the folder:
// one look at the end of the path and none at the folder, for a check made at every save in it.
bool reachesFolder(const TreeDirectory& root, const std::vector<SystemName>& names, const FileStamp& identity);

// The folder's absolute path as the system names it now, or "" when the system cannot tell.
SystemName directoryLocation(const TreeDirectory& directory);

// Holds the tree for this run while `root` stays open: exclusively for a run that writes, shared for one that
// only looks, and with it every folder above, so that no run works on a tree that contains this one or lies
// inside it (a dry run may still look at a tree above one that a run writes). Another run's hold gives busy
// at once, never a wait, and `heldFolder` (when given) the folder found held, as shown (GBK): "" for the tree
// itself. The holds are named by each folder's identity, away from the tree, where no other account can take
// them (Linux: lock files in a folder private to the running account, VELMORA_LOCK_DIR/<user id> or the state
// folder's "locks"; Windows: named objects).
bool lockTree(TreeDirectory& root, bool exclusive, TreeError& error, std::string* heldFolder = nullptr);
