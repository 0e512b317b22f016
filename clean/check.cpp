#include "clean/check.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "clean/item_table.h"
#include "clean/messages.h"
#include "clean/read_walk.h"
#include "clean/rewrite.h"
#include "clean/run_record.h"
#include "droptext/drop_groups.h"
#include "droptext/drop_text.h"
#include "droptext/encoding.h"
#include "droptext/item_lookup.h"
#include "itemdb/monster_names.h"
#include "itemdb/server_setup.h"
#include "sys/codepage.h"
#include "sys/tree.h"
#include "text/text_ops.h"

namespace {

// The number of a rate's field without its leading zeros: "007" → "7", "000" → "".
std::string_view significant(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

// A rate that cannot drop as written: N/0, 0/M, or N above M. The digits may be many more than any integer
// holds ("1/99999999999999999999"), so they are compared as text.
bool isBadRate(std::string_view rate) {
    const std::size_t slash = rate.find('/');
    const std::string_view numerator = significant(rate.substr(0, slash));
    const std::string_view denominator = significant(rate.substr(slash + 1));
    if (numerator.empty() || denominator.empty()) return true;
    if (numerator.size() != denominator.size()) return numerator.size() > denominator.size();
    return numerator > denominator;
}

// The amount of a gold line: the field after the item, "" for none. Item is a view into line.
std::string_view amountAfter(std::string_view line, std::string_view item) {
    std::string_view rest = line.substr(static_cast<std::size_t>(item.data() - line.data()) + item.size());
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(' ')));
    return rest.substr(0, rest.find(' '));
}

class Checker {
public:
    Checker(const ItemLookup* table, const MonsterNames* monsters, std::string_view goldName, JobSink& sink,
            CheckResult& result)
        : table_(table), monsters_(monsters), goldName_(goldName), sink_(sink), result_(result) {}

    void look(const TreeDirectory& folder, const TreeEntry& entry, const std::string& path) {
        ++result_.fileDone;
        switch (entry.kind) {
            case EntryKind::file: {
                const std::size_t before = result_.findings.size();
                read(folder, entry, path);
                const std::string monster = entry.name.substr(0, entry.name.size() - 4);
                // Whatever the file holds, the server never opens it: that comes first among its findings.
                if (monsters_ && !monsters_->has(monster)) {
                    const auto at = result_.findings.begin() + static_cast<std::ptrdiff_t>(before);
                    result_.findings.insert(
                        at, {FindingKind::notAMonster, path, monster, 0, {}, monsters_->nearTo(monster)});
                }
                break;
            }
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
        std::string detail;
        try {
            TreeFile file;
            TreeError error = TreeError::none;
            if (!readTreeFile(folder, entry.systemName, file, bytes_, error, kLargestDropFile))
                return leaveAlone({path, readFailure(error), {}});
            std::string_view text;
            RawLayout layout;
            if (const auto problem = decodeDropFile(bytes_, converted_, text, layout, &detail))
                return leaveAlone({path, textFailure(*problem), detail});
            checkText(text, path, entry.name.substr(0, entry.name.size() - 4));
        } catch (const std::bad_alloc&) {
            // One file too big for the memory at hand; the next ones may well fit.
            bytes_ = std::string();
            converted_ = std::string();
            shapes_ = std::vector<LineShape>();
            return leaveAlone({path, LeftAloneReason::outOfMemory, {}});
        }
    }

    void checkText(std::string_view text, const std::string& path, const std::string& monster) {
        const std::size_t before = result_.findings.size();
        lines_.clear();
        shapes_.clear();
        bool dropLine = false;
        bool onlyBlanks = true;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view line = text.substr(start, end - start);
            start = end < text.size() && text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
            lines_.push_back(line);
            const int number = static_cast<int>(lines_.size());
            // Most lines are collapsed already: only a TAB or two blanks in a row ask for a copy.
            const bool collapsed =
                line.find('\t') == std::string_view::npos && line.find("  ") == std::string_view::npos;
            if (!collapsed) collapsed_ = collapseBlanks(line);
            LineShape shape = LineShape::dropLine;
            // The parts are views into the line or its collapsed copy.
            if (const auto parts = dropLineParts(collapsed ? line : std::string_view(collapsed_))) {
                dropLine = true;
                const std::string_view item = parts->item.value_or(std::string_view());
                if (isBadRate(parts->rate)) add(FindingKind::badRate, path, monster, number, line, item);
                if (isGoldName(item, goldName_)) {
                    // The server knows its gold by name; a line drops gold only with an amount of 2 or more.
                    const std::string_view parsed = collapsed ? line : std::string_view(collapsed_);
                    if (!goldAmountDrops(amountAfter(parsed, item)))
                        add(FindingKind::goldWithoutAmount, path, monster, number, line, item);
                } else if (table_ && !item.empty() && !isListedItem(*table_, item)) {
                    add(FindingKind::notInItemTable, path, monster, number, line, item);
                }
            } else {
                shape = lineShape(line);
                if (shape == LineShape::other) add(FindingKind::unknownLine, path, monster, number, line, {});
            }
            if (shape != LineShape::blank) onlyBlanks = false;
            shapes_.push_back(shape);
        }
        if (!dropLine && !onlyBlanks) {
            // Free text, which a run leaves whole: its lines are no drop table's lines to judge one by one.
            result_.findings.resize(before);
            add(FindingKind::notDropTable, path, monster, 0, {}, {});
            return;
        }
        const std::vector<GroupProblem> groups = groupProblems(shapes_);
        if (groups.empty()) return;
        // In line order among the line's own findings: a group's line is a #CHILD or bracket line, which has none.
        std::vector<Finding> lineFindings(result_.findings.begin() + static_cast<std::ptrdiff_t>(before),
                                          result_.findings.end());
        result_.findings.resize(before);
        std::size_t next = 0;
        for (const GroupProblem& group : groups) {
            for (; next < lineFindings.size() && lineFindings[next].line < group.line; ++next)
                result_.findings.push_back(std::move(lineFindings[next]));
            const auto kind =
                group.kind == GroupProblem::Kind::empty ? FindingKind::emptyGroup : FindingKind::brokenGroup;
            add(kind, path, monster, group.line, lines_[static_cast<std::size_t>(group.line) - 1], {});
        }
        for (; next < lineFindings.size(); ++next)
            result_.findings.push_back(std::move(lineFindings[next]));
    }

