#include "clean/find.h"

#include <new>
#include <utility>

#include "clean/messages.h"
#include "clean/read_walk.h"
#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "droptext/drop_text.h"
#include "droptext/item_lookup.h"
#include "sys/tree.h"
#include "text/text_buffer.h"

namespace {

// The file's name without its ".txt" (walkReadOnly only hands over names that end so).
std::string monsterOf(const std::string& fileName) {
    return fileName.substr(0, fileName.size() - 4);
}

// The first field of a drop line as it stands: the blanks rule never touches a rate, so the collapsed line's
// rate is the line's own.
std::string rateOf(const std::string& text) {
    const std::string collapsed = collapseBlanks(text);  // the parts are views into it
    const std::optional<DropLineParts> parts = dropLineParts(collapsed);
    return parts ? std::string(parts->rate) : std::string();
}

class Finder {
public:
    Finder(const ItemLookup& keys, JobSink& sink, FindResult& result) : keys_(keys), sink_(sink), result_(result) {}

    void look(const TreeDirectory& folder, const TreeEntry& entry, const std::string& path) {
        ++result_.fileDone;
        switch (entry.kind) {
            case EntryKind::file:
                read(folder, entry, path);
                break;
            case EntryKind::link:
                leaveAlone({path, LeftAloneReason::link, {}});
                break;
            default:
                leaveAlone({path, LeftAloneReason::notRegularFile, {}});
                break;
        }
        sink_.progress(result_.fileDone, result_.fileTotal);
    }

    void leaveAlone(LeftAlone file) {
        sink_.fileLeftAlone(file);
        result_.leftAlone.push_back(std::move(file));
    }

private:
    void read(const TreeDirectory& folder, const TreeEntry& entry, const std::string& path) {
        std::vector<DroppedLine> found;
        std::string detail;
        try {
            TreeFile file;
            TreeError error = TreeError::none;
            if (!readTreeFile(folder, entry.systemName, file, bytes_, error, kLargestDropFile))
                return leaveAlone({path, readFailure(error), {}});
            // The same reading as a dry run's, so that a look finds exactly the lines a run would remove.
            if (const auto problem = cleanDropText(bytes_, keys_, output_, &found, &detail)) {
                if (*problem != TextProblem::notDropTable) return leaveAlone({path, textFailure(*problem), detail});
                result_.notDropTables.push_back(path);
                sink_.fileNotDropTable(path);
                return;
            }
        } catch (const std::bad_alloc&) {
            // One file too big for the memory at hand; the next ones may well fit.
            bytes_ = std::string();
            output_ = TextBuffer();
            return leaveAlone({path, LeftAloneReason::outOfMemory, {}});
        }
        if (found.empty()) return;
        const std::string monster = monsterOf(entry.name);
        for (DroppedLine& line : found) {
            std::string rate = rateOf(line.text);
            result_.items[static_cast<std::size_t>(line.item)].lines.push_back(
                {path, monster, line.number, std::move(rate), std::move(line.text)});
        }
    }

    const ItemLookup& keys_;
    JobSink& sink_;
    FindResult& result_;
    std::string bytes_;  // reused from file to file
    TextBuffer output_;
};

}  // namespace

std::variant<FindRequest, InputProblem> makeFindRequest(const TypedInput& typed,
                                                        const std::filesystem::path& programDir) {
    TypedInput withoutTable = typed;
    withoutTable.itemTable.clear();
    auto checked = makeCleanRequest(withoutTable, programDir, {});
    if (auto* problem = std::get_if<InputProblem>(&checked)) {
        // A look removes nothing: its own words for an empty list.
        if (problem->message == gbkSentence(kNoItems)) problem->message = gbkSentence(kNoItemsToFind);
        return std::move(*problem);
    }
    CleanRequest& request = std::get<CleanRequest>(checked);
    return FindRequest{std::move(request.directory), std::move(request.location), std::move(request.items)};
}

FindResult runFind(const FindRequest& request, JobSink& sink, std::stop_token stop) {
    FindResult result;
    for (const std::string& item : request.items)
        result.items.push_back({item, {}});
    TreeError error = TreeError::none;
    TreeDirectory root = openTreeRoot(request.location, error);
    if (!root.isOpen()) {
        result.problem = directoryProblem(request.location, error);
        return result;
    }
    // Only a look: it shares the tree with other looks, but waits for no run that writes.
    std::string held;
    if (!lockTree(root, false, error, &held)) {
        result.problem = inputProblem(kTreeBusy, held.empty() ? request.directory : held);
        return result;
    }
    result.ran = true;
    ReadOnlyWalk walk;
    walk.skipped = recordFolderIdentities();
    walk.stop = stop;
    walk.excluded = excludeFilter(request.exclude, request.directory, &result.excluded);
    walk.dropFile = [&](const TreeDirectory&, const TreeEntry&, const std::string&) { ++result.fileTotal; };
    walkReadOnly(root, request.directory, walk);
    if (stop.stop_requested()) {
        result.stopped = true;
        return result;
    }
    sink.counted(result.fileTotal);

    const ItemLookup keys = lookupOfItems(request.items);
    Finder finder(keys, sink, result);
    walk.dropFile = [&](const TreeDirectory& folder, const TreeEntry& entry, const std::string& path) {
        finder.look(folder, entry, path);
    };
    walk.notEntered = [&](LeftAlone folder) { finder.leaveAlone(std::move(folder)); };
    walkReadOnly(root, request.directory, walk);
    result.stopped = stop.stop_requested();
    return result;
}

int linesFound(const FindResult& result) {
    int lines = 0;
    for (const FoundItem& item : result.items)
        lines += static_cast<int>(item.lines.size());
    return lines;
}

std::vector<std::string> itemsFoundNowhere(const FindResult& result) {
    std::vector<std::string> nowhere;
    for (const FoundItem& item : result.items)
        if (item.lines.empty()) nowhere.push_back(item.item);
    return nowhere;
}
