#include "clean/server_file_trust.h"

#include <optional>
#include <vector>

#include "clean/messages.h"
#include "sys/state_directory.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

bool isSeparator(char c) {
    return c == kPathSeparator || c == '/';
}

// Where the last separator of `path` stands, walking by character (5C may end a GBK character), or npos.
std::size_t lastSeparator(std::string_view path) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte >= 0x81 && byte <= 0xFE && i + 1 < path.size()) {
            ++i;
        } else if (isSeparator(path[i])) {
            last = i;
        }
    }
    return last;
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !endsWithCharacter(path, kPathSeparator) && !endsWithCharacter(path, '/'))
        path += kPathSeparator;
    return path + std::string(name);
}

struct FolderSeen {
    std::string path;
    FileStamp identity;
    FileStamp stamp;
};

// The folder at `path` as it is now, followed through links as a typed path is; nullopt when it cannot be opened.
std::optional<FolderSeen> folderAt(const std::string& path) {
    TreeError error = TreeError::none;
    const TreeDirectory folder = openTreeRoot(path, error);
    if (!folder.isOpen()) return std::nullopt;
    return FolderSeen{path, directoryIdentity(folder), directoryStamp(folder)};
}

// Deeper than any search goes, and an end for a relative path that climbs through ".." forever.
constexpr int kMostLevels = 64;

}  // namespace

std::string folderAbove(std::string_view path) {
    while (path.size() > 1 && lastSeparator(path) == path.size() - 1 && !(path.size() == 3 && path[1] == ':'))
        path.remove_suffix(1);
    const std::size_t separator = lastSeparator(path);
    const std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
    if (last.empty() || (path.size() == 2 && path[1] == ':')) return {};
    if (last == "..") return joined(path, "..");
    if (separator == std::string_view::npos) return last == "." ? ".." : ".";
    if (separator == 0) return std::string(path.substr(0, 1));
    // "D:\x" → "D:\", "\\server\share" → "" (no folder above a share).
    if (separator == 2 && path[1] == ':') return std::string(path.substr(0, 3));
    if (separator == 1 && isSeparator(path[0])) return {};
    return std::string(path.substr(0, separator));
}

std::size_t lastPathSeparator(std::string_view path) {
    return lastSeparator(path);
}

std::string serverFileDistrust(std::string_view directory, std::string_view path) {
    const auto refuse = [&](std::string_view who) { return gbkSentence(kServerFileUntrusted, {path, who}); };
    const std::size_t separator = lastSeparator(path);
    const std::string holder = folderAbove(path);
    const SystemName name = systemNameOf(separator == std::string_view::npos ? path : path.substr(separator + 1));
    {
        TreeError error = TreeError::none;
        const TreeDirectory folder = openTreeRoot(holder, error);
        FileStamp stamp;
        if (!folder.isOpen() || !entryStamp(folder, name, stamp) || !isOwnEntry(stamp)) return refuse(path);
    }
    // The tree and the folders above it, nearest first, up to the file system's root.
    std::vector<FolderSeen> above;
    std::string folder(directory);
    for (int level = 0; level < kMostLevels && !folder.empty(); ++level) {
        const std::optional<FolderSeen> seen = folderAt(folder);
        if (!seen || (!above.empty() && seen->identity == above.back().identity)) break;
        above.push_back(*seen);
        folder = folderAbove(folder);
    }
    // From the file's folder up to where it meets them: every folder on either way is judged, the tree itself
    // only when the file lies below it.
    std::string at = holder;
    for (int level = 0; level < kMostLevels && !at.empty(); ++level) {
        const std::optional<FolderSeen> seen = folderAt(at);
        if (!seen || !isOwnEntry(seen->stamp)) return refuse(at);
        for (std::size_t met = 0; met < above.size(); ++met) {
            if (!(above[met].identity == seen->identity)) continue;
            for (std::size_t between = 1; between < met; ++between)
                if (!isOwnEntry(above[between].stamp)) return refuse(above[between].path);
            return {};
        }
        at = folderAbove(at);
    }
    return refuse(holder);
}