    void add(FindingKind kind, const std::string& path, const std::string& monster, int line, std::string_view text,
             std::string_view item) {
        result_.findings.push_back({kind, path, monster, line, std::string(text), std::string(item)});
    }

    const ItemLookup* table_;
    const MonsterNames* monsters_;
    std::string_view goldName_;
    JobSink& sink_;
    CheckResult& result_;
    std::string bytes_;  // reused from file to file
    std::string converted_;
    std::vector<std::string_view> lines_;  // of the file at hand
    std::vector<LineShape> shapes_;
    std::string collapsed_;
};

}  // namespace

std::variant<CheckRequest, InputProblem> makeCheckRequest(const TypedInput& typed,
                                                          const std::filesystem::path& programDir) {
    // The checks of a clean, which asks for an item: the check names none, so one stands in for them.
    TypedInput withItem = typed;
    withItem.items = "-";
    auto checked = makeCleanRequest(withItem, programDir, {});
    if (auto* problem = std::get_if<InputProblem>(&checked)) return std::move(*problem);
    CleanRequest& request = std::get<CleanRequest>(checked);
    return CheckRequest{std::move(request.directory), std::move(request.location), std::move(request.itemTable),
                        std::move(request.monsterTable), std::move(request.goldName),
                        {},
                        std::move(request.itemTableRefused)};
}

CheckResult runCheck(const CheckRequest& request, JobSink& sink, std::stop_token stop) {
    CheckResult result;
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
    result.directory = request.directory;
    std::optional<ItemLookup> table;
    if (request.itemTable.empty()) result.itemTableProblem = request.itemTableRefused;
    if (!request.itemTable.empty()) {
        result.itemTable = request.itemTable;
        auto names = loadItemTable(request.itemTable);
        if (auto* problem = std::get_if<std::string>(&names)) {
            // A table found that cannot be read is a warning: the other checks still run.
            result.itemTableProblem = std::move(*problem);
        } else {
            auto& known = std::get<std::vector<std::string>>(names);
            result.itemTableNames = known.size();
            // The items the administrator knows the server has are as good as listed.
            known.insert(known.end(), request.knownItems.begin(), request.knownItems.end());
            table = lookupOfItems(known);
        }
    }
    result.knownItems = request.knownItems;
    std::optional<MonsterNames> monsters;
    if (!request.monsterTable.empty()) {
        result.monsterTable = request.monsterTable;
        auto names = loadMonsterTable(request.monsterTable);
        if (auto* problem = std::get_if<std::string>(&names)) {
            result.monsterTableProblem = std::move(*problem);
        } else {
            result.monsterTableNames = std::get<std::vector<std::string>>(names).size();
            // A table without a monster would make every drop file one the server never reads: it tells nothing.
            if (result.monsterTableNames > 0) monsters.emplace(std::move(std::get<std::vector<std::string>>(names)));
        }
    }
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

    Checker checker(table ? &*table : nullptr, monsters ? &*monsters : nullptr, request.goldName, sink, result);
    walk.dropFile = [&](const TreeDirectory& folder, const TreeEntry& entry, const std::string& path) {
        checker.look(folder, entry, path);
    };
    walk.notEntered = [&](LeftAlone folder) { checker.leaveAlone(std::move(folder)); };
    walkReadOnly(root, request.directory, walk);
    result.stopped = stop.stop_requested();
    return result;
}

int findingsOf(const CheckResult& result, FindingKind kind) {
    int count = 0;
    for (const Finding& finding : result.findings)
        count += finding.kind == kind ? 1 : 0;
    return count;
}
