#include "clean/request.h"

#include <algorithm>

#include "clean/item_table.h"
#include "clean/messages.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

constexpr std::string_view kFullWidthBar = "\xA3\xFC";  // ｜ in GBK
constexpr char kLostCharacter = '\xFF';

// "D:\": a drive's root keeps its separator, since "D:" alone names drive D's current folder instead.
bool isDriveRoot(std::string_view text) {
    return text.size() == 3 && text[1] == ':' && endsWithCharacter(text, kPathSeparator);
}

// The directory text as typed, trimmed, without the quotes that Explorer's "copy as path" adds around it,
// and without one final separator that is a character of its own (but for a drive's root).
std::string directoryText(std::string_view typed) {
    std::string text = trimSpaces(typed);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = trimSpaces(text.substr(1, text.size() - 2));
    if (endsWithCharacter(text, kPathSeparator) && !isDriveRoot(text)) text.pop_back();
    return text;
}

// Neither "/x", "\x", "\\server\x" nor "D:x" ("D:x" is drive D's own current folder: left to the system).
bool isRelative(std::string_view directory) {
    if (directory.empty() || directory.front() == kPathSeparator || directory.front() == '/') return false;
    return !(directory.size() >= 2 && directory[1] == ':');
}

std::string locationOf(const std::string& directory, const std::filesystem::path& programDir) {
    if (programDir.empty() || !isRelative(directory)) return directory;
    std::string base = utf16ToGbk(programDir.u16string(), kLostCharacter);
    if (!base.empty() && !endsWithCharacter(base, kPathSeparator)) base += kPathSeparator;
    return base + directory;
}

}  // namespace

InputProblem inputProblem(std::string_view pattern, std::string_view name, std::string_view caption) {
    return {gbkSentence(pattern, {name}), gbkSentence(caption)};
}

InputProblem directoryProblem(std::string_view shown, TreeError error) {
    const bool missing = error == TreeError::none || error == TreeError::notFound || error == TreeError::notDirectory;
    return inputProblem(missing ? kNoDirectory : kCannotOpenDirectory, shown, kCheckResult);
}

std::vector<std::string> itemMembers(std::string_view typed) {
    // A field never holds a blank or a line end, so an item holding one could never match: each splits too.
    std::vector<std::string> members{std::string(typed)};
    for (const std::string_view separator : {std::string_view("|"), kFullWidthBar, std::string_view("\r"),
                                             std::string_view("\n"), std::string_view(" "), std::string_view("\t")}) {
        std::vector<std::string> pieces;
        for (const std::string& member : members)
            for (std::string& piece : splitAt(member, separator))
                pieces.push_back(std::move(piece));
        members = std::move(pieces);
    }
    return members;
}

std::variant<CleanRequest, InputProblem> makeCleanRequest(const TypedInput& typed,
                                                          const std::filesystem::path& programDir,
                                                          const JobOptions& options) {
    CleanRequest request;
    request.options = options;
    request.directory = directoryText(typed.directory);
    if (request.directory.empty()) return inputProblem(kAskDirectory);
    request.location = locationOf(request.directory, programDir);
    TreeError error = TreeError::none;
    // Only one final separator goes: "a//" stays "a/", which names no folder as it stands.
    const bool doubledSeparator =
        endsWithCharacter(request.directory, kPathSeparator) && !isDriveRoot(request.directory);
    const TreeDirectory root = doubledSeparator ? TreeDirectory() : openTreeRoot(request.location, error);
    if (!root.isOpen()) {
        // A relative directory was looked for below the program's folder: the message says where.
        return directoryProblem(request.location, doubledSeparator ? TreeError::notFound : error);
    }
    for (const std::string& member : itemMembers(typed.items)) {
        // Full-width spaces around an item go too.
        std::string item = trimSpaces(member);
        if (item.empty()) continue;
        if (item.find(kLostCharacter) != std::string::npos) return inputProblem(kItemNotGbk, item);
        if (std::find(request.items.begin(), request.items.end(), item) == request.items.end())
            request.items.push_back(std::move(item));
    }
    if (request.items.empty()) return inputProblem(kNoItems);
    if (typed.itemTable.empty()) {
        request.itemTable = findItemTable(request.location, &request.itemTableRefused);
    } else {
        // A table the user named and that cannot be read is a mistake to mend, not a warning to skim.
        const auto names = loadItemTable(typed.itemTable);
        if (const auto* problem = std::get_if<std::string>(&names)) return InputProblem{*problem, {}};
        request.itemTable = typed.itemTable;
    }
    if (typed.monsterTable.empty()) {
        request.monsterTable = findMonsterTable(request.location);
    } else {
        const auto names = loadMonsterTable(typed.monsterTable);
        if (const auto* problem = std::get_if<std::string>(&names)) return InputProblem{*problem, {}};
        request.monsterTable = typed.monsterTable;
    }
    request.goldName = findGoldName(request.location);
    return request;
}
