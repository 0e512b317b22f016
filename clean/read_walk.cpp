#include "clean/read_walk.h"

#include <algorithm>
#include <utility>

#include "clean/messages.h"
#include "clean/walk.h"

namespace {

// Why a folder could not be opened or read, in a few words.
std::string folderDetail(TreeError error) {
    switch (error) {
        case TreeError::accessDenied:
            return gbkSentence(kNoPermission);
        case TreeError::tooManyOpen:
            return gbkSentence(kTooManyOpen);
        case TreeError::outOfMemory:
            return gbkSentence(kNoMemory);
        case TreeError::notFound:
            return gbkSentence(kGone);
        case TreeError::notDirectory:
            return gbkSentence(kNotAFolder);
        default:
            return {};
    }
}

// One folder being walked: its entries, read at once, and the next one to visit.
struct Level {
    TreeDirectory owned;                   // the folder, when the walk opened it
    const TreeDirectory* given = nullptr;  // or the caller's (the first)
    std::vector<TreeEntry> entries;
    std::size_t next = 0;
    std::size_t pathSize = 0;  // of `path` before this folder's separator
    const TreeDirectory& folder() const { return given ? *given : owned; }
};

// Depth first with a stack of open folders instead of a call per level: a tree of any depth costs memory in
// proportion to its depth, never the stack.
void visit(const TreeDirectory& top, std::string& path, const ReadOnlyWalk& walk) {
    const auto notEntered = [&](std::string shown, TreeError error) {
        if (walk.notEntered) walk.notEntered(folderNotEntered(std::move(shown), error));
    };
    std::vector<Level> levels;
    TreeError error = TreeError::none;
    const auto enter = [&](TreeDirectory owned, const TreeDirectory* given) {
        Level level{std::move(owned), given, {}, 0, path.size()};
        if (!listDirectory(level.folder(), level.entries, error)) {
            notEntered(path, error);
            return;
        }
        levels.push_back(std::move(level));
    };
    enter({}, &top);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size() || walk.stop.stop_requested()) {
            path.resize(level.pathSize);
            levels.pop_back();
            continue;
        }
        const TreeEntry& entry = level.entries[level.next++];
        const TreeDirectory& folder = level.folder();
        path.resize(level.pathSize);
        if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
        path += entry.name;
        if (walk.excluded && walk.excluded(path)) continue;
        // What an entry is decides, not its name: a folder named Boss.txt is walked like any other.
        if (entry.kind == EntryKind::directory) {
            TreeDirectory below = openSubdirectory(folder, entry.systemName, error);
            if (!below.isOpen()) {
                notEntered(path, error);
                continue;
            }
            if (std::find(walk.skipped.begin(), walk.skipped.end(), directoryIdentity(below)) != walk.skipped.end())
                continue;
            enter(std::move(below), nullptr);
        } else if (isDropFileName(entry.name)) {
            walk.dropFile(folder, entry, path);
        } else if (entry.kind == EntryKind::link && walk.notEntered && linksToDirectory(folder, entry.systemName)) {
            walk.notEntered({path, LeftAloneReason::link, {}});
        }
    }
}

}  // namespace

LeftAlone folderNotEntered(std::string path, TreeError error) {
    if (error == TreeError::link) return {std::move(path), LeftAloneReason::link, {}};
    return {std::move(path), LeftAloneReason::folderNotOpened, folderDetail(error)};
}

void walkReadOnly(const TreeDirectory& folder, const std::string& path, const ReadOnlyWalk& walk) {
    std::string shown = path;
    visit(folder, shown, walk);
}
