/*
 * Warns when the folder chosen for a run holds a MonItems folder instead of being one.
 * monItemsInside gives nothing when the last step of either path is already MonItems. Otherwise it
 * lists the opened folder and joins the first MonItems folder entry onto the shown path, and
 * wrongFolderWarning puts that path into the GBK sentence.
 */
#include "clean/wrong_folder.h"

#include <vector>

#include "clean/messages.h"
#include "sys/tree.h"

namespace {

// Only ASCII capitals are folded, so "MONITEMS" matches. A name of any other length fails before
// any byte is compared.
bool isMonItems(std::string_view name) {
    constexpr std::string_view kName = "monitems";
    if (name.size() != kName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
        if (c != kName[i]) return false;
    }
    return true;
}

// The last step of a path, by GBK character: a 5C byte inside a character is no separator.
std::string_view lastStep(std::string_view path) {
    std::size_t start = 0;
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size();) {
        const auto lead = static_cast<unsigned char>(path[i]);
        // A lead byte from 0x81 takes the next byte with it, so a 0x5C trail byte never splits a
        // step. A lead byte that ends the path counts as a single byte.
        if (lead >= 0x81 && i + 1 < path.size()) {
            i += 2;
            end = i;
            continue;
        }
        if (path[i] == '/' || path[i] == '\\') {
            ++i;
            // Separators at the end belong to no step.
            if (i < path.size()) start = i;
            continue;
        }
        ++i;
        end = i;
    }
    // For "D:\Envir\" the trailing separator leaves start at "Envir", so "Envir" is returned. A
    // path made only of separators gives an empty step.
    return end > start ? path.substr(start, end - start) : std::string_view{};
}

}  // namespace

std::string monItemsInside(std::string_view location, std::string_view shown) {
    if (isMonItems(lastStep(shown)) || isMonItems(lastStep(location))) return {};
    TreeError error = TreeError::none;
    const TreeDirectory folder = openTreeRoot(location, error);
    if (!folder.isOpen()) return {};
    std::vector<TreeEntry> entries;
    if (!listDirectory(folder, entries, error)) return {};
    for (const TreeEntry& entry : entries) {
        if (entry.kind != EntryKind::directory || !isMonItems(entry.name)) continue;
        std::string path(shown);
        if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += kPathSeparator;
        return path + entry.name;
    }
    return {};
}

std::string wrongFolderWarning(std::string_view location, std::string_view shown) {
    const std::string inside = monItemsInside(location, shown);
    return inside.empty() ? std::string() : gbkSentence(kMonItemsHere, {inside});
}
