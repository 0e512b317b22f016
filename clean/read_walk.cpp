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

void visit(const TreeDirectory& folder, std::string& path, const ReadOnlyWalk& walk) {
    const auto notEntered = [&](std::string shown, TreeError error) {
        if (walk.notEntered) walk.notEntered(folderNotEntered(std::move(shown), error));
    };
    std::vector<TreeEntry> entries;
    TreeError error = TreeError::none;
    if (!listDirectory(folder, entries, error)) {
        notEntered(path, error);
        return;
    }
    const std::size_t pathSize = path.size();
    if (path.empty() || path.back() != kPathSeparator) path += kPathSeparator;
    const std::size_t nameAt = path.size();
    for (const TreeEntry& entry : entries) {
        if (walk.stop.stop_requested()) break;
        path.resize(nameAt);
        path += entry.name;
        if (walk.excluded && walk.excluded(path)) continue;
        // What an entry is decides, not its name: a folder named Boss.txt is walked like any other.
        if (entry.kind == EntryKind::directory) {
            const TreeDirectory below = openSubdirectory(folder, entry.systemName, error);
            if (!below.isOpen()) {
                notEntered(path, error);
                continue;
            }
            if (std::find(walk.skipped.begin(), walk.skipped.end(), directoryIdentity(below)) != walk.skipped.end())
                continue;
            visit(below, path, walk);
        } else if (isDropFileName(entry.name)) {
            walk.dropFile(folder, entry, path);
        } else if (entry.kind == EntryKind::link && walk.notEntered && linksToDirectory(folder, entry.systemName)) {
            walk.notEntered({path, LeftAloneReason::link, {}});
        }
    }
    path.resize(pathSize);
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
